// The editor's file menu and window list: small modal popups over the
// editing screen.
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "launcher/state.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

// What an item needs before it can be chosen.
enum class Needs { Nothing, Window, SavedWindow, AnyWindowInUse };

// One row of the menu: its item, its text and what it needs, in screen order.
struct MenuRow {
  EditorMenuItem item;
  int text;
  Needs needs;
};
constexpr MenuRow kMenu[kMenuItems] = {
    {kMenuNew, kMsgNew, Needs::Nothing},          {kMenuOpen, kMsgOpen, Needs::Nothing},
    {kMenuClose, kMsgClose, Needs::Window},       {kMenuSave, kMsgSave, Needs::SavedWindow},
    {kMenuSaveAs, kMsgSaveAs, Needs::Window},     {kMenuWindows, kMsgWindows, Needs::AnyWindowInUse},
    {kMenuExit, kMsgExit, Needs::Nothing},
};
static_assert([] {
  for (int i = 0; i < kMenuItems; ++i)
    if (kMenu[i].item != i) return false;
  return true;
}(), "the rows are in item order");

// Whether a row can be chosen now, judged from the active window: Save needs a window in use that
// is not untitled, Close and Save As need only a window in use, and the window list needs any
// window in use.
bool itemEnabled(int item) {
  const EditorWindow& w = activeWindow();
  switch (kMenu[item].needs) {
    case Needs::Window: return w.inUse;
    case Needs::SavedWindow: return w.inUse && !w.untitled;
    // Reads the count cached by countWindowsInUse, which runMenuChoice refreshes after every
    // choice.
    case Needs::AnyWindowInUse: return gEditor.windowsInUse > 0;
    case Needs::Nothing: break;
  }
  return true;
}

// Clears the band from one pixel above hintY to sixteen below it first, so a shorter hint leaves
// no old text behind; with gInput.swapKeys set, the OK and Cancel labels trade places.
void drawPopupHint() {
  const Settings& s = gSettings;
  fillBackgroundRect(s.GUI_Col_1_ABGR, 0, gLayout.hintY - 1, gLayout.width, gLayout.hintY + 16);
  char hint[160];
  std::snprintf(hint, sizeof hint, gInput.swapKeys ? "\xFF" "1:%s \xFF" "0:%s \xFF" "3:%s"
                                                   : "\xFF" "0:%s \xFF" "1:%s \xFF" "3:%s",
                messageText(kMsgOk), messageText(kMsgCancel), messageText(kMsgBack));
  drawText(hint, 16, gLayout.hintY, s.GUI_Col_3_ABGR, 1, 0);
}

// Next enabled item from `from` in direction `step`, wrapping; `from` when
// none other is enabled.
int nextEnabled(int from, int step) {
  for (int i = 1; i <= kMenuItems; ++i) {
    // Wraps in both directions: with the seven rows, from row 0 with step -1, (-1 % 7 + 7) % 7
    // gives 6, the last row.
    const int item = ((from + step * i) % kMenuItems + kMenuItems) % kMenuItems;
    if (itemEnabled(item)) return item;
  }
  return from;
}

}  // namespace

// Items out of range are reported as disabled instead of indexing past kMenu.
bool editorMenuItemEnabled(int item) { return item >= 0 && item < kMenuItems && itemEnabled(item); }

namespace {

enum class PopupKey { None, Up, Down, Back, Choose };

// Presents the frame and reads one key of a popup: Up, Down, Triangle or
// Cancel to go back, OK to choose.
PopupKey readPopupKey() {
  // The frame is presented before each read, so whatever was drawn since the last key is on screen
  // while waiting.
  presentFrame();
  awaitPadState(0, 0);
  if (!pollInput()) return PopupKey::None;
  const uint32_t p = gInput.newPresses;
  // Only one key counts per read, tested in this order; Triangle and the cancel button both mean
  // Back.
  if (p & kPadUp) return PopupKey::Up;
  if (p & kPadDown) return PopupKey::Down;
  if (p & (kPadTriangle | cancelButton())) return PopupKey::Back;
  if (p & confirmButton()) return PopupKey::Choose;
  return PopupKey::None;
}

}  // namespace

int editorMenu() {
  const Settings& s = gSettings;
  size_t longest = 0;
  for (const MenuRow& row : kMenu) longest = std::max(longest, std::strlen(messageText(row.text)));
  // The popup is as wide as the longest label plus one character, at 8 pixels each, and ends 35
  // pixels from the right edge; the 24 extra pixels on its left hold the cursor glyph.
  const int right = gLayout.width - 35, left = right - 8 * (int)(longest + 1);
  // Searching forward from the last row begins at row 0, so the first enabled row starts selected.
  int selected = nextEnabled(kMenuItems - 1, 1);
  bool redraw = true;
  for (;;) {
    if (redraw) {
      fillPopupRect(s.GUI_Col_1_ABGR, left - 24, 64, right, 192);
      outlineRect(left - 24, 64, right, 192, s.GUI_Col_2_ABGR);
      for (int i = 0; i < kMenuItems; ++i)
        drawText(messageText(kMenu[i].text), left - 8, 72 + 16 * i,
                 itemEnabled(i) ? s.GUI_Col_4_ABGR : s.GUI_Col_2_ABGR, 1, 0);
      drawGlyph(kGlyphCursor, left - 16, 72 + 16 * selected, s.GUI_Col_4_ABGR);
      drawPopupHint();
      redraw = false;
    }
    switch (readPopupKey()) {
      case PopupKey::Up: selected = nextEnabled(selected, -1); redraw = true; break;
      case PopupKey::Down: selected = nextEnabled(selected, 1); redraw = true; break;
      case PopupKey::Back: return -1;
      // Answers -1 rather than the item of a disabled row.
      case PopupKey::Choose: return itemEnabled(selected) ? selected : -1;
      case PopupKey::None: break;
    }
  }
}

int windowList() {
  const Settings& s = gSettings;
  const int left = gLayout.width - 350, right = gLayout.width - 35;
  // Starts on the active window; Up and Down wrap over all ten windows, free ones included, and
  // Choose returns whichever row is selected.
  int selected = gEditor.activeWindow;
  bool redraw = true;
  for (;;) {
    if (redraw) {
      fillPopupRect(s.GUI_Col_1_ABGR, left, 200, right, 379);
      outlineRect(left, 200, right, 379, s.GUI_Col_2_ABGR);
      for (int i = 0; i < kEditorWindows; ++i) {
        const EditorWindow& w = gEditor.windows[i];
        // Free and untitled windows show a message instead of a path.
        const char* row = !w.inUse      ? messageText(kMsgFreeWindow)
                          : w.untitled ? messageText(kMsgWindowNotYetSaved)
                                       : w.path;
        drawText(row, left + 16, 208 + 16 * i, i == selected ? s.GUI_Col_3_ABGR : s.GUI_Col_4_ABGR, 1,
                 right - left - 24);
      }
      drawGlyph(kGlyphCursor, left + 8, 208 + 16 * selected, s.GUI_Col_4_ABGR);
      drawPopupHint();
      redraw = false;
    }
    switch (readPopupKey()) {
      case PopupKey::Up: selected = (selected + kEditorWindows - 1) % kEditorWindows; redraw = true; break;
      case PopupKey::Down: selected = (selected + 1) % kEditorWindows; redraw = true; break;
      case PopupKey::Back: return -1;
      case PopupKey::Choose: return selected;
      case PopupKey::None: break;
    }
  }
}
