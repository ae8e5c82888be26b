// Saving the settings file: where it goes, what is written, and what a
// failed save leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "platform/hdd.h"
#include "settings/settings_file.h"
#include "settings_console.h"

namespace {

class SaveConfigTest : public SettingsConsoleTest {
 protected:
  std::string expectedText() { return composeConfigText(gSettings, gPathPad); }
};

TEST_F(SaveConfigTest, NewFileGoesToTheCardSettingsFolder) {
  insertCard(0);
  makeFolders("mc0:/SYS-CONF");
  setLaunchDir("mass:/");
  ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STREQ(message_, "Saved Config (mc0:/SYS-CONF/KESTRELUX.CNF)");
  const auto saved = get("mc0:/SYS-CONF/KESTRELUX.CNF");
  EXPECT_EQ(saved, expectedText());
  // A few lines of the file as the rules give them.
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rfind("CNF_version = 3\r\n", 0), 0u);
  for (const char* line : {"\r\nLK_Circle_E1 = MISC/FileBrowser\r\n", "\r\nMenu_Frame = 1\r\n",
                           "\r\nGUI_Col_1_ABGR = 00808080\r\n", "\r\nScreen_X = 632\r\n"})
    EXPECT_NE(saved->find(line), std::string::npos) << line;
  EXPECT_FALSE(get("mass:/KESTRELUX.CNF"));
  EXPECT_FALSE(get("mc0:/SYS-CONF/KESTRELUX.CNF.~KXN"));
}

TEST_F(SaveConfigTest, LocationChoice) {
  struct Case {
    const char* label;
    bool cardFolder;        // mc0:/SYS-CONF exists
    bool launchFileExists;  // the launch folder has the file already
    bool cnfPath;           // CNF_Path is set
    const char* savedTo;
  } cases[] = {
      {"card folder", true, false, false, "mc0:/SYS-CONF/KESTRELUX.CNF"},
      {"existing file", true, true, false, "mass:/APPS/KESTRELUX.CNF"},
      {"CNF_Path set", true, false, true, "mass:/APPS/KESTRELUX.CNF"},
      {"no card folder", false, false, false, "mass:/APPS/KESTRELUX.CNF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    insertCard(0);
    if (c.cardFolder) makeFolders("mc0:/SYS-CONF");
    makeFolders("mass:/APPS");
    if (c.launchFileExists) put("mass:/APPS/KESTRELUX.CNF", "old");
    if (c.cnfPath) std::snprintf(gSettings.CNF_Path, sizeof gSettings.CNF_Path, "mass:/APPS/");
    setLaunchDir("mass:/APPS/");
    ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
    EXPECT_EQ(std::string(message_), std::string("Saved Config (") + c.savedTo + ")");
    EXPECT_EQ(get(c.savedTo), expectedText());
  }
}

TEST_F(SaveConfigTest, CardLaunchFolderUsesItsOwnCard) {
  insertCard(0);
  insertCard(1);
  makeFolders("mc0:/SYS-CONF");
  makeFolders("mc1:/SYS-CONF");
  makeFolders("mc1:/BOOT");
  setLaunchDir("mc1:/BOOT/");
  ASSERT_EQ(saveConfig(message_, "KESTRELUX3.CNF"), 0);
  EXPECT_STREQ(message_, "Saved Config (mc1:/SYS-CONF/KESTRELUX3.CNF)");
}

TEST_F(SaveConfigTest, SecondChoiceWhenTheFirstCannotBeOpened) {
  insertCard(0);
  insertCard(1);
  makeFolders("mc0:/SYS-CONF");
  // The launch folder's card has no SYS-CONF and the folder itself is gone.
  setLaunchDir("mc1:/GONE/");
  ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STREQ(message_, "Saved Config (mc0:/SYS-CONF/KESTRELUX.CNF)");
  EXPECT_EQ(get("mc0:/SYS-CONF/KESTRELUX.CNF"), expectedText());
}

TEST_F(SaveConfigTest, NowhereToWrite) {
  std::filesystem::create_directories(dir_ + "/rom0");
  setLaunchDir("rom0:");
  EXPECT_EQ(saveConfig(message_, "KESTRELUX.CNF"), -1);
  EXPECT_STREQ(message_, "Failed To Save KESTRELUX.CNF");
}

TEST_F(SaveConfigTest, ReplacesTheOldFileWholeAndLeavesNoCopy) {
  insertCard(0);
  setLaunchDir("mass:/APPS/");
  put("mass:/APPS/KESTRELUX.CNF", std::string(100000, '#'));
  gSettings.Menu_Pages = 4;
  ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_EQ(get("mass:/APPS/KESTRELUX.CNF"), expectedText());
  EXPECT_FALSE(get("mass:/APPS/KESTRELUX.CNF.~KXN"));
}

TEST_F(SaveConfigTest, FullCardKeepsTheOldFile) {
  // A first-generation card: 15 blocks of 8 KB.
  std::ofstream(dir_ + "/console.cfg") << "mc0_type = 1\n";
  restartConsole();
  insertCard(0);
  setLaunchDir("mc0:/SYS-CONF/");
  put("mc0:/SYS-CONF/KESTRELUX.CNF", "CNF_version = 3\r\nMenu_Title = old\r\n");
  int type = 0, freeCount = 0, formatted = 0, result = 0;
  mcGetInfo(0, 0, &type, &freeCount, &formatted);
  mcSync(&result);
  ASSERT_EQ(type, 1);
  ASSERT_GT(freeCount, 0);
  put("mc0:/FILL/FILLER", std::string(static_cast<size_t>(freeCount) * 8192, 'f'));
  mcGetInfo(0, 0, &type, &freeCount, &formatted);
  mcSync(&result);
  ASSERT_EQ(freeCount, 0);

  EXPECT_EQ(saveConfig(message_, "KESTRELUX.CNF"), -1);
  EXPECT_STREQ(message_, "Failed writing (KESTRELUX.CNF)");
  EXPECT_EQ(get("mc0:/SYS-CONF/KESTRELUX.CNF"), "CNF_version = 3\r\nMenu_Title = old\r\n");
  EXPECT_FALSE(get("mc0:/SYS-CONF/KESTRELUX.CNF.~KXN"));

  // With room again the save goes through and leaves no copy.
  removeFile("mc0:/FILL/FILLER");
  ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_EQ(get("mc0:/SYS-CONF/KESTRELUX.CNF"), expectedText());
  EXPECT_FALSE(get("mc0:/SYS-CONF/KESTRELUX.CNF.~KXN"));
}

// The USB stick cannot rename: the checked copy is written over the old file,
// and only once the room for the longer text is proven. A stick too full for
// the copy, or with room for the copy but not for the old file's growth,
// keeps the old file and no copy. With room again, the next save goes
// through and leaves no copy.
TEST_F(SaveConfigTest, FullStickKeepsAWholeTextAtEveryStep) {
  const std::string old = "CNF_version = 3\r\nMenu_Title = old\r\n";
  const struct {
    const char* label;
    int64_t spare;  // bytes left on the stick beside the old file and the copy
    const char* leftAsFile;  // nullptr: what the old file holds is not pinned
    bool copyStays;
  } cases[] = {
      {"no room for the copy", -1, "old", false},
      {"room for the copy only", 0, "old", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    std::ofstream(dir_ + "/console.cfg") << "mass_size_mb = 1\n";
    restartConsole();
    setLaunchDir("mass:/APPS/");
    put("mass:/APPS/KESTRELUX.CNF", old);
    const std::string text = expectedText();
    const int64_t filler = (1 << 20) - (int64_t)old.size() - (int64_t)text.size() - c.spare;
    put("mass:/FILLER", std::string(static_cast<size_t>(filler), 'f'));

    EXPECT_EQ(saveConfig(message_, "KESTRELUX.CNF"), -1);
    EXPECT_STREQ(message_, "Failed writing (KESTRELUX.CNF)");
    if (c.leftAsFile) {
      EXPECT_EQ(get("mass:/APPS/KESTRELUX.CNF"), old);
    }
    if (c.copyStays) {
      EXPECT_EQ(get("mass:/APPS/KESTRELUX.CNF.~KXN"), text);
    } else {
      EXPECT_FALSE(get("mass:/APPS/KESTRELUX.CNF.~KXN"));
    }

    removeFile("mass:/FILLER");
    ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
    EXPECT_EQ(get("mass:/APPS/KESTRELUX.CNF"), text);
    EXPECT_FALSE(get("mass:/APPS/KESTRELUX.CNF.~KXN"));
  }
}

TEST_F(SaveConfigTest, ExistingFileIsLeftAloneWhenNoCopyCanBeMade) {
  insertCard(0);
  setLaunchDir("mc0:/SYS-CONF/");
  put("mc0:/SYS-CONF/KESTRELUX.CNF", "old");
  // A card with no room for the copy beside the old file: its folder holds
  // more than the card's 8 MB.
  std::filesystem::create_directories(dir_ + "/mc0/FILL");
  std::ofstream(dir_ + "/mc0/FILL/FILLER.BIN", std::ios::binary) << std::string(8000 * 1024, 'f');
  EXPECT_EQ(saveConfig(message_, "KESTRELUX.CNF"), -1);
  EXPECT_EQ(std::string(message_), "Failed writing (KESTRELUX.CNF)");
  EXPECT_EQ(get("mc0:/SYS-CONF/KESTRELUX.CNF"), "old");
  EXPECT_FALSE(get("mc0:/SYS-CONF/KESTRELUX.CNF.~KXN"));

  // Without an old file there is nothing to lose: it is written directly.
  std::filesystem::remove(dir_ + "/mc0/FILL/FILLER.BIN");
  removeFile("mc0:/SYS-CONF/KESTRELUX.CNF");
  ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_EQ(get("mc0:/SYS-CONF/KESTRELUX.CNF"), expectedText());
}

TEST_F(SaveConfigTest, ALongCardNameIsReplacedThroughAShortCopyName) {
  // 31 letters leave no room for ".~KXN" in a card name of 32.
  const std::string cnf = std::string(27, 'N') + ".CNF";
  insertCard(0);
  setLaunchDir("mc0:/SYS-CONF/");
  put("mc0:/SYS-CONF/" + cnf, "old");
  ASSERT_EQ(saveConfig(message_, cnf.c_str()), 0) << message_;
  EXPECT_EQ(get("mc0:/SYS-CONF/" + cnf), expectedText());
  EXPECT_FALSE(get("mc0:/SYS-CONF/~KXSWAP.~KXN"));
}

TEST_F(SaveConfigTest, PartitionFileIsReplacedByItsNewCopy) {
  ASSERT_EQ(hddFormat(), 0);
  ASSERT_GT(hddMakeFilesystem(128, "APPS", kHddGroupCommon), 0);
  put("hdd0:/+APPS/CONF/KESTRELUX.CNF", "CNF_version = 3\r\n");
  setLaunchDir("hdd0:/+APPS/CONF/");
  gSettings.Menu_Pages = 5;
  ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STREQ(message_, "Saved Config (hdd0:/+APPS/CONF/KESTRELUX.CNF)");
  EXPECT_EQ(get("hdd0:/+APPS/CONF/KESTRELUX.CNF"), expectedText());
  EXPECT_FALSE(get("hdd0:/+APPS/CONF/KESTRELUX.CNF.~KXN"));
  ASSERT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_EQ(gSettings.Menu_Pages, 5);
}

TEST_F(SaveConfigTest, WriteThenReadGivesTheSameRecord) {
  insertCard(0);
  makeFolders("mc0:/SYS-CONF");
  setLaunchDir("mass:/");
  std::snprintf(gSettings.LK_Path[kKeyLeft], sizeof gSettings.LK_Path[0], "mc0:/L.ELF");
  gSettings.LK_Flag[kKeyLeft] = 1;
  std::snprintf(gSettings.LK_Title[2], sizeof gSettings.LK_Title[2], "Cross title");
  std::snprintf(gPathPad[12], sizeof gPathPad[12], "mass:/MUSIC/");
  gSettings.GUI_Col_4_ABGR = 0x80FFEEDDull;
  gSettings.JpgView_Timer = 7;
  gSettings.JpgView_Trans = 3;
  const std::string saved = expectedText();
  ASSERT_EQ(saveConfig(message_, "KESTRELUX.CNF"), 0);
  setLaunchDir("mass:/");
  ASSERT_EQ(loadConfig(message_, "KESTRELUX.CNF"), 0);
  EXPECT_STREQ(gLauncher.launchDir, "mc0:/SYS-CONF/");
  EXPECT_EQ(expectedText(), saved);
  EXPECT_EQ(gSettings.LK_Flag[kKeySelect], 0);
  EXPECT_EQ(gSettings.LK_Flag[kKeyLeft], 1);
  EXPECT_STREQ(gSettings.Misc, "MISC/");
}

}  // namespace
