// Loading the settings file from the console's devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings_console.h"

namespace {

// Every file that should load needs this pair first.
const std::string kHeader = "CNF_version = 3\r\n";

// Builds a minimal file whose Menu_Title shows which of several files was read.
std::string titled(const char* title) { return kHeader + "Menu_Title = " + title + "\r\n"; }

class LoadConfigTest : public SettingsConsoleTest {};

// A file in the launch folder is read into gSettings and gPathPad, and the message names its full
// path. The viewer timer is replaced with 5 and the launch folder stays the same.
TEST_F(LoadConfigTest, ReadsTheLaunchFolderFile) {
  setLaunchDir("mass:/APPS/");
  put("mass:/APPS/KESTRELUX.CNF", kHeader + "LK_auto_Timer = 4\r\nPathPad[03] = mc1:/\r\n");
  EXPECT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STREQ(message_, "Loaded Config (mass:/APPS/KESTRELUX.CNF)");
  EXPECT_EQ(gSettings.LK_auto_Timer, 4);
  EXPECT_STREQ(gPathPad[3], "mc1:/");
  EXPECT_EQ(gSettings.JpgView_Timer, 5);
  EXPECT_STREQ(gLauncher.launchDir, "mass:/APPS/");
}

// A 2 GB (sparse) settings file is refused by its size before any memory is
// taken; the defaults stay.
TEST_F(LoadConfigTest, OversizedFileIsRefusedBeforeReading) {
  setLaunchDir("mass:/APPS/");
  put("mass:/APPS/KESTRELUX.CNF", titled("huge"));
  // The file is grown to 2 GiB after it is written; its text still begins with a valid "huge"
  // title, so a read that went ahead would set Menu_Title.
  std::filesystem::resize_file(dir_ + "/mass/APPS/KESTRELUX.CNF", 2ull << 30);
  EXPECT_LT(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STRNE(gSettings.Menu_Title, "huge");
}

// The search order is the exact name in the launch folder, then the short stem in that folder,
// then mc0:/SYS-CONF/; each removeFile step moves the search one place further.
TEST_F(LoadConfigTest, SearchOrderIsLaunchFolderThenShortStemThenCard) {
  insertCard(0);
  setLaunchDir("mass:/APPS/");
  put("mass:/APPS/KESTRELUX2.CNF", titled("launch"));
  put("mass:/APPS/KSTRLUX2.CNF", titled("stem"));
  put("mc0:/SYS-CONF/KESTRELUX2.CNF", titled("card"));

  ASSERT_EQ(loadConfig(message_, "KESTRELUX2.CNF"), 0);
  EXPECT_STREQ(gSettings.Menu_Title, "launch");

  removeFile("mass:/APPS/KESTRELUX2.CNF");
  ASSERT_EQ(loadConfig(message_, "KESTRELUX2.CNF"), 0);
  EXPECT_STREQ(gSettings.Menu_Title, "stem");
  // The message names the file first looked for.
  EXPECT_STREQ(message_, "Loaded Config (mass:/APPS/KESTRELUX2.CNF)");
  EXPECT_STREQ(gLauncher.launchDir, "mass:/APPS/");

  removeFile("mass:/APPS/KSTRLUX2.CNF");
  ASSERT_EQ(loadConfig(message_, "KESTRELUX2.CNF"), 0);
  EXPECT_STREQ(gSettings.Menu_Title, "card");
  EXPECT_STREQ(message_, "Loaded Config (mc0:/SYS-CONF/KESTRELUX2.CNF)");
  // Loading from the card also moves the launch folder to the card's folder.
  EXPECT_STREQ(gLauncher.launchDir, "mc0:/SYS-CONF/");
}

// Both stems exist, and KESTRELUX12 must map to KSTRLUX12 rather than KSTRLUX1.
TEST_F(LoadConfigTest, ShortStemKeepsEveryIndexDigit) {
  setLaunchDir("mass:/");
  put("mass:/KSTRLUX12.CNF", titled("twelve"));
  put("mass:/KSTRLUX1.CNF", titled("one"));
  ASSERT_EQ(loadConfig(message_, "KESTRELUX12.CNF"), 0);
  EXPECT_STREQ(gSettings.Menu_Title, "twelve");
}

// The unformatted card in port 0 is passed over, and the file and launch folder come from mc1.
TEST_F(LoadConfigTest, SecondCardWhenTheFirstIsUnformatted) {
  insertUnformattedCard(0);
  insertCard(1);
  put("mc1:/SYS-CONF/KESTRELUX.CNF", titled("card one"));
  setLaunchDir("mass:/");
  ASSERT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STREQ(gSettings.Menu_Title, "card one");
  EXPECT_STREQ(gLauncher.launchDir, "mc1:/SYS-CONF/");
  EXPECT_STREQ(message_, "Loaded Config (mc1:/SYS-CONF/KESTRELUX.CNF)");
}

// With the launch folder on mc1, the card search uses mc1 even though mc0 also holds a file.
TEST_F(LoadConfigTest, CardLaunchFolderChoosesItsOwnPort) {
  insertCard(0);
  insertCard(1);
  put("mc0:/SYS-CONF/KESTRELUX.CNF", titled("card zero"));
  put("mc1:/SYS-CONF/KESTRELUX.CNF", titled("card one"));
  makeFolders("mc1:/BOOT");
  setLaunchDir("mc1:/BOOT/");
  ASSERT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STREQ(gSettings.Menu_Title, "card one");
}

// On failure the result is -1, the message names the file, and the settings are reset to defaults
// (Menu_Pages 9 becomes 1). The viewer values stay -1, the pad is cleared and the launch folder is
// kept.
TEST_F(LoadConfigTest, NothingFoundKeepsTheDefaults) {
  insertCard(0);
  setLaunchDir("mass:/APPS/");
  gSettings.Menu_Pages = 9;
  std::snprintf(gPathPad[1], sizeof gPathPad[1], "left over");
  EXPECT_EQ(loadConfig(message_, "KESTRELUX.CNF"), -1);
  EXPECT_STREQ(message_, "Failed To Load KESTRELUX.CNF");
  EXPECT_EQ(gSettings.Menu_Pages, 1);
  EXPECT_EQ(gSettings.JpgView_Timer, -1);
  EXPECT_EQ(gSettings.JpgView_Trans, -1);
  EXPECT_STREQ(gPathPad[1], "");
  EXPECT_STREQ(gLauncher.launchDir, "mass:/APPS/");
}

// The file exists but its first pair is not the version, so the load fails and the defaults stay.
TEST_F(LoadConfigTest, NotASettingsFileKeepsTheDefaults) {
  setLaunchDir("mass:/");
  put("mass:/KESTRELUX.CNF", "Menu_Pages = 4\r\nCNF_version = 3\r\n");
  EXPECT_EQ(loadConfig(message_, "KESTRELUX.CNF"), -1);
  EXPECT_STREQ(message_, "Failed To Load KESTRELUX.CNF");
  EXPECT_EQ(gSettings.Menu_Pages, 1);
}

// Exercises a file of random bytes, an 8 MiB comment line, a 1 MiB value, a NUL inside the text, a
// file of NULs, a name without '=', and a file whose first name is not the version.
TEST_F(LoadConfigTest, BadFilesNeverBreakTheReader) {
  setLaunchDir("mass:/");
  std::string garbage;
  uint32_t seed = 1;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(seed >> 16));
  }
  const std::string big = kHeader + std::string(8 << 20, '#') + "\r\nMenu_Pages = 3";
  const std::string longLine = kHeader + "Menu_Title = " + std::string(1 << 20, 'T') +
                               "\r\nLK_auto_Timer = 99999999999999\r\n";
  // The length of 33 keeps the embedded NUL: 16 bytes, the NUL, then 16 more. Text after the NUL
  // is not read, so Menu_Frame keeps its default 1.
  const std::string nulInside = kHeader + std::string("Menu_Pages = 2\r\n\0Menu_Frame = 0\r\n", 33);
  // A text without pairs is an empty settings file; garbage may end the
  // parse at once (success) or start with another name (failure).
  struct Case {
    std::string text;
    int result;
  } cases[] = {{"", 0},       {big, 0},   {longLine, 0}, {nulInside, 0}, {std::string(4096, '\0'), 0},
               {"CNF_version", 0}, {"Menu_Pages = 2\r\n", -1}};
  for (const Case& c : cases) {
    put("mass:/KESTRELUX.CNF", c.text);
    EXPECT_EQ(loadConfig(message_, "KESTRELUX.CNF"), c.result) << c.text.substr(0, 40);
  }
  put("mass:/KESTRELUX.CNF", garbage);
  const int garbageResult = loadConfig(message_, "KESTRELUX.CNF");
  // Its first name is not followed by "=": the parse stops there and the file
  // reads as an empty settings file, leaving the defaults.
  EXPECT_EQ(garbageResult, 0);
  EXPECT_EQ(gSettings.Menu_Pages, 1);
  put("mass:/KESTRELUX.CNF", big);
  ASSERT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_EQ(gSettings.Menu_Pages, 3);
  put("mass:/KESTRELUX.CNF", longLine);
  ASSERT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_EQ(std::strlen(gSettings.Menu_Title), 40u);
  // 99999999999999 clamps to INT_MAX.
  EXPECT_EQ(gSettings.LK_auto_Timer, INT_MAX);
  put("mass:/KESTRELUX.CNF", nulInside);
  ASSERT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_EQ(gSettings.Menu_Pages, 2);
  EXPECT_EQ(gSettings.Menu_Frame, 1);
}

TEST_F(LoadConfigTest, DiscFolderNamesTheVersionSuffix) {
  std::filesystem::create_directories(dir_ + "/cdrom0");
  std::ofstream(dir_ + "/cdrom0/KESTRELUX.CNF") << titled("disc");
  // The disc path uses a backslash, and the message shows ";1" added after the file name.
  setLaunchDir("cdrom0:\\");
  ASSERT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STREQ(message_, "Loaded Config (cdrom0:\\KESTRELUX.CNF;1)");
  EXPECT_STREQ(gSettings.Menu_Title, "disc");
}

}  // namespace
