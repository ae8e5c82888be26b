// The software graphics chip: primitives on pixels, frame-mode halving,
// tinted textures read from video memory at draw time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gs.h"
#include "platform/host/console.h"
#include "platform/host/gs_host.h"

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
