// The home screen's layout and what presses do there.
#include "launcher/launcher_menu.h"

#include "launcher/launcher_fixture.h"

TEST_F(LauncherTest, DefaultMenuShowsThreeEntriesOnA72PixelColumn) {
  snprintf(gSettings.LK_Path[0], sizeof gSettings.LK_Path[0], "mc0:/BOOT/AUTO.ELF");
  // 660 shows as TIMEOUT: 11, one unit for every 60.
  gLauncher.autoLaunch = 11 * 60;
  // The return value is the number of entries drawn: the default AUTO entry, FileBrowser and
  // Configure.
  EXPECT_EQ(drawLauncherMenu(), 3);
  // Labels start at x 27 and their values 72 pixels further right at 99. Entry rows step by 16
  // pixels from 88.
  EXPECT_TRUE(traced("text 27 56 0x00000000 TIMEOUT: 11"));
  EXPECT_TRUE(traced("text 27 88 0x00000000 Default: "));
  EXPECT_TRUE(traced("text 99 88 0x00000000 AUTO"));
  EXPECT_TRUE(traced("text 99 104 0x00000000 FileBrowser"));
  EXPECT_TRUE(traced("text 27 120 0x00000000  SELECT: "));
  EXPECT_TRUE(traced("text 99 120 0x00000000 Configure"));
  EXPECT_TRUE(traced("PUSH ANY BUTTON or D-PAD!"));
}

TEST_F(LauncherTest, EntryTextsFollowTitlesAndHiddenPaths) {
  struct Case {
    int showTitles, hidePaths;
    const char* path;
    const char* title;
    const char* want;
  } cases[] = {
      {1, 1, "mc0:/APPS/EDITOR.ELF", "", "EDITOR"},
      {1, 1, "MISC/FileBrowser", "", "FileBrowser"},
      {1, 1, "cdfs:\\GAME.ELF", "", "cdfs:\\GAME"},
      {1, 1, "mc0:/APPS/X.ELF", "Editor", "Editor"},
      {0, 1, "mc0:/APPS/X.ELF", "Editor", "X"},
      {0, 0, "mc0:/APPS/X.ELF", "", "mc0:/APPS/X.ELF"},
  };
  // With titles shown and paths hidden, a path shows its file name without .ELF, a MISC entry its
  // last part, and a cdfs path keeps its device. A set title is used only while titles are shown,
  // and with both settings off the full path appears.
  for (const Case& c : cases) {
    gSettings.Menu_Show_Titles = c.showTitles;
    gSettings.Menu_Hide_Paths = c.hidePaths;
    snprintf(gSettings.LK_Path[6], sizeof gSettings.LK_Path[6], "%s", c.path);
    snprintf(gSettings.LK_Title[6], sizeof gSettings.LK_Title[6], "%s", c.title);
    char buf[1100];
    EXPECT_STREQ(launcherEntryText(6, buf, sizeof buf), c.want) << c.path;
  }
}

TEST_F(LauncherTest, InitialDelayAndHaltedLines) {
  gLauncher.initDelay = 150;
  drawLauncherMenu();
  // 150 / 60 = 2.5 shows as 2, so the fraction is dropped.
  EXPECT_TRUE(traced("Init Delay: 2"));
  trace.clear();
  gLauncher.initDelay = 0;
  snprintf(gSettings.LK_Path[0], sizeof gSettings.LK_Path[0], "mc0:/A.ELF");
  gLauncher.halted = 1;
  // A halted auto-launch shows Halted in place of the countdown.
  drawLauncherMenu();
  EXPECT_TRUE(traced("TIMEOUT: Halted"));
}

TEST_F(LauncherTest, LeftAndRightNeedTwoPages) {
  gLauncher.pageCount = 1;
  EXPECT_EQ(drawLauncherMenu(), 2);  // Circle and SELECT
  EXPECT_FALSE(traced("Load CNF"));
  trace.clear();
  gLauncher.pageCount = 3;
  EXPECT_EQ(drawLauncherMenu(), 4);
  // With pageCount 3 the two Load CNF entries are added, for four in all.
  EXPECT_TRUE(traced("Load CNF--"));
  EXPECT_TRUE(traced("Load CNF++"));
  // "LEFT: " is 6 characters, and 99 - 6 * 8 = 51.
  EXPECT_TRUE(traced("text 51 88 0x00000000 LEFT: "));  // right-aligned to the column
}

TEST_F(LauncherTest, UpEntersCursorModeAndHaltsForGood) {
  gLauncher.pageCount = 1;
  drawLauncherMenu();
  // The first Up enters cursor mode on entry 0 and halts the countdown without moving the cursor.
  handleLauncherPress(kPadUp);
  EXPECT_EQ(gLauncher.cursorMode, 1);
  EXPECT_EQ(gLauncher.halted, 1);
  EXPECT_EQ(gLauncher.cursorIndex, 0);
  handleLauncherPress(kPadUp);  // wraps to the last entry
  // pageCount 1 gives two entries, so Up from 0 wraps to 1.
  EXPECT_EQ(gLauncher.cursorIndex, 1);
  handleLauncherPress(kPadDown);
  EXPECT_EQ(gLauncher.cursorIndex, 0);
  trace.clear();
  drawLauncherMenu();
  EXPECT_TRUE(traced("text 99 56 0x00000060 FileBrowser"));  // the cursor entry in colour 3
  EXPECT_TRUE(traced("\\xFF0:OK \\xFF1:Cancel"));
  handleLauncherPress(kPadCross);  // cancel leaves cursor mode
  EXPECT_EQ(gLauncher.cursorMode, 0);
  // Halted stays set after cancelling, so the countdown does not resume.
  EXPECT_EQ(gLauncher.halted, 1);
}

TEST_F(LauncherTest, SwappedKeysHintAndCancel) {
  // Both the launcher's flag and the input flag are set, which swaps the confirm and cancel
  // buttons.
  gLauncher.swapKeys = gInput.swapKeys = 1;
  drawLauncherMenu();
  handleLauncherPress(kPadDown);
  trace.clear();
  drawLauncherMenu();
  EXPECT_TRUE(traced("\\xFF1:OK \\xFF0:Cancel"));
  // With the keys swapped, Circle is the button that cancels.
  handleLauncherPress(kPadCircle);
  EXPECT_EQ(gLauncher.cursorMode, 0);
}

TEST_F(LauncherTest, EmptyKeyDoesNothingAndCircleWinsOverCross) {
  gSettings.LK_Path[1][0] = 0;
  // LK_Path[1] is Circle's entry. While it is empty the press is ignored and the countdown is not
  // halted.
  handleLauncherPress(kPadCircle);
  EXPECT_EQ(gLauncher.halted, 0);
  snprintf(gSettings.LK_Path[1], sizeof gSettings.LK_Path[1], "mc0:/NONE/A.ELF");
  snprintf(gSettings.LK_Path[2], sizeof gSettings.LK_Path[2], "mc0:/NONE/B.ELF");
  // Pressing both buttons launches only Circle's entry. That launch fails, so the message names
  // A.ELF and never B.ELF.
  handleLauncherPress(kPadCircle | kPadCross);
  EXPECT_EQ(gLauncher.halted, 1);
  EXPECT_NE(strstr(gLauncher.message, "A.ELF"), nullptr);
  EXPECT_EQ(strstr(gLauncher.message, "B.ELF"), nullptr);
}

TEST_F(LauncherTest, CursorLastEntriesSwitchSettingsFilesWithThreePages) {
  gLauncher.pageCount = 3;
  int n = drawLauncherMenu();
  handleLauncherPress(kPadDown);
  // n is 4 with three pages. The last entry moves to the next settings file and the one before it
  // moves back.
  gLauncher.cursorIndex = n - 1;
  handleLauncherPress(kPadCircle);
  EXPECT_EQ(gLauncher.cursorMode, 0);
  EXPECT_EQ(gLauncher.settingsIndex, 1);
  drawLauncherMenu();
  handleLauncherPress(kPadDown);
  gLauncher.cursorIndex = n - 2;
  handleLauncherPress(kPadCircle);
  EXPECT_EQ(gLauncher.settingsIndex, 0);
}
