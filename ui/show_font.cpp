// The ShowFont display: every glyph of the current font in a ruled grid of
// 17 x 17 cells with hex labels along the top and the left.
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/text.h"

namespace {
// The 2 extra pixels of width and height hold the closing rule drawn at k = 17, which runs from 17
// x 13 = 221 to 223.
constexpr int kCellWidth = 13;
constexpr int kCellHeight = 22;
constexpr int kCells = 17;
constexpr int kGridWidth = kCells * kCellWidth + 2;    // 223
constexpr int kGridHeight = kCells * kCellHeight + 2;  // 376
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Returns only when pollInput succeeds and reports new presses; every other pass presents another
// frame, so the drawn grid stays on screen meanwhile.
void waitForAnyButton() {
  for (;;) {
    awaitPadState(0, 0);
    if (pollInput() && gInput.newPresses) return;
    presentFrame();
  }
}
}  // namespace

void drawFontGrid(int yShift) {
  // Centres a box one pixel wider and taller than the grid and clears bit 0, so the grid starts on
  // an even column and an even line before yShift is added.
  const int x0 = ((gLayout.width - 224) / 2) & ~1;
  const int y0 = (((gLayout.height - 377) / 2) & ~1) + yShift;
  const uint64_t background = gSettings.GUI_Col_1_ABGR;
  const uint64_t rule = gSettings.GUI_Col_2_ABGR;
  const uint64_t ink = gSettings.GUI_Col_4_ABGR;

  fillSolidRect(background, x0, y0, x0 + kGridWidth, y0 + kGridHeight);
  for (int k = 0; k <= kCells; ++k) {
    fillSolidRect(rule, x0 + k * kCellWidth, y0, x0 + k * kCellWidth + 2, y0 + kGridHeight);
    fillSolidRect(rule, x0, y0 + k * kCellHeight, x0 + kGridWidth, y0 + k * kCellHeight + 2);
  }
  auto cell = [&](int column, int row, int glyph) {
    drawGlyph(glyph, x0 + column * kCellWidth + 4, y0 + row * kCellHeight + 5, ink);
  };
  cell(0, 0, '\\');
  for (int i = 0; i < 16; ++i) {
    cell(i + 1, 0, kHexDigits[i]);
    cell(0, i + 1, kHexDigits[i]);
  }
  // Row labels carry the high hex digit and column labels the low one: row 4, column 1 shows glyph
  // 0x41.
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 16; ++column) cell(column + 1, row + 1, 16 * row + column);
}

void showFontScreen() {
  // The second pass redraws the same grid one line lower and waits for a second press.
  for (int yShift = 0; yShift < 2; ++yShift) {
    drawFontGrid(yShift);
    presentFrame();
    waitForAnyButton();
  }
}
