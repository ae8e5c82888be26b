// Display set-up, screen-mode changes, rectangles, the skin background, tint
// and frame presentation on the virtual console's graphics chip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console_fixture.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/screen/gs_host.h"
#include "platform/kernel.h"
#include "ui/clock.h"

namespace {

// Adds nothing to ConsoleTest, so every test starts on a fresh NTSC console with default settings
// and no display yet.
class Display : public ConsoleTest {};

TEST_F(Display, SetUpFollowsTheKitModeAndTheSettings) {
  struct Case {
    int kitMode;
    int height, listBottom, frameBottom, hint, tvMode;
  };
  // Both kit modes run in turn on one console, with the settings written again before each pass.
  // The rows keep fixed gaps: the list ends 40 above the height, the frame bottom is 4 below it
  // and the hint 5 below that, so 448 gives 408, 412, 417 and 512 gives 472, 476, 481.
  for (const Case& c : {Case{kGsModeNtsc, 448, 408, 412, 417, kTvNtsc},
                        Case{kGsModePal, 512, 472, 476, 481, kTvPal}}) {
    gSettings.Screen_X = 640;
    gSettings.Screen_Y = 60;
    gSettings.Screen_Interlace = 1;
    initDisplay(c.kitMode);
    EXPECT_EQ(gLayout.width, 640);
    EXPECT_EQ(gLayout.height, c.height);
    EXPECT_EQ(gLayout.listBottomY, c.listBottom);
    EXPECT_EQ(gLayout.frameBottomY, c.frameBottom);
    EXPECT_EQ(gLayout.hintY, c.hint);
    EXPECT_EQ(gDisplay.tvMode, c.tvMode);
    // The context takes its start straight from Screen_X and Screen_Y, has one buffer and no depth
    // buffer, and draws by field when interlaced.
    GsContext* gs = displayContext();
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->startX, 640);
    EXPECT_EQ(gs->startY, 60);
    EXPECT_EQ(gs->interlace, 1);
    EXPECT_EQ(gs->field, kGsField);
    EXPECT_EQ(gs->doubleBuffering, 0);
    EXPECT_EQ(gs->zBuffering, 0);
    EXPECT_EQ(gs->primAntialias, 1);
  }
}

TEST_F(Display, NonInterlacedSetUpUsesFrameMode) {
  startDisplay(false, false);
  EXPECT_EQ(displayContext()->interlace, 0);
  EXPECT_EQ(displayContext()->field, kGsFrame);
  EXPECT_EQ(gDisplay.interlace, 0);
}

// Only the region passed to resetConsole sets the defaults: PAL sits 20 pixels further right and
// 22 lines lower than NTSC.
TEST_F(Display, RegionByteDecidesTheDefaults) {
  resetConsole("pal");
  EXPECT_TRUE(consoleIsPal());
  EXPECT_EQ(gLayout.defaultX, 652);
  EXPECT_EQ(gLayout.defaultY, 72);
  resetConsole("ntsc");
  EXPECT_FALSE(consoleIsPal());
  EXPECT_EQ(gLayout.defaultX, 632);
  EXPECT_EQ(gLayout.defaultY, 50);
}

// One change: the console region, the mode the display starts in, the TV_mode and interlace
// written afterwards, whether applyScreenMode may move the offsets, and the result. A tvMode of 0
// follows the console's region, as the two auto cases show.
struct ModeChange {
  const char* what;
  bool palConsole;
  bool startPal, startInterlace;
  int tvMode, interlace;
  bool adjust;
  int x, y;            // offsets before
  int wantX, wantY;    // offsets after
  int wantHeight;
};

// Between regions X moves by 20 and Y by 22 when interlaced, or 11 when not (25 to 36); changing
// interlace alone takes Y between 50 and 26. With adjust false the offsets stay while the height
// still follows the mode.
TEST_F(Display, ModeChangesMoveTheOffsets) {
  const ModeChange cases[] = {
      {"to PAL interlaced", false, false, true, kTvPal, 1, true, 632, 50, 652, 72, 512},
      {"to PAL non-interlaced", false, false, false, kTvPal, 0, true, 632, 25, 652, 36, 512},
      {"to NTSC interlaced", false, true, true, kTvNtsc, 1, true, 652, 72, 632, 50, 448},
      {"interlace off", false, false, true, kTvNtsc, 0, true, 632, 50, 632, 26, 448},
      {"interlace on", false, false, false, kTvNtsc, 1, true, 632, 26, 632, 50, 448},
      {"auto on a PAL console", true, false, true, 0, 1, true, 632, 50, 652, 72, 512},
      {"auto on an NTSC console", false, false, true, 0, 1, true, 632, 50, 632, 50, 448},
      {"no adjustment", false, false, true, kTvPal, 0, false, 632, 50, 632, 50, 512},
  };
  for (const ModeChange& c : cases) {
    SCOPED_TRACE(c.what);
    resetConsole(c.palConsole ? "pal" : "ntsc");
    gSettings.Screen_X = c.x;
    gSettings.Screen_Y = c.y;
    startDisplay(c.startPal, c.startInterlace);
    gSettings.TV_mode = c.tvMode;
    gSettings.Screen_Interlace = c.interlace;
    applyScreenMode(c.adjust);
    EXPECT_EQ(gSettings.Screen_X, c.wantX);
    EXPECT_EQ(gSettings.Screen_Y, c.wantY);
    EXPECT_EQ(gLayout.height, c.wantHeight);
    EXPECT_EQ(displayContext()->height, c.wantHeight);
    EXPECT_EQ(displayContext()->startX, c.wantX);
    EXPECT_EQ(displayContext()->startY, c.wantY);
  }
}

// Going from NTSC to PAL programs the output circuit once, in PAL, interlaced and by field, and
// moves the layout to the PAL rows.
TEST_F(Display, ModeChangeSetsTheLayoutAndTheCrt) {
  startDisplay(false, true);
  gSettings.TV_mode = kTvPal;
  applyScreenMode(true);
  EXPECT_EQ(gLayout.listBottomY, 472);
  EXPECT_EQ(gLayout.frameBottomY, 475);  // 3 below after a change, 4 at start-up
  EXPECT_EQ(gLayout.hintY, 480);
  const GsHostRegisters& r = gsHostRegisters();
  EXPECT_EQ(r.setGsCrtCalls, 1);
  EXPECT_EQ(r.crtInterlace, 1);
  EXPECT_EQ(r.crtMode, kGsModePal);
  EXPECT_EQ(r.crtField, kGsField);

  gSettings.TV_mode = kTvPal;  // nothing changes: only the position is written
  applyScreenMode(true);
  EXPECT_EQ(gsHostRegisters().setGsCrtCalls, 1);
}

// X at bit 0, Y at bit 12, horizontal magnification at 23, vertical at 27, width in picture clocks
// minus one at 32 (640 * 4 - 1 = 2559) and height minus one at 44 (447); both display circuits get
// the same word.
TEST_F(Display, DisplayRegistersCarryPositionMagnificationAndSize) {
  gSettings.Screen_X = 632;
  gSettings.Screen_Y = 50;
  startDisplay(false, true);
  applyScreenMode(false);
  // Magnification: 4 picture clocks per pixel (field 3) horizontally, 1 (0) vertically.
  const uint64_t want = 632ull | 50ull << 12 | 3ull << 23 | 0ull << 27 | (640ull * 4 - 1) << 32 | 447ull << 44;
  EXPECT_EQ(gsHostRegisters().display1, want);
  EXPECT_EQ(gsHostRegisters().display2, want);
}

// X of -1 and Y of 5000 do not fit their fields; only the 12-bit width and 11-bit height fields
// are checked for spill.
TEST_F(Display, OffsetsOutOfRangeStayInTheirFields) {
  gSettings.Screen_X = -1;
  gSettings.Screen_Y = 5000;
  startDisplay(false, true);
  applyScreenMode(false);
  const uint64_t d = gsHostRegisters().display1;
  EXPECT_EQ(d >> 32 & 0xFFF, 640u * 4 - 1);  // width untouched
  EXPECT_EQ(d >> 44 & 0x7FF, 447u);
}

// In frame mode an odd top edge moves both edges up one line and keeps the height: 31..50 becomes
// 30..49, -3..4 becomes -4..3, an even top stays. Interlaced, nothing moves.
TEST_F(Display, RectanglesStartOnWholeLinesInFrameMode) {
  startDisplay(false, false);
  struct Case {
    int y1, y2, want1, want2;
  };
  for (const Case& c : {Case{31, 50, 30, 49}, Case{30, 50, 30, 50}, Case{-3, 4, -4, 3}}) {
    YEdges e = roundRectToLines(c.y1, c.y2);
    EXPECT_EQ(e.y1, c.want1) << c.y1;
    EXPECT_EQ(e.y2, c.want2) << c.y1;
  }
  gSettings.Screen_Interlace = 1;
  applyScreenMode(false);
  YEdges e = roundRectToLines(31, 50);
  EXPECT_EQ(e.y1, 31);
  EXPECT_EQ(e.y2, 50);
}

// pixel answers 0xBBGGRR, so kRed reads 0x0000FF and kBlue 0xFF0000. The fill covers x 10 to 29
// and y 20 to 24: the right and bottom edges are exclusive.
TEST_F(Display, SolidRectangleCoversExactlyItsArea) {
  startDisplay();
  clearScreen(kBlue);
  fillSolidRect(kRed, 10, 20, 30, 25);
  showFrame();
  EXPECT_EQ(pixel(10, 20), 0x0000FFu);
  EXPECT_EQ(pixel(29, 24), 0x0000FFu);
  EXPECT_EQ(pixel(30, 24), 0xFF0000u);
  EXPECT_EQ(pixel(29, 25), 0xFF0000u);
  EXPECT_EQ(pixel(9, 20), 0xFF0000u);
  EXPECT_EQ(pixel(10, 19), 0xFF0000u);
}

// Each bar is two pixels thick inside the rectangle: rows 100-101 and 148-149, columns 100-101 and
// 198-199. The pixels just inside and just outside stay blue.
TEST_F(Display, OutlineIsFourTwoPixelBars) {
  startDisplay();
  clearScreen(kBlue);
  gDisplay.drawnText = false;
  outlineRect(100, 100, 200, 150, kGreen);
  EXPECT_TRUE(gDisplay.drawnText);
  showFrame();
  for (int y : {100, 101, 148, 149}) EXPECT_EQ(pixel(150, y), 0x00FF00u) << y;
  for (int x : {100, 101, 198, 199}) EXPECT_EQ(pixel(x, 125), 0x00FF00u) << x;
  EXPECT_EQ(pixel(150, 102), 0xFF0000u);
  EXPECT_EQ(pixel(102, 125), 0xFF0000u);
  EXPECT_EQ(pixel(200, 125), 0xFF0000u);
  EXPECT_EQ(pixel(150, 150), 0xFF0000u);
}

// The value runs from 32 at level 0 to 224 at 100, 1.92 per level, truncated, so level 1 gives 33;
// the levels outside 0-100 here give 16 and 240.
TEST_F(Display, TintFollowsTheBrightness) {
  struct Case {
    int level, value;
  };
  for (const Case& c : {Case{50, 128}, Case{0, 32}, Case{100, 224}, Case{25, 80}, Case{75, 176},
                        Case{1, 33}, Case{-40, 16}, Case{150, 240}}) {
    EXPECT_EQ(textureTintValue(c.level), c.value) << c.level;
    setTextureTint(c.level);
    unsigned v = (unsigned)c.value;
    EXPECT_EQ(gDisplay.tint, gsRgba(v, v, v, 0x80)) << c.level;
  }
}

// A skin texture put in place by hand: column x has red x / 3, row y green y / 2.
class Skin : public ConsoleTest {
 protected:
  // Points the context's video memory at kVramSkin before allocating, uploads the hand-made
  // picture, then clears mem so the texture no longer refers to pixels_.
  void SetUp() override {
    ConsoleTest::SetUp();
    startDisplay();
    pixels_.resize(640 * 448 * 3);
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        uint8_t* p = &pixels_[(y * 640 + x) * 3];
        p[0] = (uint8_t)(x / 3);
        p[1] = (uint8_t)(y / 2);
        p[2] = 200;
      }
    GsTexture& t = gDisplay.skin;
    t.width = 640;
    t.height = 448;
    t.psm = kGsPsm24;
    t.mem = pixels_.data();
    displayContext()->vramPointer = kVramSkin;
    t.vram = gsVramAlloc(displayContext(), gsTextureSize(640, 448, kGsPsm24), 1);
    gsTextureUpload(displayContext(), &t);
    t.mem = nullptr;
    gDisplay.skinLoaded = true;
  }
  // Expected screen colour as 0xBBGGRR, each channel times tint over 128, capped at 255. At tint
  // 32, (300, 200) gives red 100 * 32 >> 7 = 25, green 25, blue 50.
  static uint32_t skinAt(int x, int y, int tint = 128) {
    auto c = [&](unsigned v) { return std::min(255u, v * tint >> 7); };
    return c(x / 3) | c(y / 2) << 8 | c(200) << 16;
  }
  std::vector<uint8_t> pixels_;
};

// Brightness 50 gives tint 128, the skin exactly; brightness 0 gives tint 32, a quarter of each
// value.
TEST_F(Skin, ClearScreenPaintsTheSkinAtItsBrightness) {
  gSettings.SKIN_Brightness = 50;
  clearScreen(kRed);
  showFrame();
  for (auto [x, y] : {std::pair{0, 0}, {300, 200}, {639, 447}})
    EXPECT_EQ(pixel(x, y), skinAt(x, y)) << x << "," << y;

  gSettings.SKIN_Brightness = 0;
  clearScreen(kRed);
  showFrame();
  EXPECT_EQ(pixel(300, 200), skinAt(300, 200, 32));
  EXPECT_EQ(gDisplay.tint, gsRgba(128, 128, 128, 128));  // neutral again afterwards
}

// The green fill covers the screen; the background rectangle and the non-opaque popup bring the
// skin back in their area, the opaque popup paints its colour, and a point outside all three stays
// green.
TEST_F(Skin, BackgroundShowsTheSkinAndPopupsFollowTheOpaqueSetting) {
  gSettings.SKIN_Brightness = 50;
  clearScreen(kRed);
  fillSolidRect(kGreen, 0, 0, 640, 448);
  fillBackgroundRect(kBlue, 10, 10, 20, 20);
  gSettings.Popup_Opaque = 0;
  fillPopupRect(kBlue, 30, 10, 40, 20);
  gSettings.Popup_Opaque = 1;
  fillPopupRect(kBlue, 50, 10, 60, 20);
  showFrame();
  EXPECT_EQ(pixel(15, 15), skinAt(15, 15));  // skin stays in place
  EXPECT_EQ(pixel(35, 15), skinAt(35, 15));
  EXPECT_EQ(pixel(55, 15), 0xFF0000u);
  EXPECT_EQ(pixel(25, 15), 0x00FF00u);
}

TEST_F(Display, WithoutSkinTheBackgroundIsTheColour) {
  startDisplay();
  clearScreen(kRed);
  fillBackgroundRect(kBlue, 10, 10, 20, 20);
  fillPopupRect(kGreen, 30, 10, 40, 20);
  showFrame();
  EXPECT_EQ(pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(pixel(15, 15), 0xFF0000u);
  EXPECT_EQ(pixel(35, 15), 0x00FF00u);
}

// presentFrame moves the drawn-text flag into carriedDrawnText; the next frame comes at least 5 ms
// later. The clock is stopped by hand, as this fixture does not do it.
TEST_F(Display, TextFramesArePacedByFiveMilliseconds) {
  startDisplay();
  startMillisecondClock();
  outlineRect(0, 0, 10, 10, kRed);
  presentFrame();
  EXPECT_TRUE(gDisplay.carriedDrawnText);
  EXPECT_FALSE(gDisplay.drawnText);
  const uint64_t first = gDisplay.lastPresentMs;
  presentFrame();
  EXPECT_GE(gDisplay.lastPresentMs - first, 5u);
  EXPECT_FALSE(gDisplay.carriedDrawnText);  // nothing drawn in that frame
  stopMillisecondClock();
}

// With the clock never started, both presentations must finish and be counted by the frame host.
TEST_F(Display, PresentingWithoutTheClockDoesNotWait) {
  startDisplay();
  outlineRect(0, 0, 10, 10, kRed);
  const uint64_t frames = frameHostCount();
  presentFrame();
  presentFrame();  // must return although the clock never moves
  EXPECT_EQ(frameHostCount(), frames + 2);
  EXPECT_FALSE(millisecondClockRunning());
  EXPECT_EQ(gsHostPixel(0, 0) & 0xFFFFFF, kRed & 0xFFFFFF) << "both frames were drawn";
}

}  // namespace
