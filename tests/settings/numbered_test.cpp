// Numbered settings files as menu pages, reloading, and CNF_Path.
#include <gtest/gtest.h>

#include <string>

#include "config/config_menu.h"
#include "launcher/settings_pages.h"
#include "settings_console.h"

namespace {

// Adds `putPages` to the shared settings console. Each test starts from a fresh launcher state, so
// the page index begins at 0.
class NumberedConfigTest : public SettingsConsoleTest {
 protected:
  // Writes three pages into mass:/APPS/. Page 0 has no number in its name, and pages 1 and 2 carry
  // their index. Each page sets its own Menu_Title, so a test can tell which file was loaded by
  // reading gSettings.Menu_Title.
  void putPages() {
    put("mass:/APPS/KESTRELUX.CNF", "CNF_version = 3\r\nMenu_Title = page 0\r\n");
    put("mass:/APPS/KESTRELUX1.CNF",
            "CNF_version = 3\r\nMenu_Title = page 1\r\nLK_auto_Timer = 2\r\n");
    put("mass:/APPS/KESTRELUX2.CNF", "CNF_version = 3\r\nMenu_Title = page 2\r\n");
  }
};

// Index 0 gives the bare name, and indexes 1 to 99 append the decimal index before ".CNF".
TEST(SettingsFileName, ByIndex) {
  char name[kSettingsNameSize];
  ASSERT_EQ(settingsFileName(0, name), 0);
  EXPECT_STREQ(name, "KESTRELUX.CNF");
  ASSERT_EQ(settingsFileName(3, name), 0);
  EXPECT_STREQ(name, "KESTRELUX3.CNF");
  ASSERT_EQ(settingsFileName(99, name), 0);
  EXPECT_STREQ(name, "KESTRELUX99.CNF");
  // Index 100 is refused with -1. What `name` holds after the refusal is not checked.
  EXPECT_EQ(settingsFileName(100, name), -1);
}

// From index 0, previousConfig lands on 2, so with 3 pages the index wraps backward 0 → 2 and
// forward 2 → 0.
TEST_F(NumberedConfigTest, PagesWrapBothWays) {
  setLaunchDir("mass:/APPS/");
  putPages();
  gLauncher.pageCount = 3;
  // One row per call: the action, then the index, file name and title it must leave behind.
  struct Step {
    void (*action)();
    int index;
    const char* name;
    const char* title;
  } steps[] = {
      {previousConfig, 2, "KESTRELUX2.CNF", "page 2"},
      {nextConfig, 0, "KESTRELUX.CNF", "page 0"},
      {nextConfig, 1, "KESTRELUX1.CNF", "page 1"},
      {previousConfig, 0, "KESTRELUX.CNF", "page 0"},
      {nextConfig, 1, "KESTRELUX1.CNF", "page 1"},
      {nextConfig, 2, "KESTRELUX2.CNF", "page 2"},
      {nextConfig, 0, "KESTRELUX.CNF", "page 0"},
  };
  // Every step also reloads the file, so the message names launchDir plus the new name.
  for (const Step& s : steps) {
    s.action();
    EXPECT_EQ(gLauncher.settingsIndex, s.index);
    EXPECT_STREQ(gLauncher.settingsName, s.name);
    EXPECT_STREQ(gSettings.Menu_Title, s.title);
    EXPECT_EQ(std::string(gLauncher.message),
              std::string("Loaded Config (mass:/APPS/") + s.name + ")");
  }
}

// A page count of 1, 0 or a negative number all behave as a single page, and neither direction
// leaves file 0.
TEST_F(NumberedConfigTest, OnePageAndBelowStayOnTheFirstFile) {
  setLaunchDir("mass:/APPS/");
  putPages();
  // The same launcher state carries over from one count to the next, so each round starts wherever
  // the last one stopped.
  for (int pages : {1, 0, -5}) {
    gLauncher.pageCount = pages;
    nextConfig();
    EXPECT_EQ(gLauncher.settingsIndex, 0);
    previousConfig();
    EXPECT_EQ(gLauncher.settingsIndex, 0);
    EXPECT_STREQ(gLauncher.settingsName, "KESTRELUX.CNF");
  }
}

// With a timer of 2 at 50 frames a second, the countdown is expected to be 150, which is (2 + 1) ×
// 50. The file's CNF_Path then replaces launchDir, while the message still names the folder the
// file was read from.
TEST_F(NumberedConfigTest, ReloadRestartsTheCountdownAndAppliesCnfPath) {
  setLaunchDir("mass:/APPS/");
  put("mass:/APPS/KESTRELUX.CNF",
          "CNF_version = 3\r\nLK_auto_Timer = 2\r\nCNF_Path = mass:/OTHER/\r\n");
  gLauncher.frameRate = 50;
  reloadConfig();
  EXPECT_EQ(gLauncher.autoLaunch, 150);
  EXPECT_STREQ(gLauncher.launchDir, "mass:/OTHER/");
  EXPECT_STREQ(gLauncher.message, "Loaded Config (mass:/APPS/KESTRELUX.CNF)");

  // The next load looks in the new folder.
  put("mass:/OTHER/KESTRELUX.CNF", "CNF_version = 3\r\nLK_auto_Timer = 2000000000\r\n");
  // 2000000000 × 50 does not fit in an int, and the countdown is expected to stop at INT32_MAX
  // instead of wrapping.
  reloadConfig();
  EXPECT_EQ(gLauncher.autoLaunch, INT32_MAX);
  EXPECT_STREQ(gLauncher.message, "Loaded Config (mass:/OTHER/KESTRELUX.CNF)");
}

// With no file in the folder, the message names only the file and not the folder. The countdown is
// the default one, 11 × 60 at 60 frames a second.
TEST_F(NumberedConfigTest, ReloadFailureKeepsDefaultsAndSaysSo) {
  setLaunchDir("mass:/NONE/");
  gLauncher.frameRate = 60;
  reloadConfig();
  EXPECT_STREQ(gLauncher.message, "Failed To Load KESTRELUX.CNF");
  EXPECT_EQ(gLauncher.autoLaunch, 11 * 60);
}

// Entry 46 of the language file rewords "Loaded Config", and the message after the load is already
// in that language.
TEST_F(NumberedConfigTest, ReloadRewordsTheMessageInTheLoadedLanguage) {
  setLaunchDir("mass:/APPS/");
  put("mass:/LANG/FR.LNG", "lang(46, Loaded Config, \"Config lue\")\r\n");
  put("mass:/APPS/KESTRELUX.CNF", "CNF_version = 3\r\nLANG_FILE = mass:/LANG/FR.LNG\r\n");
  reloadConfig();
  EXPECT_STREQ(gLauncher.message, "Config lue (mass:/APPS/KESTRELUX.CNF)");
  // Loading again starts in French and ends in French.
  reloadConfig();
  EXPECT_STREQ(gLauncher.message, "Config lue (mass:/APPS/KESTRELUX.CNF)");
  // A file without a language goes back to the built-in words.
  put("mass:/APPS/KESTRELUX.CNF", "CNF_version = 3\r\n");
  // Once the file has no LANG_FILE line, the next load uses the built-in words again, so the
  // language does not stick across loads.
  reloadConfig();
  EXPECT_STREQ(gLauncher.message, "Loaded Config (mass:/APPS/KESTRELUX.CNF)");
}

// An empty CNF_Path leaves launchDir alone. A valid path replaces it, and a path that fails to
// mount keeps the previous folder.
TEST_F(NumberedConfigTest, CnfPathRule) {
  setLaunchDir("mass:/APPS/");
  applyCnfPath();
  EXPECT_STREQ(gLauncher.launchDir, "mass:/APPS/");
  std::snprintf(gSettings.CNF_Path, sizeof gSettings.CNF_Path, "mc0:/SYS-CONF/");
  applyCnfPath();
  EXPECT_STREQ(gLauncher.launchDir, "mc0:/SYS-CONF/");
  // A partition that cannot be mounted is refused.
  std::snprintf(gSettings.CNF_Path, sizeof gSettings.CNF_Path, "hdd0:/NO-SUCH-PART/");
  applyCnfPath();
  EXPECT_STREQ(gLauncher.launchDir, "mc0:/SYS-CONF/");
}

// setCnfPath cuts the file name off the stored path and keeps the folder with its trailing slash.
TEST_F(NumberedConfigTest, SetCnfPathKeepsTheChosenFilesFolder) {
  // The user cancels the browser each time, so the field keeps the text it had.
  answerScreens("wait 2\npress cross\nwait 2\npress cross\nwait 2\npress cross\nwait 100\n");
  setLaunchDir("mass:/APPS/");
  std::snprintf(gSettings.CNF_Path, sizeof gSettings.CNF_Path, "mass:/CONF/KESTRELUX.CNF");
  setCnfPath();
  EXPECT_STREQ(gSettings.CNF_Path, "mass:/CONF/");
  EXPECT_STREQ(gLauncher.launchDir, "mass:/CONF/");
  EXPECT_STREQ(gLauncher.message, "Valid CNF Path = \"mass:/CONF/\"");

  // A refused path still has its file name cut off in the message, and launchDir keeps the last
  // accepted folder.
  std::snprintf(gSettings.CNF_Path, sizeof gSettings.CNF_Path, "hdd0:/NO-SUCH-PART/A.CNF");
  setCnfPath();
  EXPECT_STREQ(gLauncher.launchDir, "mass:/CONF/");
  EXPECT_STREQ(gLauncher.message, "Bogus CNF Path = \"hdd0:/NO-SUCH-PART/\"");

  // An empty path is reported as bogus with empty quotes.
  gSettings.CNF_Path[0] = 0;
  setCnfPath();
  EXPECT_STREQ(gLauncher.message, "Bogus CNF Path = \"\"");
}

}  // namespace
