// The display's arithmetic: proportions on both TV systems, texture sizes,
// the visible window of a zoomed and panned picture, quarter turns, and the
// slideshow settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/display.h"
#include "ui/messages.h"
#include "viewer/picture_math.h"
#include "viewer/viewer_state.h"

TEST(PictureMath, A4To3PictureFillsEitherScreenInFullScreen) {
  // 640 x 480 full screen: the area is the whole screen, no margin at all.
  struct Case {
    int tv, screenHeight;
  } cases[] = {{kTvNtsc, 448}, {kTvPal, 512}};
  for (const Case& c : cases) {
    const double aspect = pictureAspect(640, 480, c.tv);
    EXPECT_NEAR(aspect, 640.0 / c.screenHeight, 1e-9) << c.tv;
    const Margins m = pictureMargins(640, (float)c.screenHeight, aspect);
    EXPECT_NEAR(m.x, 0, 1e-3);
    EXPECT_NEAR(m.y, 0, 1e-3);
  }
}

TEST(PictureMath, AspectIsScaledSoNarrowPicturesStayPositive) {
  struct Case {
    double w, h;
    int tv;
    double want;
  } cases[] = {
      {640, 480, kTvNtsc, 4.0 / 3 + 2.0 / 21},  // the same as the additive form for 4:3
      {640, 480, kTvPal, 4.0 / 3 - 1.0 / 12},
      {4, 1000, kTvPal, 4.0 / 1000 * 15 / 16},  // additive would be below zero
      {1000, 1000, kTvNtsc, 15.0 / 14},
      {0, 100, kTvNtsc, 0},
      {100, 0, kTvPal, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(pictureAspect(c.w, c.h, c.tv), c.want, 1e-12) << c.w << "x" << c.h;
}

TEST(PictureMath, TextureSizesByShapeAndMode) {
  struct Case {
    int w, h;
    bool full;
    int tw, th;
  } cases[] = {
      {640, 480, false, 640, 512}, {480, 640, false, 512, 640}, {500, 500, false, 512, 640},
      {640, 480, true, 928, 696},  {480, 640, true, 696, 928},  {500, 500, true, 696, 928},
  };
  for (const Case& c : cases) {
    const TextureSize t = pictureTextureSize(c.w, c.h, c.full);
    EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h << " full " << c.full;
    EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h << " full " << c.full;
  }
}

TEST(PictureMath, UprightPictureInTheWindowGetsSideMargins) {
  // The window area on NTSC: (16, 50) - (624, 412).
  const Margins m = pictureMargins(608, 362, pictureAspect(480, 640, kTvNtsc));
  EXPECT_GT(m.x, 100);
  EXPECT_EQ(m.y, 0);
  EXPECT_NEAR(608 - 2 * m.x, 362 * 0.75 * 15 / 14, 1e-3);
}

TEST(PictureMath, ZoomAndPanWindows) {
  struct Case {
    float size, zoom, pan, low, high;
  } cases[] = {
      {640, 1.0f, 0.5f, 0, 640},  // the whole texture at zoom 1, whatever the pan
      {640, 2.0f, 0, 160, 480},    {640, 2.0f, 0.95f, 312, 632}, {640, 2.0f, -0.95f, 8, 328},
      {512, 2.0f, 0, 128, 384},    {640, 3.0f, 0, 320, 320},     // the transitions' starting point
      {640, 2.75f, 1.0f, 560, 640},
  };
  for (const Case& c : cases) {
    const TextureWindow t = textureWindow(c.size, c.zoom, c.pan);
    EXPECT_NEAR(t.low, c.low, 1e-3) << c.zoom << " " << c.pan;
    EXPECT_NEAR(t.high, c.high, 1e-3) << c.zoom << " " << c.pan;
    // The visible fraction is (3 - zoom) / 2 of the side.
    if (c.zoom != 1.0f && c.pan > -1 && c.pan < 1) {
      EXPECT_NEAR(t.high - t.low, c.size * (3 - c.zoom) / 2, 1e-3);
    }
  }
}

TEST(PictureMath, QuarterTurnsMapPixels) {
  // 3 x 2 picture, pixel value = 10 x column + row.
  const int w = 3, h = 2;
  std::vector<uint8_t> in((size_t)w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) in[((size_t)y * w + x) * 3 + c] = (uint8_t)(10 * x + y);
  auto at = [](const std::vector<uint8_t>& p, int width, int x, int y) { return p[((size_t)y * width + x) * 3]; };

  std::vector<uint8_t> cw(in.size()), ccw(in.size());
  ASSERT_EQ(rotateImage(in.data(), w, h, cw.data(), 1), 0);
  ASSERT_EQ(rotateImage(in.data(), w, h, ccw.data(), 3), 0);
  // The output is h wide and w high.
  for (int r = 0; r < w; ++r)
    for (int c = 0; c < h; ++c) {
      EXPECT_EQ(at(cw, h, c, r), at(in, w, r, h - 1 - c)) << c << "," << r;
      EXPECT_EQ(at(ccw, h, c, r), at(in, w, w - 1 - r, c)) << c << "," << r;
    }
  // Clockwise: the top-left corner of the output is the bottom-left of the input.
  EXPECT_EQ(at(cw, h, 0, 0), 1);
  EXPECT_EQ(at(ccw, h, 0, 0), 20);

  // Four clockwise turns give the picture back; a turn each way too.
  std::vector<uint8_t> a = in, b(in.size());
  int aw = w, ah = h;
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(rotateImage(a.data(), aw, ah, b.data(), 1), 0);
    std::swap(a, b);
    std::swap(aw, ah);
  }
  EXPECT_EQ(a, in);
  std::vector<uint8_t> back(in.size());
  rotateImage(cw.data(), h, w, back.data(), 3);
  EXPECT_EQ(back, in);
  EXPECT_EQ(rotateImage(in.data(), w, h, b.data(), 2), -1);
}

TEST(PictureMath, TimerAndTransitionStepping) {
  struct Timer {
    int value, delta, max, want;
  } timers[] = {{300, 1, 300, 300}, {1, -1, 300, 1},       {299, 1, 300, 300}, {300, 1, 3600, 301},
                {3600, 1, 3600, 3600}, {3600, 1, 300, 300}, {5, -1, 3600, 4}};
  for (const Timer& t : timers) EXPECT_EQ(stepTimer(t.value, t.delta, t.max), t.want) << t.value;
  struct Trans {
    int value, delta, want;
  } transitions[] = {{4, 1, 1}, {1, -1, 4}, {2, 1, 3}, {3, -1, 2}, {-1, 1, 3}, {9, -1, 1}};
  for (const Trans& t : transitions) EXPECT_EQ(stepTransition(t.value, t.delta), t.want) << t.value;
}

TEST(PictureMath, StoredSettingsSettleIntoRange) {
  EXPECT_EQ(settledTransition(-1), kTransitionZoom);
  EXPECT_EQ(settledTransition(0), kTransitionZoom);
  EXPECT_EQ(settledTransition(5), kTransitionZoom);
  EXPECT_EQ(settledTransition(4), 4);
  EXPECT_EQ(settledTimer(-1), 1);
  EXPECT_EQ(settledTimer(0), 1);
  EXPECT_EQ(settledTimer(3600), 300);
  EXPECT_EQ(settledTimer(42), 42);
  // Every value names one of the four transitions.
  for (int t : {-1, 0, 1, 2, 3, 4, 5, 1000}) {
    const int id = transitionMessage(t);
    EXPECT_TRUE(id == 90 || (id >= 295 && id <= 297)) << t;
  }
}

TEST(PictureMath, CountdownTextInSecondsOrMinutes) {
  char hint[200];
  pictureHint(hint, sizeof hint, 75, kTransitionZoomFade);
  EXPECT_STREQ(hint, "Select: Command List  Timer: 1 m 15 sec  Transition: Zoom+Fade");
  pictureHint(hint, sizeof hint, 59, kTransitionOff);
  EXPECT_STREQ(hint, "Select: Command List  Timer: 59 sec  Transition: Off");
  pictureHint(hint, sizeof hint, 60, kTransitionFade);
  EXPECT_STREQ(hint, "Select: Command List  Timer: 1 m 0 sec  Transition: Fade");
  // A short buffer cuts the text, never overflows.
  char small[12];
  pictureHint(small, sizeof small, 3600, kTransitionZoom);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
}
