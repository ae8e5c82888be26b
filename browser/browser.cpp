// The file browser screen: one modal loop per call, shared by free browsing
// (mode 0, with the file menu and launching) and every screen that lets the
// user pick a file or folder.
#include "browser/browser.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "browser/browse_call.h"
#include "browser/browse_modes.h"
#include "browser/browser_state.h"
#include "browser/device_path.h"
#include "browser/file_ops.h"
#include "browser/kanji_font.h"
#include "browser/listing.h"
#include "browser/paste.h"
#include "browser/paste_room.h"  // folderFreeSpace
#include "browser/popups.h"
#include "launcher/launch.h"
#include "platform/cdvd.h"
#include "platform/filexio.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/dialogs.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

// Indexed by browse mode. The filter is the extension the listing starts with, and the title
// labels the filter on the hint line. Mode 8 has an empty title and filter.
const BrowseMode kBrowseModes[kBrowseModeCount] = {
    {"*", "*"},     {"ELF", "elf"}, {"IRX", "irx"}, {"JPG", "jpg"}, {"IRX", "irx"},
    {"KBD", "kbd"}, {"CNF", "cnf"}, {"*", "*"},     {"", ""},       {"JPG", "jpg"},
    {"IRX", "irx"}, {"LNG", "lng"}, {"FNT", "fnt"},
};

namespace {

// Tells whether the confirm and cancel buttons are swapped; hintLine orders the button hints by
// it.
bool swapped() { return gInput.swapKeys != 0; }

// Clearing showPath stops drawBrowser from replacing the message with the path. Since browseFiles
// sets showPath again on every key press before handling the key, the message lasts until the next
// press.
void setMessage(BrowseCall& b, const char* format, const char* a, const char* c = "") {
  std::snprintf(b.message, sizeof b.message, format, a, c);
  b.showPath = false;
}

// Marks index positions in entries, so each new listing from doRefresh clears them.
void clearMarks() {
  std::memset(gBrowser.marks, 0, sizeof gBrowser.marks);
  gBrowser.markCount = 0;
}

// Keeps markCount equal to the number of set slots; toggling the same index twice undoes the first
// toggle.
void toggleMark(int index) {
  gBrowser.marks[index] ^= 1;
  gBrowser.markCount += gBrowser.marks[index] ? 1 : -1;
}

// Nothing can be marked at the device list (empty path) or at "hdd0:/".
bool markable(const char* path) { return path[0] != 0 && std::strcmp(path, "hdd0:/") != 0; }

void computeFreeSpace(const char* path) {
  // If the figure cannot be read, freeSpaceKnown keeps its earlier value.
  if (folderFreeSpace(path, gBrowser.freeSpace)) gBrowser.freeSpaceKnown = true;
}

void doRefresh(BrowseCall& b) {
  // Every refresh puts the cursor back on the first row unless reselect finds a named entry.
  b.count = setFileList(b.path, b.filter, b.entries.data(), b.mode);
  if (b.mode == 0) computeFreeSpace(b.path);
  b.cursor = b.topRow = 0;
  if (b.reselect) {
    b.reselect = false;
    for (int i = 0; i < b.count; ++i)
      if (std::strcmp(b.entries[(size_t)i].name, b.reselectName) == 0) {
        b.cursor = i;
        // The found entry is placed about three rows below the top of the view. For i = 10, topRow
        // is 7 and the cursor sits on the fourth visible row. A negative topRow is corrected by
        // clampCursor before drawing.
        b.topRow = i - 3;
        break;
      }
  }
  clearMarks();
  // goUp is cleared here, not in goUp(). Without this, the loop would keep climbing one folder per
  // frame.
  b.refresh = b.goUp = false;
}

void goUp(BrowseCall& b) {
  // Dropping the trailing slash lets strrchr find the parent's slash. "mc0:/SAVES/GAME/" becomes
  // path "mc0:/SAVES/" with reselectName "GAME".
  size_t n = std::strlen(b.path);
  if (n > 0 && b.path[n - 1] == '/') b.path[--n] = 0;
  if (char* slash = std::strrchr(b.path, '/')) {
    std::snprintf(b.reselectName, sizeof b.reselectName, "%s", slash + 1);
    slash[1] = 0;
  } else {
    // Without a slash the path is a device root: "mc0:/" becomes "mc0:", which turns into
    // reselectName "mc0:" and an empty path, the device list.
    std::snprintf(b.reselectName, sizeof b.reselectName, "%s", b.path);
    b.path[0] = 0;
  }
  b.refresh = b.reselect = true;
}

// A PathPad text as a folder path: a folder always ends in "/".
void jumpTo(BrowseCall& b, const char* text) {
  std::snprintf(b.path, sizeof b.path, "%s", text);
  const size_t n = std::strlen(b.path);
  // The slash is added only when it fits, so "mass:/DIR" becomes "mass:/DIR/" but a text of
  // kMaxPath characters stays as it is.
  if (n > 0 && b.path[n - 1] != '/' && n < (size_t)kMaxPath) std::strcat(b.path, "/");
  b.refresh = true;
  // The old figure belonged to the folder being left.
  gBrowser.freeSpaceKnown = false;
}

// Answers true when the browser leaves with a choice in outPath.
bool confirmEntry(BrowseCall& b, char* outPath) {
  // An empty listing has nothing under the cursor to confirm.
  if (b.count == 0) return false;
  const FileEntry& e = b.entries[(size_t)b.cursor];
  if (isFolder(e)) {
    if (std::strcmp(e.name, "..") == 0) {
      // Only a flag is set here; the loop calls goUp after the key is handled.
      b.goUp = true;
    } else if (b.path[0] == 0 && std::strcmp(e.name, messageText(kMsgMisc)) == 0) {
      std::snprintf(b.path, sizeof b.path, "%s", gSettings.Misc);
      b.refresh = true;
    } else {
      char next[kMaxPath + 1];
      // A folder whose path would not fit is not entered.
      if (joinPath(next, b.path, e.name, true) < 0) return false;
      // The copy includes the terminator.
      std::memcpy(b.path, next, std::strlen(next) + 1);
      b.refresh = true;
    }
    // Entering a folder never ends the call.
    return false;
  }
  char chosen[kMaxPath + 1];
  if (joinPath(chosen, b.path, e.name) < 0) return false;
  // In free browsing and ELF mode, only files that pass isElfFile can be chosen; any other file
  // leaves a message and keeps the browser open.
  if ((b.mode == 0 || b.mode == 1) && isElfFile(chosen) < 0) {
    setMessage(b, "%s.", messageText(kMsgThisFileIsntAnElf));
    return false;
  }
  // The next browseFiles call may start in this folder.
  std::snprintf(gRememberedFolder, sizeof gRememberedFolder, "%s", b.path);
  std::snprintf(outPath, kMaxPath + 1, "%s", chosen);
  return true;
}

void copyToClipboard(BrowseCall& b, bool cut) {
  // Entries are stored by value with their folder: the marked ones, or the cursor's entry when
  // none are marked. cutFlag picks the colour of the clipboard sign that drawBrowser draws.
  std::snprintf(gBrowser.clipboardFolder, sizeof gBrowser.clipboardFolder, "%s", b.path);
  gBrowser.clipboardCount = 0;
  if (gBrowser.markCount > 0) {
    for (int i = 0; i < b.count; ++i)
      if (gBrowser.marks[i]) gBrowser.clipboard[gBrowser.clipboardCount++] = b.entries[(size_t)i];
  } else {
    gBrowser.clipboard[gBrowser.clipboardCount++] = b.entries[(size_t)b.cursor];
  }
  gBrowser.cutFlag = cut;
  setMessage(b, "%s", messageText(kMsgCopiedToTheClipboard));
}

void entryLabel(char* out, size_t size, const FileEntry& e) {
  std::snprintf(out, size, "%s%s", e.name, isFolder(e) ? "/" : "");
}

void deleteChosen(BrowseCall& b) {
  const FileEntry& at = b.entries[(size_t)b.cursor];
  char question[512];
  if (gBrowser.markCount > 0) {
    std::snprintf(question, sizeof question, "%s", messageText(kMsgMarkFilesDelete));
  } else {
    char label[300];
    entryLabel(label, sizeof label, at);
    // %.300s bounds the label so that the translated word and " ?" still fit in the question.
    std::snprintf(question, sizeof question, "%.300s\n%s ?", label, messageText(kMsgDelete));
  }
  // Only an answer of 1 from the dialog goes ahead with the delete.
  if (confirmDialog(question) != 1) return;
  int firstMarked = -1, failed = 0;
  // Deleting stops at the first failure, so the chosen entries after it are not tried.
  for (int i = 0; i < b.count && !failed; ++i) {
    const bool chosen = gBrowser.markCount > 0 ? gBrowser.marks[i] != 0 : i == b.cursor;
    if (!chosen) continue;
    if (firstMarked < 0) firstMarked = i;
    const FileEntry& e = b.entries[(size_t)i];
    char label[300], status[400];
    entryLabel(label, sizeof label, e);
    std::snprintf(status, sizeof status, "%s %s", label, messageText(kMsgDeleting));
    showStatusMessage(status);
    if (deleteEntry(b.path, e) < 0) failed = 1;
  }
  if (failed) {
    // After a failure, the cursor returns to the entry it was on.
    std::snprintf(b.reselectName, sizeof b.reselectName, "%s", at.name);
    setMessage(b, "%s", messageText(kMsgDeleteFailed));
  } else {
    // After success, the cursor moves to the entry just before the first one deleted. With marks
    // on rows 4 and 6, it lands on the entry that was row 3.
    const int before = (firstMarked > 0 ? firstMarked : b.cursor) - 1;
    std::snprintf(b.reselectName, sizeof b.reselectName, "%s", before >= 0 ? b.entries[(size_t)before].name : "");
  }
  b.refresh = b.reselect = true;
}

void renameChosen(BrowseCall& b) {
  FileEntry& e = b.entries[(size_t)b.cursor];
  char name[sizeof e.name];
  std::snprintf(name, sizeof name, "%s", e.name);
  // The name is edited in a copy, so a cancel (-1) or an empty text (0) leaves the entry
  // untouched.
  if (editName(name, kNameEditLength) <= 0) return;
  if (renameEntry(b.path, e, name) >= 0) {
    // The cursor stays on the entry under its new name.
    std::snprintf(b.reselectName, sizeof b.reselectName, "%s", name);
    b.refresh = b.reselect = true;
  } else {
    setMessage(b, "%s", messageText(kMsgRenameFailed));
  }
}

void newFolder(BrowseCall& b) {
  char name[sizeof FileEntry{}.name] = "";
  if (editName(name, kNameEditLength) <= 0) return;
  const int r = makeDirectory(b.path, name);
  // An existing name gets its own message, separate from other failures.
  if (r == kErrExists) {
    setMessage(b, "%s", messageText(kMsgDirectoryAlreadyExists));
  } else if (r < 0) {
    setMessage(b, "%s", messageText(kMsgNewDirFailed));
  } else {
    setMessage(b, "%s: %s", messageText(kMsgCreatedFolder), name);
    std::snprintf(b.reselectName, sizeof b.reselectName, "%s", name);
    b.reselect = b.refresh = true;
  }
}

void runMenu(BrowseCall& b) {
  const int item = showFileMenu(b.path, b.entries[(size_t)b.cursor]);
  switch (item) {
    case kMenuCopy: copyToClipboard(b, false); break;
    case kMenuCut: copyToClipboard(b, true); break;
    case kMenuPaste:
    case kMenuPasteRename:
    case kMenuMcPaste:
    case kMenuPsuPaste: {
      // onCard chooses between the onto-card and off-card variants of the card and PSU pastes.
      const bool onCard = startsWith(b.path, "mc");
      const int mode = item == kMenuPaste         ? kPastePlain
                       : item == kMenuPasteRename ? kPasteRename
                       : item == kMenuMcPaste     ? (onCard ? kPasteMcOntoCard : kPasteMcOffCard)
                                                  : (onCard ? kPastePsuOntoCard : kPastePsuOffCard);
      const int pasted = pasteClipboard(b.message, sizeof b.message, b.path, mode);
      // A paste the user cancelled says nothing more than the path.
      if (pasted < 0 && b.message[0]) b.showPath = false;
      // Any paste may change the space left in this folder.
      gBrowser.freeSpaceKnown = false;
      b.refresh = true;
      break;
    }
    case kMenuDelete: deleteChosen(b); break;
    case kMenuRename: renameChosen(b); break;
    case kMenuNewDir: newFolder(b); break;
    case kMenuGetSize:
      // The size report replaces the path line until the next key press.
      showEntrySize(b.message, sizeof b.message, b.path, b.entries.data(), b.count, b.cursor);
      b.showPath = false;
      break;
    default: break;
  }
}

void hintLine(const BrowseCall& b, char* hint, size_t size) {
  // Free browsing lists every key it handles; the picking modes list confirm, cancel, up, the
  // filter and PathPad.
  if (b.mode == 0) {
    std::snprintf(hint, size,
                  swapped() ? "\xFF" "1:%s \xFF" "3:%s \xFF" "0:%s \xFF" "2:%s L1/L2:%s R1:%s R2:%s %s:%s"
                            : "\xFF" "0:%s \xFF" "3:%s \xFF" "1:%s \xFF" "2:%s L1/L2:%s R1:%s R2:%s %s:%s",
                  messageText(kMsgOk), messageText(kMsgUp), messageText(kMsgMark), messageText(kMsgRevMark),
                  messageText(gBrowser.titlesShown ? kMsgTitleOFF : kMsgTitleON), messageText(kMsgMenu), messageText(kMsgPathPad), messageText(kMsgSel),
                  messageText(kMsgExit));
    return;
  }
  const bool all = std::strcmp(b.filter, "*") == 0;
  int n = std::snprintf(hint, size, swapped() ? "\xFF" "1:%s \xFF" "0:%s \xFF" "3:%s \xFF" "2:" : "\xFF" "0:%s \xFF" "1:%s \xFF" "3:%s \xFF" "2:",
                        messageText(kMsgOk), messageText(kMsgCancel), messageText(kMsgUp));
  // The hint shows what Square switches to. In mode 1 with filter "elf" it reads "ELF->*"; with
  // filter "*" it reads "*->ELF".
  n += std::snprintf(hint + n, size - (size_t)n, "%s%s%s", all ? "*->" : "", kBrowseModes[b.mode].title,
                     all ? "" : "->*");
  // Only folder mode adds Start, which browseFiles takes as choosing the current folder.
  if (b.mode == 8)
    std::snprintf(hint + n, size - (size_t)n, " R2:%s Start:%s", messageText(kMsgPathPad), messageText(kMsgChoose));
  else
    std::snprintf(hint + n, size - (size_t)n, " R2:%s", messageText(kMsgPathPad));
}

// Rows are 18 pixels high only when titles are shown and the kanji font is loaded; browseFiles
// recomputes rows from this every frame.
int rowHeight() { return gBrowser.titlesShown && kanjiFontLoaded() ? 18 : 16; }

void clampCursor(BrowseCall& b) {
  // The order matters. topRow is first bounded to the list, the cursor to 0..count-1, and then
  // topRow follows the cursor. With count 5 and 10 rows, topRow goes to -5 and then to 0. An empty
  // list ends with cursor 0.
  if (b.topRow > b.count - b.rows) b.topRow = b.count - b.rows;
  if (b.topRow < 0) b.topRow = 0;
  if (b.cursor > b.count - 1) b.cursor = b.count - 1;
  if (b.cursor < 0) b.cursor = 0;
  if (b.cursor >= b.topRow + b.rows) b.topRow = b.cursor - b.rows + 1;
  if (b.cursor < b.topRow) b.topRow = b.cursor;
}

void drawFreeSpace() {
  char text[64];
  formatFreeSpace(text, sizeof text, gBrowser.freeSpace);
  // The figure is right-aligned at 8 pixels per character, and its background reaches 8 pixels
  // further left than the text.
  const int len = (int)std::strlen(text), w = gLayout.width;
  fillBackgroundRect(gSettings.GUI_Col_1_ABGR, w - 8 * len - 24, gLayout.messageY - 1, w - 16, gLayout.messageY + 16);
  drawText(text, w - 8 * len - 16, gLayout.messageY, gSettings.GUI_Col_3_ABGR, 1, 0);
}

}  // namespace

void formatFreeSpace(char* out, size_t size, int64_t v) {
  // For example, 1536 bytes gives "[1.5KB ...]", while exactly 1048576 bytes gives "[1.0MB ...]".
  if (v > 1048575) std::snprintf(out, size, "[%.1fMB %s]", (double)v / 1024 / 1024, messageText(kMsgFree));
  else if (v >= 1024) std::snprintf(out, size, "[%.1fKB %s]", (double)v / 1024, messageText(kMsgFree));
  else std::snprintf(out, size, "[%lldB %s]", (long long)v, messageText(kMsgFree));
}

void drawBrowser(BrowseCall& b) {
  clearScreen(gSettings.GUI_Col_1_ABGR);
  const int height = rowHeight();
  const int x = gLayout.listLeftX;
  // With 18-pixel rows, the list is raised by 2 pixels.
  int y = gLayout.listTopY - (height == 18 ? 2 : 0);
  for (int i = 0; i < b.rows && b.topRow + i < b.count; ++i, y += height) {
    const int index = b.topRow + i;
    const FileEntry& e = b.entries[(size_t)index];
    const uint64_t colour = index == b.cursor ? gSettings.GUI_Col_3_ABGR : gSettings.GUI_Col_4_ABGR;
    // Only a ".." on the first row is drawn as plain "..", never as a title.
    const bool dotdot = index == 0 && std::strcmp(e.name, "..") == 0;
    // A game title is drawn with the SJIS text routine instead of the name, when titles are on and
    // the entry has a title.
    const bool titled = !dotdot && gBrowser.titlesShown && e.title[0];
    char text[sizeof e.name + sizeof e.title + 2];
    std::snprintf(text, sizeof text, "%s%s", dotdot ? ".." : titled ? e.title : e.name, isFolder(e) ? "/" : "");
    if (titled) drawSjisText(text, x + 4, y, colour, 1);
    else drawText(text, x + 4, y, colour, 1, 0);
    if (gBrowser.marks[index]) drawText("*", x - 6, y, gSettings.GUI_Col_4_ABGR, 1, 0);
  }
  const int w = gLayout.width;
  // The scrollbar appears only when the list is longer than the view.
  if (b.count > b.rows) {
    outlineRect(w - 40, gLayout.frameTopY, w - 16, gLayout.frameBottomY, gSettings.GUI_Col_2_ABGR);
    const double h = gLayout.listBottomY - gLayout.listTopY;
    // The thumb covers topRow..topRow+rows as a share of the list. With h 320, count 40, 20 rows
    // and topRow 10, it runs from 82 to 246 pixels below listTopY - 4.
    const int y1 = gLayout.listTopY - 4 + (int)((h + 8) * b.topRow / b.count);
    const int y2 = gLayout.listTopY - 4 + (int)((h + 8) * (b.topRow + b.rows) / b.count);
    fillSolidRect(gSettings.GUI_Col_2_ABGR, w - 34, y1, w - 22, y2);
  }
  // The clipboard sign is drawn only while the clipboard holds entries.
  if (gBrowser.clipboardCount > 0) {
    fillSolidRect(0, w - 32, gLayout.frameTopY + 2, w - 18, gLayout.frameTopY + 16);
    fillSolidRect(gBrowser.cutFlag ? 0xC0 : 0xC000, w - 28, gLayout.frameTopY + 6, w - 22, gLayout.frameTopY + 12);
  }
  // The path line is rebuilt on each draw unless a message is waiting.
  if (b.showPath) std::snprintf(b.message, sizeof b.message, "%s: %s", messageText(kMsgPath), b.path);
  char hint[512];
  hintLine(b, hint, sizeof hint);
  drawScreenHeader(b.message, hint);
  if (gBrowser.freeSpaceKnown) drawFreeSpace();
}

namespace {

// Keys of free browsing; answers true when the browser is left.
bool freeBrowsingKeys(BrowseCall& b, uint32_t p) {
  if (p & kPadR1) {
    runMenu(b);
  } else if (p & cancelButton()) {
    // The cancel button marks the row and moves down. Row 0 is never marked, here or by Square.
    if (b.cursor != 0 && markable(b.path) && b.count > 0) toggleMark(b.cursor);
    ++b.cursor;
  } else if (p & kPadSquare) {
    if (markable(b.path))
      for (int i = 1; i < b.count; ++i) toggleMark(i);
  } else if (p & (kPadL1 | kPadL2)) {
    gBrowser.titlesShown = !gBrowser.titlesShown;
    // L1 and L2 both switch titles on or off, but only L1 sorts by title.
    gBrowser.sortByTitle = (p & kPadL1) != 0;
    // fontFailed limits font loading to one try per call.
    if (!kanjiFontLoaded() && !b.fontFailed && loadKanjiFont() < 0) b.fontFailed = true;
    b.refresh = true;
  } else if (p & kPadSelect) {
    return true;
  }
  return false;
}

}  // namespace

int browseFiles(char* outPath, int mode) {
  if (mode < 0 || mode >= kBrowseModeCount) return -1;
  // The per-call state lives on the heap and is freed on every return.
  auto call = std::make_unique<BrowseCall>();
  BrowseCall& b = *call;
  b.mode = mode;
  // Marks, clipboard, titles and free space start fresh on each call.
  resetBrowserState();
  // Mount slots are released both on entry and on leaving.
  releaseAllMountSlots();
  std::snprintf(b.filter, sizeof b.filter, "%s", kBrowseModes[mode].filter);
  b.rows = (gLayout.listBottomY - gLayout.listTopY) / 16;
  // Modes 2, 4 and 10 start at the device list.
  if (mode != 2 && mode != 4 && mode != 10) {
    const bool misc = gSettings.Misc[0] && startsWith(gRememberedFolder, gSettings.Misc);
    // Other modes start in the remembered folder. The exception is modes other than 0 and 1 when
    // that folder lies under the Misc folder.
    if (!(mode != 0 && mode != 1 && misc)) std::snprintf(b.path, sizeof b.path, "%s", gRememberedFolder);
  }
  int result = 0;
  for (;;) {
    awaitPadState(0, 0);
    // Only new presses count, and a frame without a press gives 0.
    const uint32_t p = pollInput() ? gInput.newPresses : 0;
    // Any press asks for a redraw and brings back the path line.
    if (p) b.redraw = b.showPath = true;
    bool leave = false;
    // The first matching key in this chain wins, so only one key is handled per frame.
    if (p & kPadUp) --b.cursor;
    else if (p & kPadDown) ++b.cursor;
    else if (p & kPadLeft) b.cursor -= b.rows / 2;
    else if (p & kPadRight) b.cursor += b.rows / 2;
    else if (p & kPadTriangle) b.goUp = true;
    else if (p & confirmButton()) {
      if (confirmEntry(b, outPath)) {
        result = 1;
        leave = true;
      }
    } else if (p & kPadR2) {
      char text[kMaxPath + 1];
      if (choosePathPad(b.path, text)) jumpTo(b, text);
    } else if (b.mode == 0) {
      // In mode 0, every key not handled above goes to freeBrowsingKeys, so free browsing is left
      // only with Select.
      leave = freeBrowsingKeys(b, p);
    } else if (b.mode == 8 && (p & kPadStart)) {
      // Start returns the current folder itself as the choice.
      std::snprintf(outPath, kMaxPath + 1, "%s", b.path);
      result = 1;
      leave = true;
    } else if (p & kPadSquare) {
      // Square switches the filter between the mode's extension and "*".
      std::snprintf(b.filter, sizeof b.filter, "%s",
                    std::strcmp(b.filter, "*") == 0 ? kBrowseModes[mode].filter : "*");
      b.refresh = true;
    } else if (p & cancelButton()) {
      leave = true;
    }
    if (leave) break;
    // goUp runs before doRefresh, so the listing is read for the parent folder.
    if (b.goUp) goUp(b);
    if (b.refresh) doRefresh(b);
    // The disc is stopped whenever the path is outside cdfs and Init_CDVD_Check is set.
    if (!startsWith(b.path, "cdfs") && gSettings.Init_CDVD_Check) cdStop();
    b.rows = (gLayout.listBottomY - gLayout.listTopY) / rowHeight();
    clampCursor(b);
    // Each change is drawn on two frames in a row: the frame that asked for it and the one after.
    if (b.redraw || b.redrawPrevious) drawBrowser(b);
    presentFrame();
    b.redrawPrevious = b.redraw;
    b.redraw = false;
  }
  releaseAllMountSlots();
  return result;
}
