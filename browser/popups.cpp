/*
 * Runs the browser's two popups, the file menu and the PathPad. fileMenuEnabled decides which menu
 * items apply from the path, the marks, the clipboard, the host settings and the card type.
 * showFileMenu then draws the menu and moves its cursor with nextEnabledItem, so disabled items
 * are skipped. choosePathPad shows ten gPathPad entries per page and moves with movePathPad;
 * unless PathPad_Lock is set it also clears or stores entries. Both loops present a frame on every
 * pass but redraw only after a new press.
 */
#include "browser/popups.h"

#include <cstdio>
#include <cstring>

#include "browser/browser_state.h"
#include "browser/device_path.h"
#include "browser/file_ops.h"
#include "browser/host_paths.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {
// Indexed in FileMenuItem order: entry i is the message shown on row i.
constexpr int kMenuMessages[kMenuItemCount] = {kMsgCopy, kMsgCut, kMsgPaste, kMsgMcPaste, kMsgPsuPaste, kMsgDelete, kMsgRename, kMsgNewDir, kMsgGetSize};

void disable(MenuEnabled& e, std::initializer_list<int> items) {
  for (int i : items) e[(size_t)i] = false;
}

void drawHint(const char* hint) {
  fillBackgroundRect(gSettings.GUI_Col_1_ABGR, 0, gLayout.hintY - 1, gLayout.width, gLayout.hintY + 16);
  drawText(hint, 16, gLayout.hintY, gSettings.GUI_Col_3_ABGR, 1, 0);
}

void drawFileMenu(const MenuEnabled& enabled, int cursor) {
  int longest = 0;
  // The box is as wide as the longest label: 8 pixels per character plus one, plus 24. A
  // 10-character label puts left at right - 112.
  for (int id : kMenuMessages) longest = std::max(longest, (int)std::strlen(messageText(id)));
  const int right = gLayout.width - 35, left = right - 8 * (longest + 1) - 24;
  fillPopupRect(gSettings.GUI_Col_1_ABGR, left, 64, right, 224);
  outlineRect(left, 64, right, 224, gSettings.GUI_Col_2_ABGR);
  for (int i = 0; i < kMenuItemCount; ++i)
    drawText(messageText(kMenuMessages[i]), left + 16, 72 + 16 * i,
             enabled[(size_t)i] ? gSettings.GUI_Col_4_ABGR : gSettings.GUI_Col_2_ABGR, 1, 0);
  // The cursor is kMenuItemCount when no item is enabled, and then no cursor glyph is drawn.
  if (cursor < kMenuItemCount) drawGlyph(kGlyphCursor, left + 8, 72 + 16 * cursor, gSettings.GUI_Col_4_ABGR);
  char hint[256];
  // The order of the two button marks follows gInput.swapKeys.
  int n = std::snprintf(hint, sizeof hint, gInput.swapKeys ? "\xFF" "1:%s \xFF" "0:%s" : "\xFF" "0:%s \xFF" "1:%s",
                        messageText(kMsgOk), messageText(kMsgCancel));
  // The SQUARE hint shows only while the cursor is on Paste, which is the only place showFileMenu
  // answers kMenuPasteRename.
  if (cursor == kMenuPaste) n += std::snprintf(hint + n, sizeof hint - (size_t)n, " \xFF" "2:%s", messageText(kMsgPastePlusRename));
  std::snprintf(hint + n, sizeof hint - (size_t)n, " \xFF" "3:%s", messageText(kMsgBack));
  drawHint(hint);
}
}  // namespace

MenuEnabled fileMenuEnabled(const char* path, const FileEntry& entry, int cardType) {
  MenuEnabled e;
  e.fill(true);
  // These are the items that write into the folder.
  const std::initializer_list<int> writes = {kMenuCut,    kMenuPaste,  kMenuMcPaste, kMenuPsuPaste,
                                             kMenuDelete, kMenuRename, kMenuNewDir};
  if (startsWith(path, "host")) {
    // On host, writes are barred when host writing is off, and also at the host:/ root when
    // gHostListPresent is set.
    if (gSettings.NET_HOSTwrite == 0) disable(e, writes);
    else if (gHostListPresent && std::strcmp(path, "host:/") == 0) disable(e, writes);
  }
  // An empty path or hdd0:/ disables every item, Copy included; the disables after this can never
  // turn one back on.
  if (path[0] == 0 || std::strcmp(path, "hdd0:/") == 0) e.fill(false);
  if (startsWith(path, "cdfs")) disable(e, {kMenuCut, kMenuPaste, kMenuDelete, kMenuRename, kMenuNewDir});
  if (startsWith(path, "mass")) disable(e, {kMenuRename});
  if (startsWith(path, "mc") && cardType == 2) disable(e, {kMenuRename});
  if (gBrowser.markCount > 0) disable(e, {kMenuRename});
  else if (std::strcmp(entry.name, "..") == 0)
    disable(e, {kMenuCopy, kMenuCut, kMenuDelete, kMenuRename, kMenuGetSize});
  if (gBrowser.clipboardCount == 0) {
    disable(e, {kMenuPaste, kMenuMcPaste, kMenuPsuPaste});
  } else if (startsWith(path, "mc") == startsWith(gBrowser.clipboardFolder, "mc")) {
    disable(e, {kMenuMcPaste, kMenuPsuPaste});
  }
  return e;
}

int nextEnabledItem(const MenuEnabled& enabled, int cursor, int step) {
  for (int k = 1; k <= kMenuItemCount; ++k) {
    // The second modulo keeps the index non-negative when stepping -1: from cursor 0, k=1 gives
    // (-1 % 9 + 9) % 9 = 8. At k = kMenuItemCount the index is the cursor itself.
    const int i = ((cursor + step * k) % kMenuItemCount + kMenuItemCount) % kMenuItemCount;
    if (enabled[(size_t)i]) return i;
  }
  return kMenuItemCount;
}

int showFileMenu(const char* path, const FileEntry& entry) {
  const MenuEnabled enabled = fileMenuEnabled(path, entry, startsWith(path, "mc") ? cardTypeOf(path) : 0);
  // The menu opens on the first enabled item.
  int cursor = enabled[0] ? 0 : nextEnabledItem(enabled, 0, 1);
  bool redraw = true;
  for (;;) {
    if (redraw) drawFileMenu(enabled, cursor);
    presentFrame();
    redraw = false;
    awaitPadState(0, 0);
    // A frame with no new press keeps the current drawing.
    if (!pollInput()) continue;
    const uint32_t p = gInput.newPresses;
    if (!p) continue;
    redraw = true;
    // With nothing enabled there is nowhere to move.
    if (p & kPadUp) {
      if (cursor < kMenuItemCount) cursor = nextEnabledItem(enabled, cursor, -1);
    } else if (p & kPadDown) {
      if (cursor < kMenuItemCount) cursor = nextEnabledItem(enabled, cursor, 1);
    } else if (p & confirmButton()) {
      return cursor;
    } else if ((p & kPadSquare) && cursor == kMenuPaste) {
      return kMenuPasteRename;
    } else if (p & (kPadTriangle | cancelButton())) {
      return -1;
    }
  }
}

PathPadCursor movePathPad(PathPadCursor c, unsigned press) {
  // Up and down wrap through rows 0-9; left and right jump five rows and clamp, so row 7 moves
  // right to row 9. L1 and R1 wrap through pages 0-2.
  if (press & kPadUp) c.row = c.row == 0 ? 9 : c.row - 1;
  else if (press & kPadDown) c.row = c.row == 9 ? 0 : c.row + 1;
  else if (press & kPadLeft) c.row = c.row - 5 < 0 ? 0 : c.row - 5;
  else if (press & kPadRight) c.row = c.row + 5 > 9 ? 9 : c.row + 5;
  else if (press & kPadL1) c.page = c.page == 0 ? 2 : c.page - 1;
  else if (press & kPadR1) c.page = c.page == 2 ? 0 : c.page + 1;
  return c;
}

namespace {
void drawPathPad(PathPadCursor c) {
  const int left = (gLayout.width - 560) / 2, top = (gLayout.height - 176) / 2;
  fillPopupRect(gSettings.GUI_Col_1_ABGR, left, top, left + 560, top + 176);
  outlineRect(left, top, left + 560, top + 176, gSettings.GUI_Col_2_ABGR);
  for (int r = 0; r < 10; ++r) {
    // Page 1, row 3 shows entry 13.
    const int index = 10 * c.page + r;
    char line[80];
    // %.64s caps the path so the line fits in line[80].
    std::snprintf(line, sizeof line, "%02d=%.64s", index, gPathPad[index]);
    drawText(line, left + 8, top + 8 + 16 * r, r == c.row ? gSettings.GUI_Col_3_ABGR : gSettings.GUI_Col_4_ABGR, 1,
             0);
  }
  const bool swap = gInput.swapKeys;
  char hint[256];
  int n = std::snprintf(hint, sizeof hint, swap ? "\xFF" "1:%s " : "\xFF" "0:%s ", messageText(kMsgUse));
  if (!gSettings.PathPad_Lock)
    n += std::snprintf(hint + n, sizeof hint - (size_t)n, swap ? "\xFF" "0:%s \xFF" "2:%s " : "\xFF" "1:%s \xFF" "2:%s ",
                       messageText(kMsgClear), messageText(kMsgSet));
  std::snprintf(hint + n, sizeof hint - (size_t)n, "\xFF" "3:%s L1/R1:%s", messageText(kMsgBack), messageText(kMsgPageLeftRight));
  drawHint(hint);
}
}  // namespace

bool choosePathPad(const char* path, char* out) {
  PathPadCursor c;
  bool redraw = true;
  for (;;) {
    if (redraw) drawPathPad(c);
    presentFrame();
    redraw = false;
    awaitPadState(0, 0);
    if (!pollInput()) continue;
    const uint32_t p = gInput.newPresses;
    if (!p) continue;
    redraw = true;
    // text points into the stored gPathPad entry, so clearing it or setting it edits the stored
    // table itself.
    char* text = gPathPad[10 * c.page + c.row];
    if (p & (kPadUp | kPadDown | kPadLeft | kPadRight | kPadL1 | kPadR1)) {
      c = movePathPad(c, p);
    } else if (p & kPadTriangle) {
      return false;
    } else if (p & confirmButton()) {
      // The entry is copied into out, at most kMaxPath characters.
      std::snprintf(out, kMaxPath + 1, "%s", text);
      return true;
    } else if ((p & cancelButton()) && !gSettings.PathPad_Lock) {
      text[0] = 0;
    } else if ((p & kPadSquare) && !gSettings.PathPad_Lock) {
      // Stores the current folder's path in the entry, cut to kSettingsPathLength characters.
      std::snprintf(text, kSettingsPathLength + 1, "%s", path);
    }
  }
}
