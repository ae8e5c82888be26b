// The file menu's enabling rules and moves, the PathPad's keys, and the name
// keyboard's moves and limits.
#include "browser/browser.h"
#include "browser/name_keyboard.h"
#include "browser/popups.h"
#include "browser_console.h"

namespace {
// Builds the one FileEntry each menu case is asked about, with makeEntry's flag left false.
FileEntry named(const char* name) {
  FileEntry e;
  makeEntry(e, name, false);
  return e;
}

// Joins the names of the enabled items, in index order, with single spaces, so a case expecting ""
// means every item is off. The names array must stay in the menu's index order and hold at least
// kMenuItemCount entries.
std::string enabledItems(const MenuEnabled& e) {
  static const char* names[] = {"Copy", "Cut", "Paste", "mcPaste", "psuPaste", "Delete", "Rename", "NewDir", "Size"};
  std::string s;
  for (int i = 0; i < kMenuItemCount; ++i)
    if (e[(size_t)i]) s += std::string(s.empty() ? "" : " ") + names[i];
  return s;
}

class Popups : public BrowserConsoleTest {};
}  // namespace

TEST_F(Popups, FileMenuEnablingRules) {
  struct Case {
    const char* what;
    const char* path;
    const char* entry;
    int marks;
    const char* clipboard;  // nullptr: empty clipboard
    // Copied into gSettings.NET_HOSTwrite: 0 leaves host:/ with only Copy and Size in the table
    // below.
    int hostWrite;
    // Copied into gHostListPresent: with 1, host:/ itself still offers only Copy and Size, but a
    // folder under it gains Cut, Delete, Rename and NewDir.
    int hostList;
    // Passed straight to fileMenuEnabled: in the rows here, 1 on mc1:/ gives Paste and Rename but
    // neither mcPaste nor psuPaste.
    int cardType;
    const char* enabled;
  } cases[] = {
      {"device list", "", "mc0:", 0, "mc0:/", 1, 0, 2, ""},
      {"partition list", "hdd0:/", "+DATA", 0, "mc0:/", 1, 0, 2, ""},
      {"file on the stick", "mass:/", "A", 0, nullptr, 1, 0, 2, "Copy Cut Delete NewDir Size"},
      {"card to stick", "mass:/", "A", 0, "mc0:/", 1, 0, 2, "Copy Cut Paste mcPaste psuPaste Delete NewDir Size"},
      {"card to card", "mc1:/", "A", 0, "mc0:/", 1, 0, 1, "Copy Cut Paste Delete Rename NewDir Size"},
      {"standard card", "mc1:/", "A", 0, nullptr, 1, 0, 2, "Copy Cut Delete NewDir Size"},
      {"marks", "mc1:/", "A", 2, nullptr, 1, 0, 1, "Copy Cut Delete NewDir Size"},
      {"dot-dot", "hdd0:/+DATA/", "..", 0, "mc0:/", 1, 0, 2, "Paste mcPaste psuPaste NewDir"},
      {"host read-only", "host:/", "A", 0, "mass:/", 0, 0, 2, "Copy Size"},
      {"host list root", "host:/", "A", 0, nullptr, 1, 1, 2, "Copy Size"},
      {"host writable", "host:/DIR/", "A", 0, nullptr, 1, 1, 2, "Copy Cut Delete Rename NewDir Size"},
      {"disc", "cdfs:/", "A", 0, "mc0:/", 1, 0, 2, "Copy mcPaste psuPaste Size"},
  };
  // Each case starts from resetBrowserState, so marks and a clipboard from an earlier row never
  // carry over. The clipboard is filled only when the row names one, always as a single entry.
  for (const Case& c : cases) {
    resetBrowserState();
    gBrowser.markCount = c.marks;
    if (c.clipboard) {
      std::snprintf(gBrowser.clipboardFolder, sizeof gBrowser.clipboardFolder, "%s", c.clipboard);
      gBrowser.clipboardCount = 1;
    }
    gSettings.NET_HOSTwrite = c.hostWrite;
    gHostListPresent = c.hostList;
    EXPECT_EQ(enabledItems(fileMenuEnabled(c.path, named(c.entry), c.cardType)), c.enabled) << c.what;
  }
}

// With nothing enabled, both directions return kMenuItemCount instead of an index. With only Paste
// and NewDir on, each move skips the disabled items and wraps at either end.
TEST(FileMenuMoves, WrapAndStopWhenNothingIsEnabled) {
  MenuEnabled e{};
  EXPECT_EQ(nextEnabledItem(e, 0, 1), kMenuItemCount);
  EXPECT_EQ(nextEnabledItem(e, 0, -1), kMenuItemCount);
  e[kMenuPaste] = e[kMenuNewDir] = true;
  EXPECT_EQ(nextEnabledItem(e, kMenuPaste, 1), kMenuNewDir);
  EXPECT_EQ(nextEnabledItem(e, kMenuNewDir, 1), kMenuPaste);
  EXPECT_EQ(nextEnabledItem(e, kMenuPaste, -1), kMenuNewDir);
}

// Rows run 0 to 9: up and down wrap at the ends, while left and right step five rows and stop at 0
// or 9 (7 left gives 2, 3 left gives 0). L1 from page 0 goes to page 2, and R1 from page 2 back to
// 0, each keeping the row.
TEST(PathPadMoves, RowsAndPages) {
  struct Case {
    int page, row;
    unsigned press;
    int wantPage, wantRow;
  } cases[] = {{0, 0, kPadUp, 0, 9},   {0, 9, kPadDown, 0, 0},  {0, 3, kPadLeft, 0, 0}, {0, 7, kPadLeft, 0, 2},
               {0, 6, kPadRight, 0, 9}, {0, 2, kPadRight, 0, 7}, {0, 4, kPadL1, 2, 4},  {2, 4, kPadR1, 0, 4},
               {1, 4, kPadL1, 0, 4}};
  for (const Case& c : cases) {
    PathPadCursor got = movePathPad({c.page, c.row}, c.press);
    EXPECT_EQ(got.page, c.wantPage);
    EXPECT_EQ(got.row, c.wantRow);
  }
}

// The grid moves 13 cells per row (12 down is 25). Cells 82 and 83 lead down to OK and Cancel,
// which lead back up to 78 and 88. Top-row up, left at cell 0, right from Cancel and down from OK
// all stay put.
TEST(NameKeyboardMoves, GridOkAndCancel) {
  struct Case {
    int cell;
    unsigned dir;
    int want;
  } cases[] = {{12, kPadDown, 25}, {82, kPadDown, kCellOk}, {83, kPadDown, kCellCancel}, {kCellOk, kPadUp, 78},
               {kCellCancel, kPadUp, 88}, {5, kPadUp, 5}, {0, kPadLeft, 0}, {90, kPadRight, kCellOk},
               {kCellOk, kPadRight, kCellCancel}, {kCellCancel, kPadRight, kCellCancel}, {kCellOk, kPadDown, kCellOk}};
  for (const Case& c : cases) EXPECT_EQ(keyboardMove(c.cell, c.dir), c.want) << c.cell;
  EXPECT_EQ(kKeyboardChars[23], 'X');
  EXPECT_EQ(kKeyboardChars[82], '%');
  EXPECT_EQ(kKeyboardChars[90], '\'');
}

// Whether the cap is 36 or 72, the 34th character is refused, so names stop at 33. A buffer
// already at its max (4 for "abcd") refuses too, and one more allowed inserts at the caret:
// "a|bcd" becomes "axbcd".
TEST(NameKeyboardLimits, ThirtyThreeCharactersAtMost) {
  for (int max : {36, 72}) {
    char text[80] = "";
    int caret = 0;
    for (int i = 0; i < 33; ++i) ASSERT_TRUE(insertNameChar(text, max, &caret, 'a'));
    EXPECT_FALSE(insertNameChar(text, max, &caret, 'b'));
    EXPECT_EQ(std::strlen(text), 33u);
  }
  char text[80] = "abcd";
  int caret = 1;
  EXPECT_FALSE(insertNameChar(text, 4, &caret, 'x'));
  EXPECT_TRUE(insertNameChar(text, 5, &caret, 'x'));
  EXPECT_STREQ(text, "axbcd");
}

TEST_F(Popups, EditNameTypesBeforeTheExtension) {
  // Down one row and right ten columns is "X"; START goes to OK.
  answerScreens("wait 1\npress down\npress right 1\npress right\npress right\npress right\npress right\n"
                "press right\npress right\npress right\npress right\npress right\npress circle\npress start\n"
                "press circle");
  char name[40] = "SAVE.BIN";
  // The result is the new name's length. The caret starts just before ".BIN", so the typed X lands
  // there.
  EXPECT_EQ(editName(name, 36), 9);
  EXPECT_STREQ(name, "SAVEX.BIN");
  EXPECT_TRUE(traced("SAVEX.BIN"));
}

TEST_F(Popups, EditNameCancelBackspaceAndEmpty) {
  // Two erases before cancelling turn "AB.C" into ".C", so the caret begins before the extension
  // here too.
  answerScreens("wait 1\npress cross\npress cross\npress triangle");
  char name[40] = "AB.C";
  EXPECT_EQ(editName(name, 36), -1);
  EXPECT_STREQ(name, ".C");  // edited in place even on cancel
  answerScreens("wait 1\npress start\npress circle");
  char empty[40] = "";
  // An empty name accepted with START returns 0, not -1.
  EXPECT_EQ(editName(empty, 36), 0);
  // Swapped keys: cross types, circle erases.
  answerScreens("wait 1\npress cross\npress cross\npress circle\npress start\npress cross");
  gInput.swapKeys = 1;
  char swapped[40] = "";
  EXPECT_EQ(editName(swapped, 36), 1);
  EXPECT_STREQ(swapped, "A");
  gInput.swapKeys = 0;
}

TEST_F(Popups, EditNameFromTheUsbKeyboard) {
  gSettings.USBKBD_USED = 1;
  ASSERT_GE(kbdOpen(), 0);
  answerScreens("wait 1");
  hostKbdPush("ab\x07" "c\x1b*X\n");
  char name[40] = "";
  EXPECT_EQ(editName(name, 36), 3);
  EXPECT_STREQ(name, "aXc");
  answerScreens("wait 1");
  hostKbdPush("zz\x1b\x1b");
  char other[40] = "";
  // Keys pushed before editName are read by it, and this sequence ends the edit as a cancel,
  // returning -1.
  EXPECT_EQ(editName(other, 36), -1);
}

TEST_F(Popups, PathPadStoresJumpsAndLocks) {
  // Down selects slot 1, SQUARE stores the current folder there, and CIRCLE uses it, so both the
  // output and gPathPad[1] hold "mass:/DOCS/".
  answerScreens("wait 1\npress down\npress square\npress circle");
  char out[kMaxPath + 1] = "";
  ASSERT_TRUE(choosePathPad("mass:/DOCS/", out));
  EXPECT_STREQ(out, "mass:/DOCS/");
  EXPECT_STREQ(gPathPad[1], "mass:/DOCS/");
  EXPECT_TRUE(traced("01=mass:/DOCS/"));
  // Locked: the cancel button and SQUARE change nothing.
  gSettings.PathPad_Lock = 1;
  // Cleared so that traced looks only at the locked screens, whose help line loses its store key.
  trace_.clear();
  answerScreens("wait 1\npress down\npress cross\npress square\npress triangle");
  EXPECT_FALSE(choosePathPad("mc0:/", out));
  EXPECT_STREQ(gPathPad[1], "mass:/DOCS/");
  EXPECT_TRUE(traced("\\xFF0:Use \\xFF3:Back L1/R1:Page left/right"));
}
