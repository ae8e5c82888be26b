// The browser's two popups: the file menu and the PathPad of stored folders.
#pragma once
#include <array>

#include "browser/file_entry.h"

enum FileMenuItem {
  kMenuCopy,
  kMenuCut,
  kMenuPaste,
  kMenuMcPaste,
  kMenuPsuPaste,
  kMenuDelete,
  kMenuRename,
  kMenuNewDir,
  kMenuGetSize,
  kMenuItemCount
};

// Paste chosen with SQUARE: paste under names typed for each entry.
constexpr int kMenuPasteRename = kMenuItemCount + 1;

using MenuEnabled = std::array<bool, kMenuItemCount>;

// Which items make sense in `path` with the cursor on `entry`, from the
// browser's marks and clipboard, the host settings and the card type
// (cardType is only read for card paths).
MenuEnabled fileMenuEnabled(const char* path, const FileEntry& entry, int cardType);
// The next enabled item from `cursor` in `step` (+1/-1) with wrap-around;
// `cursor` itself when no other item is enabled, kMenuItemCount when none is.
int nextEnabledItem(const MenuEnabled& enabled, int cursor, int step);

// The chosen item (kMenuPasteRename for SQUARE on Paste), or -1. With no
// item enabled the confirm button answers
// kMenuItemCount, which the browser ignores.
int showFileMenu(const char* path, const FileEntry& entry);

// PathPad position: page 0-2, row 0-9.
struct PathPadCursor {
  int page = 0;
  int row = 0;
};
// A key press's move (up, down, left, right, L1, R1).
PathPadCursor movePathPad(PathPadCursor c, unsigned press);

// Answers true with the chosen text in `out` (kMaxPath + 1 bytes), false
// when the user backs out.
bool choosePathPad(const char* path, char* out);
