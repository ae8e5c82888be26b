// The browser screen driven by the pad: navigation, going up, marks, modes,
// the ELF check, the hint lines and the free-space figure.
#include "browser/browse_call.h"
#include "browser/browser.h"
#include "platform/host/screen/gs_host.h"
#include "ui/text.h"
#include "browser_console.h"

namespace {
class Browse : public BrowserConsoleTest {
 protected:
  std::string browse(int mode, const std::string& script, const char* start = "") {
    answerScreens(script);
    char out[kMaxPath + 1];
    std::snprintf(out, sizeof out, "%s", start);
    browseFiles(out, mode);
    return out;
  }
  // The last text drawn that starts with `prefix` (the latest picture).
  std::string lastTraced(const std::string& prefix) const {
    for (auto it = trace_.rbegin(); it != trace_.rend(); ++it) {
      const size_t at = it->find(' ', it->find(' ', it->find(' ', it->find(' ') + 1) + 1) + 1);
      if (at != std::string::npos && it->compare(at + 1, prefix.size(), prefix) == 0) return it->substr(at + 1);
    }
    return "";
  }
};
}  // namespace

TEST_F(Browse, ChoosesAFileAndRemembersItsFolder) {
  put("mass:/DOCS/A.TXT", "a");
  put("mass:/DOCS/B.TXT", "b");
  // Device list: mc0 mc1 hdd0 cdfs mass host; DOWN x4 is mass:.
  const std::string got =
      browse(7, "wait 1\npress down\npress down\npress down\npress down\npress circle\npress down\npress circle\n"
                "press down\npress down\npress circle");
  EXPECT_EQ(got, "mass:/DOCS/B.TXT");
  EXPECT_STREQ(gRememberedFolder, "mass:/DOCS/");
  // The next choosing call starts where the last choice was made.
  EXPECT_EQ(browse(7, "wait 1\npress down\npress circle"), "mass:/DOCS/A.TXT");
  // Cancel leaves the caller's text alone.
  EXPECT_EQ(browse(7, "wait 1\npress cross", "kept"), "kept");
}

TEST_F(Browse, GoingUpReselectsTheFolderYouCameFrom) {
  makeFolders("mc0:/A/B");
  gSettings.GUI_Col_3_ABGR = 0x123456;
  std::snprintf(gRememberedFolder, sizeof gRememberedFolder, "mc0:/A/B/");
  // Up to mc0:/A/ lands on B; up again to mc0:/ on A; then to the device list on mc0:.
  browse(7, "wait 1\npress triangle\nwait 1\npress triangle\nwait 1\npress triangle\nwait 2\npress cross");
  bool onB = false, onA = false, onCard = false;
  for (const auto& l : trace_) {
    onB |= l.find("0x00123456 B/") != std::string::npos;
    onA |= l.find("0x00123456 A/") != std::string::npos;
    onCard |= l.find("0x00123456 mc0:/") != std::string::npos;
  }
  EXPECT_TRUE(onB);
  EXPECT_TRUE(onA);
  EXPECT_TRUE(onCard);
}

TEST_F(Browse, ElfCheckKeepsTheCallersPathAndSays) {
  put("mass:/X/NOT.ELF", "not a program");
  std::snprintf(gRememberedFolder, sizeof gRememberedFolder, "mass:/X/");
  EXPECT_EQ(browse(1, "wait 1\npress down\npress circle\nwait 2\npress cross", "mc0:/OLD.ELF"), "mc0:/OLD.ELF");
  EXPECT_TRUE(traced("This file isn't an ELF."));
}

TEST_F(Browse, FolderModeStartAndMiscCommands) {
  // START at the device list answers an empty path.
  EXPECT_EQ(browse(8, "wait 1\npress start", "x"), "");
  EXPECT_TRUE(traced("\\xFF0:OK \\xFF1:Cancel \\xFF3:Up \\xFF2:->* R2:PathPad Start:Choose"));
  put("mass:/DIR/F", "f");
  EXPECT_EQ(browse(8, "wait 1\npress down\npress down\npress down\npress down\npress circle\npress down\n"
                      "press circle\npress start"),
            "mass:/DIR/");
  // MISC commands come back as the MISC prefix and the command.
  forgetRememberedFolder();
  EXPECT_EQ(browse(0, "wait 1\npress down\npress down\npress down\npress down\npress down\npress down\n"
                      "press circle\npress down\npress down\npress circle"),
            "MISC/PS2Disc");
}

TEST_F(Browse, MarksAndPageMoves) {
  for (int i = 0; i < 30; ++i) put("mass:/MANY/F" + std::to_string(100 + i), "x");
  std::snprintf(gRememberedFolder, sizeof gRememberedFolder, "mass:/MANY/");
  // Free browsing starts at the device list (the launcher forgets the
  // folder); choose mass: and MANY.
  forgetRememberedFolder();
  gSettings.GUI_Col_3_ABGR = 0x123456;
  answerScreens("wait 1\npress down\npress down\npress down\npress down\npress circle\npress down\npress circle\n"
                "press cross\npress cross\npress right\npress left\npress left\nwait 2\npress select");
  char out[kMaxPath + 1] = "";
  browseFiles(out, 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(gBrowser.markCount, 1);  // ".." is never marked
  EXPECT_TRUE(gBrowser.marks[1]);
  EXPECT_TRUE(traced("0x00123456 F112"));  // RIGHT moves half a page (11 rows)
  EXPECT_TRUE(traced(" *"));
  EXPECT_TRUE(traced("\\xFF0:OK \\xFF3:Up \\xFF1:Mark \\xFF2:RevMark L1/L2:TitleON R1:Menu R2:PathPad Sel:Exit"));
  EXPECT_TRUE(traced("F120"));
  EXPECT_FALSE(traced("F121"));  // one screen shows 22 rows
  // More entries than rows: the scroll bar's frame in the frames' colour.
  EXPECT_EQ(gsHostPixel(600, 200) & 0xFFFFFF, gSettings.GUI_Col_2_ABGR & 0xFFFFFF);
  EXPECT_EQ(gsHostPixel(596, 200) & 0xFFFFFF, gSettings.GUI_Col_1_ABGR & 0xFFFFFF);
}

TEST_F(Browse, HintLinesWithSwappedKeys) {
  gInput.swapKeys = 1;
  answerScreens("wait 1\npress circle");
  gInput.swapKeys = 1;
  char out[kMaxPath + 1] = "";
  browseFiles(out, 3);
  EXPECT_TRUE(traced("\\xFF1:OK \\xFF0:Cancel \\xFF3:Up \\xFF2:JPG->* R2:PathPad"));

}

TEST_F(Browse, FreeSpaceOnCardsAndPartitions) {
  answerScreens("wait 1\npress circle\nwait 2\npress triangle\npress down\npress down\npress circle\npress circle\n"
                "wait 2\npress select");
  char out[kMaxPath + 1] = "";
  browseFiles(out, 0);
  EXPECT_TRUE(traced("MB free]"));
  EXPECT_STREQ(mountSlotName(0), "");
  EXPECT_STREQ(mountSlotName(1), "");
}

TEST_F(Browse, PathPadJumpToAMissingFolderThenCopyAndPaste) {
  std::snprintf(gPathPad[0], sizeof gPathPad[0], "mass:/GONE");
  put("mass:/SRC/FILE.TXT", "x");
  // Jump to a folder that is not there: an empty list under its path. Then
  // mass:/SRC/ by the list, Copy FILE.TXT, up, Paste into mass:/.
  answerScreens("wait 1\npress r2\nwait 1\npress circle\nwait 2\npress triangle\nwait 2\n"
                "press down\npress circle\nwait 2\npress down\npress r1\nwait 1\npress circle\nwait 2\n"
                "press triangle\nwait 2\npress r1\nwait 1\npress down\npress down\npress circle\nwait 2\npress select");
  char out[kMaxPath + 1] = "";
  browseFiles(out, 0);
  EXPECT_TRUE(traced("Path: mass:/GONE/"));
  EXPECT_TRUE(traced("Copied to the Clipboard"));
  EXPECT_FALSE(traced("Paste Failed"));
  EXPECT_TRUE(pcExists("mass/FILE.TXT"));
  EXPECT_TRUE(pcExists("mass/SRC/FILE.TXT"));
  // A Copy clipboard stays for another paste. The clipboard sign: a black square with a green (copied) centre.
  EXPECT_EQ(gsHostPixel(615, 59) & 0xFFFFFF, 0x00C000u);
  EXPECT_EQ(gsHostPixel(609, 53) & 0xFFFFFF, 0u);
}

TEST_F(Browse, KanjiFontOfTheWrongSizeIsNotUsed) {
  std::snprintf(gLauncher.launchDir, sizeof gLauncher.launchDir, "mass:/BOOT/");
  put("mass:/BOOT/ELISA100.FNT", std::string(55015, '\xFF'));
  put("mass:/S/icon.sys", std::string(192, '\0') + "Title" + std::string(800, '\0'));
  // mass: is the fifth device; titles on, then leave.
  const std::string walk = "wait 1\npress down\npress down\npress down\npress down\npress circle\nwait 1\n"
                           "press l2\nwait 2\npress select";
  answerScreens(walk);
  char out[kMaxPath + 1] = "";
  browseFiles(out, 0);
  EXPECT_FALSE(kanjiFontLoaded());
  EXPECT_TRUE(traced("Title/"));
  // The right size loads and stays loaded.
  put("mass:/BOOT/ELISA100.FNT", std::string(55016, '\0'));
  answerScreens(walk);
  browseFiles(out, 0);
  EXPECT_TRUE(kanjiFontLoaded());
}

TEST(FreeSpaceFigure, Units) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {{0, "[0B free]"},           {1023, "[1023B free]"},           {1024, "[1.0KB free]"},
               {1048575, "[1024.0KB free]"}, {1048576, "[1.0MB free]"},       {8LL << 30, "[8192.0MB free]"}};
  for (const Case& c : cases) {
    char out[64];
    formatFreeSpace(out, sizeof out, c.bytes);
    EXPECT_STREQ(out, c.text);
  }
}

TEST_F(Browse, CursorAfterDeleteAndAfterAFailedDelete) {
  for (int i = 1; i <= 6; ++i) put("mass:/D/F" + std::to_string(i), "x");
  for (int i = 0; i < 2047; ++i) putPc("mass/D/BIG/X" + std::to_string(i), "");
  gSettings.GUI_Col_3_ABGR = 0x123456;
  // mass:/D/ holds .. BIG F1 ... F6: F5 is entry 6. Delete it (menu: Copy
  // Cut Delete), OK; then BIG (entry 1), whose listing is cut, so it fails.
  answerScreens("wait 1\n" + std::string("press down\npress down\npress down\npress down\npress circle\nwait 1\n") +
                "press down\npress circle\nwait 1\npress down\npress down\npress down\npress down\npress down\n"
                "press down\npress r1\nwait 1\npress down\npress down\npress circle\nwait 1\npress circle\nwait 3\n"
                "press left\npress left\npress down\npress r1\nwait 1\npress down\npress down\n"
                "press circle\nwait 1\npress circle\nwait 3\npress select");
  char out[kMaxPath + 1] = "";
  browseFiles(out, 0);
  EXPECT_FALSE(pcExists("mass/D/F5"));
  EXPECT_TRUE(pcExists("mass/D/F6"));
  EXPECT_TRUE(traced("0x00123456 F4"));
  EXPECT_TRUE(traced("Delete Failed"));
  EXPECT_TRUE(pcExists("mass/D/BIG/X0"));
  // The last picture has the cursor on BIG.
  bool lastOnBig = false;
  for (const auto& l : trace_)
    if (l.find("0x00123456 ") != std::string::npos && l.find("text 31 ") != std::string::npos)
      lastOnBig = l.find(" BIG/") != std::string::npos;
  EXPECT_TRUE(lastOnBig);
}
