// The on-screen keyboard that names are typed with: 91 characters in a
// 13-column grid, OK and CANCEL below, and the USB keyboard when one is used.
#include "browser/name_keyboard.h"

#include <cstdio>
#include <cstring>

#include "browser/browser.h"
#include "platform/usbkbd.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

// Grid characters in row-major order: cell i is drawn at column i % 13 and row i / 13, which gives
// rows 0 to 6 for 91 cells.
const char kKeyboardChars[kKeyboardCells + 1] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/|\\<>(){}[].,:;\"!@#$%&=+-^*_'";

namespace {
constexpr int kColumns = 13;

// Moves the tail, terminator included, one place left; an index outside the text changes nothing.
void deleteAt(char* text, int at) {
  const int n = (int)std::strlen(text);
  if (at < 0 || at >= n) return;
  std::memmove(text + at, text + at + 1, (size_t)(n - at));
}

void drawKeyboard(const char* text, int caret, int cell, int blink) {
  // Centres a 278 by 171 box and rounds both corners down to even coordinates.
  const int x0 = ((gLayout.width - 278) / 2) & ~1, y0 = ((gLayout.height - 171) / 2) & ~1;
  fillPopupRect(gSettings.GUI_Col_1_ABGR, x0, y0, x0 + 277, y0 + 170);
  outlineRect(x0, y0, x0 + 277, y0 + 170, gSettings.GUI_Col_2_ABGR);
  fillSolidRect(gSettings.GUI_Col_2_ABGR, x0, y0 + 21, x0 + 277, y0 + 23);
  drawText(text, x0 + 6, y0 + 4, gSettings.GUI_Col_4_ABGR, 1, 0);
  // The caret shows while bit 4 of blink is set, which is 16 of every 32 frames; each character is
  // 8 pixels wide.
  if (blink & 16)
    fillSolidRect(gSettings.GUI_Col_3_ABGR, x0 + 8 * caret + 4, y0 + 5, x0 + 8 * caret + 6, y0 + 18);
  for (int i = 0; i < kKeyboardCells; ++i) {
    const char s[2] = {kKeyboardChars[i], 0};
    drawText(s, x0 + 20 * (i % kColumns) + 15, y0 + 16 * (i / kColumns) + 32, gSettings.GUI_Col_4_ABGR, 1, 0);
  }
  const int cancelLen = (int)std::strlen(messageText(kMsgCancelCaps));
  drawText(messageText(kMsgOk), x0 + 15, y0 + 144, gSettings.GUI_Col_4_ABGR, 1, 0);
  drawText(messageText(kMsgCancelCaps), x0 + 261 - 8 * cancelLen, y0 + 144, gSettings.GUI_Col_4_ABGR, 1, 0);
  if (cell == kCellCancel)
    drawGlyph(kGlyphCursor, x0 + 252 - 8 * cancelLen, y0 + 144, gSettings.GUI_Col_3_ABGR);
  else
    drawGlyph(kGlyphCursor, x0 + 20 * (cell % kColumns) + 7, y0 + 16 * (cell / kColumns) + 32,
              gSettings.GUI_Col_3_ABGR);
  char hint[256];
  const bool swap = gInput.swapKeys;
  int n = std::snprintf(hint, sizeof hint, swap ? "\xFF" "1:%s \xFF" "0" : "\xFF" "0:%s \xFF" "1", messageText(kMsgUse));
  std::snprintf(hint + n, sizeof hint - (size_t)n, ":%s \xFF" "2:%s L1:%s R1:%s START:%s \xFF" "3:%s",
                messageText(kMsgBackSpace), messageText(kMsgSpace), messageText(kMsgLeft), messageText(kMsgRight), messageText(kMsgEnter),
                messageText(kMsgExit));
  fillBackgroundRect(gSettings.GUI_Col_1_ABGR, 0, gLayout.hintY - 1, gLayout.width, gLayout.hintY + 16);
  drawText(hint, 16, gLayout.hintY, gSettings.GUI_Col_3_ABGR, 1, 0);
}
}  // namespace

// Up from CANCEL goes to cell 88 and up from OK to cell 78, both in row 6. Down from row 6 goes to
// OK for columns 0 to 4 and to CANCEL otherwise. Left and right move through the cells in order,
// with OK and CANCEL after the last one.
int keyboardMove(int cell, unsigned direction) {
  const int row = cell / kColumns, column = cell % kColumns;
  switch (direction) {
    case kPadUp:
      if (cell == kCellCancel) return 88;
      if (cell == kCellOk) return 78;
      return row >= 1 ? cell - kColumns : cell;
    case kPadDown:
      if (cell >= kCellOk) return cell;
      if (row == 6) return column < 5 ? kCellOk : kCellCancel;
      return cell + kColumns;
    case kPadLeft: return cell > 0 ? cell - 1 : 0;
    case kPadRight: return cell < kCellCancel ? cell + 1 : kCellCancel;
  }
  return cell;
}

// Refuses the character when the text already holds maxLength or kNameLimit characters, and clamps
// the caret to the end. For example, "AB" with the caret at 1 and 'X' gives "AXB" with the caret
// at 2.
bool insertNameChar(char* text, int maxLength, int* caret, char c) {
  const int n = (int)std::strlen(text);
  if (n >= maxLength || n >= kNameLimit) return false;
  if (*caret > n) *caret = n;
  std::memmove(text + *caret + 1, text + *caret, (size_t)(n - *caret + 1));
  text[*caret] = c;
  ++*caret;
  return true;
}

int editName(char* text, int maxLength) {
  const char* dot = std::strrchr(text, '.');
  // The caret starts before the last dot, so "SAVE.DAT" opens with the caret at 4, ready to change
  // the name and keep the extension.
  int caret = dot ? (int)(dot - text) : (int)std::strlen(text);
  int cell = 0;
  int blink = 0;
  for (;;) {
    awaitPadState(0, 0);
    if (pollPadsRepeat()) {
      const uint32_t p = gInput.newPresses;
      const int length = (int)std::strlen(text);
      bool edited = true;
      if (p & (kPadUp | kPadDown | kPadLeft | kPadRight)) {
        // When several directions are pressed together, only the first of up, down, left and right
        // takes effect.
        for (uint32_t d : {kPadUp, kPadDown, kPadLeft, kPadRight})
          if (p & d) {
            cell = keyboardMove(cell, d);
            break;
          }
        edited = false;
      } else if (p & kPadStart) {
        // START only moves the cursor to OK; the confirm button then accepts the name.
        cell = kCellOk;
        edited = false;
      } else if (p & kPadL1) {
        if (caret > 0) --caret;
      } else if (p & kPadR1) {
        if (caret < length) ++caret;
      } else if (p & cancelButton()) {
        if (caret > 0) deleteAt(text, --caret);
      } else if (p & kPadSquare) {
        insertNameChar(text, maxLength, &caret, ' ');
      } else if (p & confirmButton()) {
        if (cell == kCellOk) return (int)std::strlen(text);
        if (cell == kCellCancel) return -1;
        insertNameChar(text, maxLength, &caret, kKeyboardChars[cell]);
      } else if (p & kPadTriangle) {
        return -1;
      } else {
        edited = false;
      }
      // An edit restarts the blink count.
      if (edited) blink = 0;
    }
    if (gSettings.USBKBD_USED) {
      uint8_t c;
      if (kbdRead(&c, 1) == 1) {
        const int length = (int)std::strlen(text);
        // Escape begins a two-byte code: "$" moves to the start, "&" deletes at the caret, "'"
        // moves to the end, ")" moves right and "*" moves left. A second escape, or no following
        // byte, cancels the edit.
        if (c == 27) {
          uint8_t next = 0;
          if (kbdRead(&next, 1) != 1) next = 27;
          if (next == '$') caret = 0;
          else if (next == '&') deleteAt(text, caret);
          else if (next == '\'') caret = length;
          else if (next == ')') caret = caret < length ? caret + 1 : length;
          else if (next == '*') caret = caret > 0 ? caret - 1 : 0;
          else if (next == 27) return -1;
        } else if (c == 7) {
          if (caret > 0) deleteAt(text, --caret);
        } else if (c == 10) {
          return (int)std::strlen(text);
        } else {
          insertNameChar(text, maxLength, &caret, (char)c);
        }
        blink = 0;
      }
    }
    ++blink;
    drawKeyboard(text, caret, cell, blink);
    presentFrame();
  }
}
