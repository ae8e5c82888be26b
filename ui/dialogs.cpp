/*
 * Draws and runs centred text boxes: a two-choice OK/CANCEL confirmation that loops on input until
 * it has an answer, and an information box that is drawn on each call without presenting. Both
 * split their text at line feeds into a local buffer and size the box at 16 pixels per line, using
 * as text width the largest value drawText returns for any line. showInfoBox keeps the last box's
 * rectangle in gInfo so that a null call can erase it, and infoBoxWaitButton redraws the box on
 * every pass until a press arrives.
 */
#include "ui/dialogs.h"

#include "settings/settings.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {
// Once 64 lines are reached, the rest of the text, line feeds included, stays in the 64th line.
constexpr int kMaxLines = 64;

// Copies the text into a working buffer of `size` bytes (cut there) and
// splits it at line feeds.
int splitLines(const char* text, char* buffer, size_t size, const char* lines[kMaxLines]) {
  // snprintf cuts the copy at size - 1 bytes; a null text becomes one empty line.
  snprintf(buffer, size, "%s", text ? text : "");
  int n = 0;
  char* p = buffer;
  // Each pass records a line start and ends it at the next line feed, so "A\nB" gives "A" and "B"
  // with n = 2.
  while (n < kMaxLines) {
    lines[n++] = p;
    char* lf = strchr(p, '\n');
    if (!lf) break;
    *lf = 0;
    p = lf + 1;
  }
  return n;
}

int widest(const char* const* lines, int n) {
  int w = 0;
  for (int i = 0; i < n; ++i) w = std::max(w, drawText(lines[i], 0, 0, 0, 0, 0));
  return w;
}

struct InfoGeometry {
  int left = 0, top = 0, width = 0, height = 0;
};
InfoGeometry gInfo;

void drawLines(const char* const* lines, int n, int x, int y) {
  for (int i = 0; i < n; ++i) drawText(lines[i], x, y + 16 * i, gSettings.GUI_Col_4_ABGR, 1, 0);
}
}  // namespace

DialogBox confirmDialogGeometry(const char* text) {
  char buffer[512];
  const char* lines[kMaxLines];
  int n = splitLines(text, buffer, sizeof buffer, lines);
  int w = std::max(96, widest(lines, n));
  DialogBox b;
  b.x1 = (gLayout.width - w - 16) / 2;
  b.x2 = b.x1 + w + 16;
  int h = 16 * n + 32;
  b.y1 = (gLayout.height - h) / 2;
  b.y2 = b.y1 + h;
  b.lines = n;
  b.textWidth = w;
  return b;
}

int confirmDialog(const char* text) {
  char buffer[512];
  const char* lines[kMaxLines];
  int n = splitLines(text, buffer, sizeof buffer, lines);
  DialogBox b = confirmDialogGeometry(text);
  // Insets both choices by a quarter of the extra width; text 120 wide gives m = 6.
  int m = (b.textWidth - 96) / 4;
  bool ok = true;
  // The box is drawn on two passes after each change of selection, then left alone.
  int redraw = 2;
  int result = 0;
  while (result == 0) {
    awaitPadState(0, 0);
    if (pollInput()) {
      uint32_t p = gInput.newPresses;
      // The checks are exclusive in this order, so Left wins over any other press in the same
      // poll, and cancel answers -1 whatever is selected.
      if (p & kPadLeft) {
        ok = true;
        redraw = 2;
      } else if (p & kPadRight) {
        ok = false;
        redraw = 2;
      } else if (p & cancelButton()) {
        result = -1;
      } else if (p & confirmButton()) {
        result = ok ? 1 : -1;
      }
    }
    // Leaves before redrawing, so the final choice is never drawn.
    if (result) break;
    if (redraw > 0) {
      --redraw;
      fillPopupRect(gSettings.GUI_Col_1_ABGR, b.x1, b.y1, b.x2, b.y2);
      outlineRect(b.x1, b.y1, b.x2, b.y2, gSettings.GUI_Col_2_ABGR);
      drawLines(lines, n, b.x1 + 8, b.y1 + 8);
      int y = b.y1 + 16 * n + 12;
      const char* cancel = messageText(kMsgCancelCaps);
      int cancelLen = (int)strlen(cancel);
      drawText(messageText(kMsgOk), b.x1 + m + 14, y, gSettings.GUI_Col_4_ABGR, 1, 0);
      drawText(cancel, b.x2 - m - 8 * cancelLen - 8, y, gSettings.GUI_Col_4_ABGR, 1, 0);
      // A symbol glyph marks the chosen word, placed just left of OK or of CANCEL.
      drawGlyph(267, ok ? b.x1 + m + 6 : b.x2 - m - 8 * cancelLen - 17, y, gSettings.GUI_Col_4_ABGR);
    }
    refreshStatusMessage();
  }
  // Erases one pixel past the box's edges and presents, twice over.
  for (int i = 0; i < 2; ++i) {
    fillBackgroundRect(gSettings.GUI_Col_1_ABGR, b.x1, b.y1, b.x2 + 1, b.y2 + 1);
    presentFrame();
  }
  return result;
}

DialogBox infoBoxGeometry(const char* text) {
  char buffer[2400];
  const char* lines[kMaxLines];
  int n = splitLines(text, buffer, sizeof buffer, lines);
  int w = widest(lines, n);
  DialogBox b;
  int width = w < 96 ? 112 : w + 16;
  int height = 16 * n + 16;
  b.x1 = (gLayout.width - width) / 2;
  b.y1 = (gLayout.height - 16 * n - 16) / 2;
  b.x2 = b.x1 + width;
  b.y2 = b.y1 + height;
  b.lines = n;
  b.textWidth = w;
  return b;
}

void showInfoBox(const char* text) {
  // Erases the rectangle of the last box drawn; before any box, gInfo is all zeros and nothing is
  // covered.
  if (!text) {
    fillBackgroundRect(gSettings.GUI_Col_1_ABGR, gInfo.left, gInfo.top, gInfo.left + gInfo.width,
                       gInfo.top + gInfo.height);
    return;
  }
  char buffer[2400];
  const char* lines[kMaxLines];
  int n = splitLines(text, buffer, sizeof buffer, lines);
  DialogBox b = infoBoxGeometry(text);
  gInfo = {b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1};
  fillPopupRect(gSettings.GUI_Col_1_ABGR, b.x1, b.y1, b.x2, b.y2);
  outlineRect(b.x1, b.y1, b.x2, b.y2, gSettings.GUI_Col_2_ABGR);
  drawLines(lines, n, b.x1 + 8, b.y1 + 8);
}

// refreshStatusMessage presents the frame, so each pass shows the box; any new press bit, stick
// bits included, ends the wait.
uint32_t infoBoxWaitButton(const char* text) {
  for (;;) {
    showInfoBox(text);
    refreshStatusMessage();
    awaitPadState(0, 0);
    if (pollInput() && gInput.newPresses) return gInput.newPresses;
  }
}
