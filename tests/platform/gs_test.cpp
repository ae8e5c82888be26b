// The software graphics chip: primitives on pixels, frame-mode halving,
// tinted textures read from video memory at draw time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gs.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/gs_host.h"

namespace {
struct GsTest : ::testing::Test {
  GsContext* gs = nullptr;
  void SetUp() override {
    HostOptions o;
    o.headless = true;
    o.consoleDir = "/nonexistent";
    hostResetConsole(o);
    gsHostReset();
    gs = gsInitContext(kGsModeNtsc, 0x180000, 0x40000);
    gsInitScreen(gs);
  }
  void frame() {
    gsSyncFlip(gs);
    gsQueueExec(gs);
  }
};

constexpr uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }
}  // namespace

TEST_F(GsTest, FilledRectangleCoversExclusiveEdges) {
  gsClear(gs, gsRgba(0, 0, 0, 0));
  gsFillRect(gs, 10, 20, 30, 25, 0, gsRgba(255, 0, 0, 0));
  frame();
  EXPECT_EQ(gsHostPixel(10, 20) & 0xFFFFFF, rgb(255, 0, 0));
  EXPECT_EQ(gsHostPixel(29, 24) & 0xFFFFFF, rgb(255, 0, 0));
  EXPECT_EQ(gsHostPixel(30, 24) & 0xFFFFFF, 0u);
  EXPECT_EQ(gsHostPixel(29, 25) & 0xFFFFFF, 0u);
  EXPECT_EQ(gsHostPixel(9, 20) & 0xFFFFFF, 0u);
}

TEST_F(GsTest, FrameModeHalvesYAndShowsLinesDoubled) {
  gs->interlace = 0;
  gs->field = kGsFrame;
  gsClear(gs, gsRgba(0, 0, 0, 0));
  gsFillRect(gs, 0, 30, 4, 50, 0, gsRgba(0, 255, 0, 0));
  frame();
  int w = 0, h = 0;
  gsHostPicture(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 448);
  EXPECT_EQ(gsHostPixel(0, 29) & 0xFFFFFF, 0u);
  EXPECT_EQ(gsHostPixel(0, 30) & 0xFFFFFF, rgb(0, 255, 0));
  EXPECT_EQ(gsHostPixel(0, 49) & 0xFFFFFF, rgb(0, 255, 0));
  EXPECT_EQ(gsHostPixel(0, 50) & 0xFFFFFF, 0u);
}

TEST_F(GsTest, PictureStaysWhenNotRedrawn) {
  gsFillRect(gs, 0, 0, 8, 8, 0, gsRgba(1, 2, 3, 0));
  frame();
  frame();  // nothing queued: single buffering keeps the picture
  EXPECT_EQ(gsHostPixel(4, 4) & 0xFFFFFF, rgb(1, 2, 3));
}

TEST_F(GsTest, LineIsOnePixelWide) {
  gsClear(gs, gsRgba(0, 0, 0, 0));
  gsLine(gs, 100, 100, 110, 100, 0, gsRgba(9, 9, 9, 0));
  frame();
  EXPECT_EQ(gsHostPixel(105, 100) & 0xFFFFFF, rgb(9, 9, 9));
  EXPECT_EQ(gsHostPixel(105, 101) & 0xFFFFFF, 0u);
}

TEST_F(GsTest, TexturedRectangleIsTintedAndMirrorsSwappedCorners) {
  std::vector<uint8_t> pixels = {200, 100, 50, 10, 20, 30};  // 2 x 1, 24-bit
  GsTexture t;
  t.width = 2;
  t.height = 1;
  t.psm = kGsPsm24;
  t.mem = pixels.data();
  gs->vramPointer = 0x140000;
  t.vram = gsVramAlloc(gs, gsTextureSize(2, 1, kGsPsm24), 1);
  gsTextureUpload(gs, &t);
  gsTexturedRect(gs, &t, 0, 0, 0, 0, 2, 1, 2, 1, 0, gsRgba(128, 128, 128, 128));
  gsTexturedRect(gs, &t, 10, 0, 0, 0, 12, 1, 2, 1, 0, gsRgba(64, 64, 64, 128));
  // Swapped u: the picture is mirrored.
  gsTexturedRect(gs, &t, 20, 0, 2, 0, 22, 1, 0, 1, 0, gsRgba(128, 128, 128, 128));
  frame();
  EXPECT_EQ(gsHostPixel(0, 0) & 0xFFFFFF, rgb(200, 100, 50));
  EXPECT_EQ(gsHostPixel(1, 0) & 0xFFFFFF, rgb(10, 20, 30));
  EXPECT_EQ(gsHostPixel(10, 0) & 0xFFFFFF, rgb(100, 50, 25));
  EXPECT_EQ(gsHostPixel(20, 0) & 0xFFFFFF, rgb(10, 20, 30));
  EXPECT_EQ(gsHostPixel(21, 0) & 0xFFFFFF, rgb(200, 100, 50));
}

TEST_F(GsTest, OverlappingUploadOverwritesBeforeTheQueueRuns) {
  std::vector<uint8_t> red = {255, 0, 0}, blue = {0, 0, 255};
  GsTexture a, b;
  a.width = b.width = 1;
  a.height = b.height = 1;
  a.mem = red.data();
  b.mem = blue.data();
  a.vram = b.vram = 0x280000;
  gsTextureUpload(gs, &a);
  gsTexturedRect(gs, &a, 0, 0, 0, 0, 1, 1, 1, 1, 0, gsRgba(128, 128, 128, 128));
  gsTextureUpload(gs, &b);  // same address: the queued draw sees blue
  frame();
  EXPECT_EQ(gsHostPixel(0, 0) & 0xFFFFFF, rgb(0, 0, 255));
}

TEST_F(GsTest, UploadPastVideoMemoryStopsAtItsEnd) {
  std::vector<uint8_t> pixels(64 * 64 * 3, 7);
  GsTexture t;
  t.width = t.height = 64;
  t.mem = pixels.data();
  t.vram = kGsVramSize - 100;
  gsTextureUpload(gs, &t);  // must not write outside the 4 MiB
  EXPECT_EQ(gsHostVram()[kGsVramSize - 100], 7);
}

TEST_F(GsTest, ScaledSpriteSamplesNearestTexelsThenTintsAndBlendsPerChannel) {
  // 2 x 2, 32-bit: opaque, half-transparent, fully transparent, opaque white.
  std::vector<uint8_t> pixels = {10, 20, 30, 0x80, 200, 100, 50, 0x40,
                                 0, 0, 0, 0,       255, 255, 255, 0x80};
  GsTexture t;
  t.width = t.height = 2;
  t.psm = kGsPsm32;
  t.mem = pixels.data();
  t.vram = 0x200000;
  gsTextureUpload(gs, &t);
  gs->primAlphaEnable = 1;
  gsClear(gs, gsRgba(100, 100, 100, 0));
  // Twice the size: columns 100-101 read texel column 0, 102-103 column 1.
  gsTexturedRect(gs, &t, 100, 10, 0, 0, 104, 14, 2, 2, 0, gsRgba(128, 128, 128, 128));
  // A tint doubles blue (saturating), halves red; half off the left edge.
  gsTexturedRect(gs, &t, -2, 20, 0, 0, 2, 24, 2, 2, 0, gsRgba(64, 128, 255, 128));
  frame();
  const struct {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {100, 10, rgb(10, 20, 30)},    {101, 11, rgb(10, 20, 30)},
      {102, 10, rgb(150, 100, 75)},  // (src - dst) * 0x40 / 128 + dst per channel
      {103, 11, rgb(150, 100, 75)},  {100, 12, rgb(100, 100, 100)},  // alpha 0 leaves the background
      {103, 13, rgb(255, 255, 255)}, {104, 13, rgb(100, 100, 100)},  {99, 10, rgb(100, 100, 100)},
      // Texel 1,0 tinted to 100, 100, 99 with alpha 0x40, blended: (99 - 100) * 64 >> 7 = -1.
      {0, 20, rgb(100, 100, 99)},
      {1, 22, rgb(127, 255, 255)},   {2, 22, rgb(100, 100, 100)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gsHostPixel(c.x, c.y) & 0xFFFFFF, c.rgb) << c.x << "," << c.y;
}

TEST_F(GsTest, BlendingIsTakenFromWhenAPrimitiveWasQueued) {
  // A half-transparent red texel, drawn twice over grey: blended only where
  // blending was on at the time of queueing, whatever it is when drawn.
  std::vector<uint8_t> pixels = {200, 0, 0, 0x40};
  GsTexture t;
  t.width = t.height = 1;
  t.psm = kGsPsm32;
  t.mem = pixels.data();
  t.vram = 0x200000;
  gsTextureUpload(gs, &t);
  gsClear(gs, gsRgba(100, 100, 100, 0));
  gs->primAlphaEnable = 1;
  gsTexturedRect(gs, &t, 0, 0, 0, 0, 4, 4, 1, 1, 0, gsRgba(128, 128, 128, 128));
  gs->primAlphaEnable = 0;
  gsTexturedRect(gs, &t, 10, 0, 0, 0, 14, 4, 1, 1, 0, gsRgba(128, 128, 128, 128));
  gsFillRect(gs, 20, 0, 24, 4, 0, gsRgba(200, 0, 0, 0x40));
  gs->primAlphaEnable = 1;  // too late for what is queued
  frame();
  gs->primAlphaEnable = 0;
  EXPECT_EQ(gsHostPixel(1, 1) & 0xFFFFFF, rgb(150, 50, 50));
  EXPECT_EQ(gsHostPixel(11, 1) & 0xFFFFFF, rgb(200, 0, 0));
  EXPECT_EQ(gsHostPixel(21, 1) & 0xFFFFFF, rgb(200, 0, 0));
}

namespace {
// A one-texel-tall texture of 32-bit texels placed in video memory.
GsTexture upload(GsContext* gs, const std::vector<uint8_t>& pixels, int width, int filter, uint32_t at) {
  GsTexture t;
  t.width = width;
  t.height = 1;
  t.psm = kGsPsm32;
  t.mem = pixels.data();
  t.vram = at;
  t.filter = filter;
  gsTextureUpload(gs, &t);
  return t;
}
}  // namespace

// Each channel moves its own way and the alpha runs from 0 to past opaque: a
// swapped channel, a lost clamp or an off-by-one weight shows in one case.
TEST_F(GsTest, FillBlendsEachChannelAtEveryAlphaAndKeepsTheFramesAlpha) {
  const struct {
    unsigned alpha;
    bool blending;
    uint32_t word;  // whole pixel, the frame buffer's alpha byte included
  } cases[] = {
      {0x00, true, 0x33FA7864},  // nothing of the source: 100, 120, 250
      {0x01, true, 0x33F87764},  // 100.78, 119.38, 248.13 rounded down
      {0x40, true, 0x33825096},  // half: 150, 80, 130
      {0x7F, true, 0x330B28C7},  // 199.2, 40.6, 11.9 rounded down
      {0x80, true, 0x330A28C8},  // opaque: the source, 200, 40, 10
      {0xFF, true, 0x330A28C8},  // beyond opaque counts as opaque
      {0x40, false, 0x400A28C8}, // no blending: the source with its alpha
  };
  gsClear(gs, gsRgba(100, 120, 250, 0x33));
  int x = 0;
  for (const auto& c : cases) {
    gs->primAlphaEnable = c.blending ? 1 : 0;
    gsFillRect(gs, (float)x, 0, (float)x + 2, 2, 0, gsRgba(200, 40, 10, c.alpha));
    x += 10;
  }
  frame();
  x = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(gsHostPixel(x, 0), c.word) << "alpha " << c.alpha << " blending " << c.blending;
    EXPECT_EQ(gsHostPixel(x + 1, 1), c.word) << "alpha " << c.alpha;
    EXPECT_EQ(gsHostPixel(x + 2, 0), 0x33FA7864u) << "alpha " << c.alpha;  // right edge left out
    x += 10;
  }
}

// The tint multiplies each channel, alpha included, by its own factor / 128
// and saturates at 255; for nearest sampling and for linear filtering.
TEST_F(GsTest, TintScalesEachChannelOnItsOwnOnBothSamplingPaths) {
  const GsTexture near = upload(gs, {200, 100, 60, 0x80}, 1, 0, 0x200000);
  const GsTexture linear = upload(gs, {0, 0, 0, 0x80, 200, 100, 50, 0x80}, 2, 1, 0x210000);
  gsClear(gs, gsRgba(100, 120, 250, 0x33));
  gs->primAlphaEnable = 0;
  gsTexturedRect(gs, &near, 0, 0, 0, 0, 1, 1, 1, 1, 0, gsRgba(0, 0x80, 0xFF, 0x80));
  gsTexturedRect(gs, &near, 1, 0, 0, 0, 2, 1, 1, 1, 0, gsRgba(0xFF, 0x01, 0x80, 0x60));
  // Linear: four columns over two texels read 1/4 and 3/4 between them.
  gsTexturedRect(gs, &linear, 10, 0, 0, 0, 14, 1, 2, 1, 0, gsRgba(0x80, 0x80, 0x80, 0x80));
  gsTexturedRect(gs, &linear, 10, 1, 0, 0, 14, 2, 2, 1, 0, gsRgba(0x40, 0xFF, 0x80, 0x40));
  gs->primAlphaEnable = 1;
  // Alpha halved by the tint, then blended half over the background.
  gsTexturedRect(gs, &near, 2, 0, 0, 0, 3, 1, 1, 1, 0, gsRgba(0x80, 0x80, 0x90, 0x40));
  frame();
  gs->primAlphaEnable = 0;
  const struct {
    int x, y;
    uint32_t word;
  } cases[] = {
      {0, 0, 0x80776400},   // 0, 100, 60 * 255 / 128 = 119, alpha 0x80
      {1, 0, 0x603C00FF},   // 200 * 255 / 128 saturates, 100 / 128 = 0, 60, alpha 0x60
      {2, 0, 0x339E6E96},   // tinted 200, 100, 67, alpha 0x40, blended: 150, 110, 158
      {10, 0, 0x80000000},  // the first texel only
      {11, 0, 0x800D1932},  // 50, 25, 13 (12.5 rounded to nearest)
      {12, 0, 0x80264B96},  // 150, 75, 38
      {13, 0, 0x803264C8},  // the second texel only: 200, 100, 50
      {11, 1, 0x400D3119},  // 50 * 64 / 128 = 25, 25 * 255 / 128 = 49, 13; alpha 0x40
      {12, 1, 0x4026954B},  // 75, 149, 38
  };
  for (const auto& c : cases) EXPECT_EQ(gsHostPixel(c.x, c.y), c.word) << c.x << "," << c.y;
}

TEST_F(GsTest, LinesIncludeBothEndsInEveryDirection) {
  gsClear(gs, gsRgba(0, 0, 0, 0));
  gsLine(gs, 5, 5, 5, 8, 0, gsRgba(1, 0, 0, 0));        // down
  gsLine(gs, 23, 30, 20, 30, 0, gsRgba(2, 0, 0, 0));    // leftwards
  gsLine(gs, 40, 40, 43, 43, 0, gsRgba(3, 0, 0, 0));    // diagonal
  gsLine(gs, 60, 13, 60, 10, 0, gsRgba(4, 0, 0, 0));    // up
  gsLine(gs, 636, 100, 645, 100, 0, gsRgba(5, 0, 0, 0));  // off the right edge
  frame();
  const struct {
    int x, y;
    unsigned red;
  } cases[] = {
      {5, 4, 0}, {5, 5, 1}, {5, 8, 1}, {5, 9, 0}, {6, 6, 0},
      {19, 30, 0}, {20, 30, 2}, {23, 30, 2}, {24, 30, 0}, {21, 31, 0},
      {40, 40, 3}, {41, 41, 3}, {43, 43, 3}, {44, 44, 0}, {41, 40, 0}, {40, 41, 0},
      {60, 9, 0}, {60, 10, 4}, {60, 13, 4}, {60, 14, 0},
      {636, 100, 5}, {639, 100, 5}, {0, 101, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(gsHostPixel(c.x, c.y) & 0xFF, c.red) << c.x << "," << c.y;
}

TEST_F(GsTest, FillsAreClippedAtTheScreenAndTakeCornersInAnyOrder) {
  gsClear(gs, gsRgba(0, 0, 0, 0));
  gsFillRect(gs, -5, -5, 645, 3, 0, gsRgba(7, 0, 0, 0));
  gsFillRect(gs, 30, 25, 10, 20, 0, gsRgba(8, 0, 0, 0));  // corners swapped
  gsFillRect(gs, 600, 440, 700, 500, 0, gsRgba(9, 0, 0, 0));
  frame();
  const struct {
    int x, y;
    unsigned red;
  } cases[] = {
      {0, 0, 7}, {639, 2, 7}, {0, 3, 0},
      {10, 20, 8}, {29, 24, 8}, {30, 24, 0}, {29, 25, 0}, {9, 20, 0},
      {600, 440, 9}, {639, 447, 9}, {599, 447, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(gsHostPixel(c.x, c.y) & 0xFF, c.red) << c.x << "," << c.y;
}

TEST_F(GsTest, TextureSizesAndVideoMemoryPlaces) {
  EXPECT_EQ(gsTextureSize(3, 2, kGsPsm24), 24u);  // a word a texel at either depth
  EXPECT_EQ(gsTextureSize(3, 2, kGsPsm32), 24u);
  EXPECT_EQ(gsTextureSize(0, 2, kGsPsm32), 0u);
  EXPECT_EQ(gsTextureSize(3, -1, kGsPsm32), 0u);
  EXPECT_EQ(gs->vramPointer, 640u * 448 * 4);  // right after the frame buffer
  const uint32_t first = gsVramAlloc(gs, 24, 1);
  EXPECT_EQ(first, 640u * 448 * 4);
  EXPECT_EQ(gsVramAlloc(gs, 8, 1), first + 24);
  // 24-bit texels arrive opaque, 32-bit ones with their own alpha.
  std::vector<uint8_t> rgb24 = {1, 2, 3}, rgba = {4, 5, 6, 7};
  GsTexture a, b;
  a.width = a.height = b.width = b.height = 1;
  a.mem = rgb24.data();
  a.vram = 0x300000;
  b.psm = kGsPsm32;
  b.mem = rgba.data();
  b.vram = 0x300004;
  gsTextureUpload(gs, &a);
  gsTextureUpload(gs, &b);
  const uint8_t* v = gsHostVram() + 0x300000;
  EXPECT_EQ(std::vector<uint8_t>(v, v + 8), (std::vector<uint8_t>{1, 2, 3, 0x80, 4, 5, 6, 7}));
}
