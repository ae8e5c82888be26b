// The editor's on-screen keyboard: 5 rows of 20 keys, command keys in
// columns 0, 1 and 19, characters in between.
#include "editor/editor_keyboard.h"

#include <cstring>

#include "editor/editor_state.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {
// Key r,c is character r·20+c. The spaces in columns 0, 1 and 19 are never drawn, because those
// columns are commands.
const char kLayout[] =
    "  01ABCDEFGHIJKLM:;   23NOPQRSTUVWXYZ.,   45abcdefghijklm()   67nopqrstuvwxyz[]   89+-=!#   $%&@_^' ";
static_assert(sizeof kLayout == 101);

// One row of the command columns beside the keys: the edit command, the
// move, and the key (kLineEndText: the line end the text is using).
constexpr int kLineEndText = -1;
// Each field is a message id, except that key may be kLineEndText.
struct CommandRow {
  int edit;
  int move;
  int key;
};
constexpr CommandRow kCommandRows[5] = {
    {kMsgMarkCaps, kMsgLineUp, kMsgInsert},   {kMsgCopyCaps, kMsgLineDown, kLineEndText},
    {kMsgCutCaps, kMsgPageUp, kMsgTab},       {kMsgPasteCaps, kMsgPageDown, kMsgSpace},
    {kMsgHome, kMsgEnd, kMsgReturnCaps},
};

// The no-line-end mode gives -1, so that key cell is left empty.
int newLineModeMessage(int mode) {
  switch (mode) {
    case kLineEndCrLf: return kMsgRetCrLf;
    case kLineEndCr: return kMsgRetCr;
    case kLineEndLf: return kMsgRetLf;
    default: return -1;
  }
}
}  // namespace

// The key grid is 350 pixels wide and centred on the screen.
int keyboardX() { return (gLayout.width - 350) / 2; }
int keyboardY() { return gLayout.listBottomY - 98; }

// A position outside 0 to 99 reads as a space.
char keyboardCharacter(int keyPos) { return keyPos >= 0 && keyPos < 100 ? kLayout[keyPos] : ' '; }

// Up from the top row goes to key 0, except key 0 itself, which goes to 80, and key 19, which goes
// to 99. Down mirrors this: 80 goes to 0, 99 goes to 19, and the bottom row clamps to 99. For
// example, 85 goes to 99. Left and Right run through all 100 keys across row ends and wrap between
// 0 and 99.
int moveKeyboardKey(int keyPos, uint32_t direction) {
  switch (direction) {
    case kKbUp:
      if (keyPos == 0) return 80;
      if (keyPos == 19) return 99;
      return keyPos - 20 < 0 ? 0 : keyPos - 20;
    case kKbDown:
      if (keyPos == 99) return 19;
      if (keyPos == 80) return 0;
      return keyPos + 20 > 99 ? 99 : keyPos + 20;
    case kKbLeft: return keyPos == 0 ? 99 : keyPos - 1;
    case kKbRight: return keyPos == 99 ? 0 : keyPos + 1;
    default: return keyPos;
  }
}

void drawEditorKeyboard() {
  const Settings& s = gSettings;
  const int kx = keyboardX(), ky = keyboardY(), w = gLayout.width, bottom = gLayout.frameBottomY;
  fillPopupRect(s.GUI_Col_1_ABGR, 16, ky + 6, w - 16, bottom);
  fillSolidRect(s.GUI_Col_2_ABGR, 16, ky + 6, w - 16, ky + 8);
  // These are the three vertical rules that divide the edit column, the move column, the keys and
  // the key column.
  for (int x : {kx - 48, kx + 32, kx + 382}) fillSolidRect(s.GUI_Col_2_ABGR, x, ky + 6, x + 2, bottom);
  for (int r = 0; r < 5; ++r) {
    const int y = ky + 12 + 18 * r;
    // Mark, Copy and Cut are highlighted while their state is on.
    const bool lit0 = (r == 0 && gEditor.markOn) || (r == 1 && gEditor.copied) || (r == 2 && gEditor.cut);
    const CommandRow& row = kCommandRows[r];
    drawText(messageText(row.edit), kx - 114, y, lit0 ? s.GUI_Col_3_ABGR : s.GUI_Col_4_ABGR, 1, kx - 88);
    drawText(messageText(row.move), kx - 34, y, s.GUI_Col_4_ABGR, 1, 56);
    // The second row's key shows the line end the text is using.
    const int id = row.key == kLineEndText ? newLineModeMessage(gEditor.newLineMode) : row.key;
    if (id >= 0)
      drawText(messageText(id), kx + 398, y, r == 0 && gEditor.insertMode ? s.GUI_Col_3_ABGR : s.GUI_Col_4_ABGR,
               1, w - kx - 422);
    // Only columns 2 to 18 are drawn from kLayout.
    for (int c = 2; c < 19; ++c) {
      const char text[2] = {kLayout[r * 20 + c], 0};
      drawText(text, kx + 20 * c + 8, y, s.GUI_Col_4_ABGR, 1, 0);
    }
  }
  const int row = gEditor.keyPos / 20, column = gEditor.keyPos % 20;
  // The command columns have their own cursor positions, and character keys sit at 20-pixel steps.
  const int x = column == 0 ? kx - 122 : column == 1 ? kx - 42 : column == 19 ? kx + 390 : kx + 20 * column;
  drawGlyph(kGlyphCursor, x, ky + 18 * row + 12, s.GUI_Col_3_ABGR);
}
