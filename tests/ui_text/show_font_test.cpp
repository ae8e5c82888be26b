// The ShowFont grid: its place, its rules and a glyph in its cell.
#include <gtest/gtest.h>

#include "ui_display/console_fixture.h"
#include "ui/text.h"

namespace {

class FontGrid : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    selectFont("");
    gSettings.GUI_Col_1_ABGR = kBlue;
    gSettings.GUI_Col_2_ABGR = kGreen;
    gSettings.GUI_Col_4_ABGR = gsRgba(255, 255, 255, 0);
  }
};

TEST_F(FontGrid, CentredAndRuledOnBothScreens) {
  struct Case {
    bool pal;
    int x, y;
  };
  for (const Case& c : {Case{false, 208, 34}, Case{true, 208, 66}}) {
    if (c.pal) resetConsole("pal");
    gSettings.GUI_Col_1_ABGR = kBlue;
    gSettings.GUI_Col_2_ABGR = kGreen;
    startDisplay(c.pal);
    clearScreen(kRed);
    drawFontGrid(0);
    showFrame();
    EXPECT_EQ(pixel(c.x - 1, c.y + 10), 0x0000FFu);       // left of the grid
    EXPECT_EQ(pixel(c.x, c.y + 10), 0x00FF00u);           // first vertical rule
    EXPECT_EQ(pixel(c.x + 1, c.y + 10), 0x00FF00u);
    EXPECT_EQ(pixel(c.x + 2, c.y + 10), 0xFF0000u);       // inside a cell: background
    EXPECT_EQ(pixel(c.x + 13, c.y + 10), 0x00FF00u);      // next rule, 13 on
    EXPECT_EQ(pixel(c.x + 222, c.y + 10), 0x00FF00u);     // last rule
    EXPECT_EQ(pixel(c.x + 223, c.y + 10), 0x0000FFu);
    EXPECT_EQ(pixel(c.x + 7, c.y + 22), 0x00FF00u);       // horizontal rule, 22 on
    EXPECT_EQ(pixel(c.x + 7, c.y + 375), 0x00FF00u);
    EXPECT_EQ(pixel(c.x + 7, c.y + 376), 0x0000FFu);
  }
}

TEST_F(FontGrid, GlyphsSitInTheirCells) {
  startDisplay();
  clearScreen(kRed);
  drawFontGrid(0);
  showFrame();
  // 'A' (0x41): row 4 and column 1 of the font, so grid cell (2, 5); its
  // glyph starts 4 right and 5 down, one line above that.
  const int gx = 208 + 2 * 13 + 4, gy = 34 + 5 * 22 + 5 - 1;
  int lit = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 8; ++c) lit += pixel(gx + c, gy + r) == 0xFFFFFFu;
  EXPECT_GT(lit, 20);
  // The second showing is one pixel lower.
  clearScreen(kRed);
  drawFontGrid(1);
  showFrame();
  EXPECT_EQ(pixel(208, 34), 0x0000FFu);
  EXPECT_EQ(pixel(208, 35), 0x00FF00u);
}

}  // namespace
