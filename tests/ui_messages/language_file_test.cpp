// Applying language files: result codes, the failure report, the texts that
// change, and the re-wording of the MISC commands.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "launcher/state.h"
#include "platform/host/system/console.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/messages.h"

namespace {

// Every text that applyLanguageFile hands to gLanguageReport lands here, so a test can count the
// reports and compare their wording; SetUp empties it.
std::vector<std::string> gReports;

// Installed as gLanguageReport in SetUp; it copies the text and returns 1.
int recordReport(const char* text) {
  gReports.emplace_back(text);
  return 1;
}

class LanguageFileTest : public ::testing::Test {
 protected:
  // Builds a headless console rooted at a fresh temporary folder with mass/LANG inside, so the
  // "mass:/LANG/..." names written by useLanguage resolve to files here. The message table, layout
  // and settings are reset before the report hook is installed, so each test starts from the
  // built-in texts.
  void SetUp() override {
    dir_ = makeTempFolder("language");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::create_directories(dir_ + "/mass/LANG");
    HostOptions o;
    o.consoleDir = dir_;
    o.headless = true;
    o.residentModules = "usb_mass_driver";
    hostResetConsole(o);
    initHandleTable();
    resetMessageTable();
    gLayout = ScreenLayout{};
    fillDefaultSettings(gSettings);
    gReports.clear();
    gLanguageReport = recordReport;
  }

  // Emptying LANG_FILE and applying again puts the built-in texts and the MISC wording back for
  // the next test; a folder that cannot be removed is ignored through ec.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    gSettings.LANG_FILE[0] = 0;
    applyLanguageFile();
  }

  // Puts `text` in a language file and names it in the settings.
  void useLanguage(const std::string& text) {
    // Binary mode keeps "\r\n" and a lone "\r" byte for byte, which the line-break cases depend
    // on.
    std::ofstream(dir_ + "/mass/LANG/T.LNG", std::ios::binary) << text;
    std::snprintf(gSettings.LANG_FILE, sizeof gSettings.LANG_FILE, "mass:/LANG/T.LNG");
  }

  std::string dir_;
};

TEST_F(LanguageFileTest, ResultCodes) {
  // The results are -1 when no file is named, -2 for a missing file, -3 for an empty one and -6
  // for a parse failure. The "test==" value in the report matches parseLanguageEntry's code: the
  // missing final line break gives -16. For "id of 320" the entry itself parses, giving 1, the
  // length of "x", but the id is past the last one, 319, and is refused; 320 is then reported as
  // the latest index.
  struct Case {
    const char* label;
    std::string file;  // "-" for no LANG_FILE, "?" for a missing file
    int result;
    const char* reportStart;  // null: no report
  } cases[] = {
      {"no language file", "-", -1, nullptr},
      {"missing file", "?", -2,
       "LNG loading failed with error_id==-2 and test==0\nThe latest string index (possibly "
       "invalid) was -1\nUse either OK or CANCEL to continue (no diff)"},
      {"empty file", "", -3, "LNG loading failed with error_id==-3 and test==0\n"},
      {"good file", "lang(55, OK, \"D'accord\")\r\n", 0, nullptr},
      {"only comments", "// nothing here\r\n", 0, nullptr},
      {"no final line break", "lang(55, OK, \"D'accord\")", -6,
       "LNG loading failed with error_id==-6 and test==-16\nThe latest string index (possibly "
       "invalid) was -1\n"},
      {"the last id (319)", "lang(319, X, \"x\")\n", 0, nullptr},
      {"id of 320", "lang(320, X, \"x\")\n", -6,
       "LNG loading failed with error_id==-6 and test==1\nThe latest string index (possibly "
       "invalid) was 320\n"},
      {"id of 321", "lang(1, A, \"a\")\nlang(321, X, \"x\")\n", -6,
       "LNG loading failed with error_id==-6 and test==1\nThe latest string index (possibly "
       "invalid) was 321\n"},
      {"huge id", "lang(99999999999999999999, X, \"x\")\n", -6,
       "LNG loading failed with error_id==-6 and test==1\n"},
      {"unterminated quote", "lang(5, X, \"x)\n", -6,
       "LNG loading failed with error_id==-6 and test==-13\n"},
      {"not an entry", "language(5, X, \"x\")\n", -6,
       "LNG loading failed with error_id==-6 and test==-4\n"},
      {"binary garbage", std::string("\x7F\x45\x4C\x46\x00\x01\xFF", 7), -6,
       "LNG loading failed with error_id==-6 and test==-2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    gReports.clear();
    // "-" empties LANG_FILE, and "?" names a file that is never written.
    if (c.file == "-") {
      gSettings.LANG_FILE[0] = 0;
    } else if (c.file == "?") {
      std::snprintf(gSettings.LANG_FILE, sizeof gSettings.LANG_FILE, "mass:/LANG/NONE.LNG");
    } else {
      useLanguage(c.file);
    }
    EXPECT_EQ(applyLanguageFile(), c.result);
    if (c.reportStart == nullptr) {
      EXPECT_TRUE(gReports.empty());
    } else {
      ASSERT_EQ(gReports.size(), 1u);
      // rfind with position 0 only matches at the start, so this checks that the report begins
      // with reportStart; the closing line is checked separately below.
      EXPECT_EQ(gReports[0].rfind(c.reportStart, 0), 0u) << gReports[0];
      EXPECT_NE(gReports[0].find("Use either OK or CANCEL to continue (no diff)"),
                std::string::npos);
    }
    // Any failing case leaves the built-in texts in place, seen here through the OK button.
    if (c.result != 0) {
      EXPECT_STREQ(messageText(kMsgOk), "OK");
    }
  }
}

// Sized before reading: a 2 GB (sparse) file takes no memory and no time.
TEST_F(LanguageFileTest, OversizedFileIsRefusedBeforeReading) {
  useLanguage("lang(55, OK, \"D'accord\")\r\n");
  // 2ull << 30 is 2 GiB; resize_file extends the file without writing the bytes.
  std::filesystem::resize_file(dir_ + "/mass/LANG/T.LNG", 2ull << 30);
  // Only the sign is checked, not which negative code comes back.
  EXPECT_LT(applyLanguageFile(), 0);
  EXPECT_STREQ(messageText(kMsgOk), "OK");
}

// After entry 1 succeeds, entry 2 fails at "x)". The report quotes the text from the start of the
// failing entry, then from the point where parsing stopped, and gives 1 as the latest good index.
TEST_F(LanguageFileTest, ParseFailureReportShowsBothPlaces) {
  useLanguage("lang(1, A, \"a\")\r\nlang(2, B, \"b\" x)\r\nlang(3, C, \"c\")\r\n");
  EXPECT_EQ(applyLanguageFile(), -6);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0],
            "LNG loading failed with error_id==-6 and test==-15\n"
            "The latest string index (possibly invalid) was 1\n"
            "This was a parsing error when trying to parse the text:\n"
            "\"lang(2, B, \"b\" x)\r\nlang(3, C, \"c\")\r\n\"\n"
            "That attempt failed somehow, after reaching this point:\n"
            "\"x)\r\nlang(3, C, \"c\")\r\n\"\n"
            "Use either OK or CANCEL to continue (no diff)");
  // The good entry before the fault is not applied either.
  EXPECT_STREQ(messageText(kMsgInitDelay), "Init Delay");
}

TEST_F(LanguageFileTest, ReportExcerptsStopAtAHundredBytes) {
  // The text has no closing quote and no line end, so the whole tail is one failing entry.
  useLanguage("lang(7, X, \"" + std::string(300, 'y'));
  EXPECT_EQ(applyLanguageFile(), -6);
  ASSERT_EQ(gReports.size(), 1u);
  // The excerpt is cut at 100 bytes: the 12 bytes of "lang(7, X, \"" plus 88 'y'.
  EXPECT_NE(gReports[0].find("\"lang(7, X, \"" + std::string(88, 'y') + "\"\n"), std::string::npos);
  EXPECT_LT(gReports[0].size(), 511u);
}

// The id loop starts at kMsgNetConfig, id 0 in the file (see the next test), and covers every
// message. Only OK differs from defaultMessageText, and the default OK text itself stays "OK".
TEST_F(LanguageFileTest, OneEntryChangesOnlyOk) {
  useLanguage("// only the OK button\r\nlang(55, OK, \"D'accord\")\r\n");
  ASSERT_EQ(applyLanguageFile(), 0);
  EXPECT_STREQ(messageText(kMsgOk), "D'accord");
  for (int id = kMsgNetConfig; id < kMessageCount; ++id)
    if (id != kMsgOk) {
      EXPECT_STREQ(messageText(id), defaultMessageText(id)) << id;
    }
  EXPECT_STREQ(defaultMessageText(kMsgOk), "OK");
}

TEST_F(LanguageFileTest, LaterEntriesWinAndQuotesKeepTheirBackslash) {
  // A lone "\r" ends a line; the second id-56 entry replaces the first; backslashes before quotes
  // are kept as written; an empty name and an empty text are accepted, making id 57 "".
  useLanguage(
      "lang(56, CANCEL, \"first\")\nlang(0, Net, \"say \\\"hi\\\"\")\rlang(56, CANCEL, \"Annuler\")\r\n"
      "lang(57,, \"\")\n");
  ASSERT_EQ(applyLanguageFile(), 0);
  EXPECT_STREQ(messageText(kMsgCancelCaps), "Annuler");
  EXPECT_STREQ(messageText(kMsgNetConfig), "say \\\"hi\\\"");
  EXPECT_STREQ(messageText(kMsgCancel), "");
}

// A failed load falls back to the built-in texts rather than keeping those of the last good file.
TEST_F(LanguageFileTest, FaultyFileAfterAGoodOneGivesTheBuiltInTexts) {
  useLanguage("lang(55, OK, \"D'accord\")\n");
  ASSERT_EQ(applyLanguageFile(), 0);
  useLanguage("lang(55, OK, \"D'accord\")");
  EXPECT_EQ(applyLanguageFile(), -6);
  EXPECT_STREQ(messageText(kMsgOk), "OK");
}

TEST_F(LanguageFileTest, LargeFiles) {
  std::string big;
  while (big.size() < (10u << 20)) big += "lang(55, OK, \"Okay\") // again\r\n";
  big += "lang(55, OK, \"" + std::string(4000, 'k') + "\")\n";
  useLanguage(big);
  ASSERT_EQ(applyLanguageFile(), 0);
  EXPECT_EQ(std::strlen(messageText(kMsgOk)), 4000u);
  // A file of the same size with no entries fails with -6, while the same size full of entries
  // loaded above.
  useLanguage(std::string(10u << 20, 'x'));
  EXPECT_EQ(applyLanguageFile(), -6);
}

TEST_F(LanguageFileTest, MiscCommandsAreRewordedAndBack) {
  std::snprintf(gSettings.LK_Path[kKeyAuto], sizeof gSettings.LK_Path[0], "MISC/PS2Disc");
  std::snprintf(gSettings.LK_Path[2], sizeof gSettings.LK_Path[0], "mc0:/BOOT/MISC/FileBrowser");
  std::snprintf(gSettings.LK_Path[3], sizeof gSettings.LK_Path[0], "MISC/Unknown");
  std::snprintf(gSettings.LK_Path[kKeySelect], sizeof gSettings.LK_Path[0], "MISC/Configure");
  std::snprintf(gSettings.LK_Path[kKeyLeft], sizeof gSettings.LK_Path[0], "MISC/Load CNF--");
  // The Left key carries a flag of 1 and is still rewritten.
  gSettings.LK_Flag[kKeyLeft] = 1;
  useLanguage(
      "lang(14, MISC, \"MENU\")\r\nlang(16, FileBrowser, \"Navigateur\")\r\n"
      "lang(15, PS2Disc, \"Disque\")\r\nlang(24, Load CNF--, \"CNF pr\xE9\x63\xE9\x64\x65nt\")\r\n");
  ASSERT_EQ(applyLanguageFile(), 0);
  EXPECT_STREQ(gSettings.LK_Path[kKeyCircle], "MENU/Navigateur");
  EXPECT_STREQ(gSettings.LK_Path[kKeyAuto], "MENU/Disque");
  EXPECT_STREQ(gSettings.LK_Path[2], "mc0:/BOOT/MISC/FileBrowser");
  EXPECT_STREQ(gSettings.LK_Path[3], "MISC/Unknown");
  EXPECT_STREQ(gSettings.LK_Path[kKeySelect], "MISC/Configure");  // not given in a file
  EXPECT_STREQ(gSettings.LK_Path[kKeyLeft], "MENU/CNF pr\xE9\x63\xE9\x64\x65nt");
  EXPECT_STREQ(gSettings.Misc, "MENU/");
  EXPECT_STREQ(gSettings.Misc_FileBrowser, "MENU/Navigateur");
  EXPECT_STREQ(gSettings.Misc_Configure, "MENU/Configure");

  // With no file named the result is -1, and the paths and Misc fields return to the built-in
  // wording.
  gSettings.LANG_FILE[0] = 0;
  EXPECT_EQ(applyLanguageFile(), -1);
  EXPECT_STREQ(gSettings.LK_Path[kKeyCircle], "MISC/FileBrowser");
  EXPECT_STREQ(gSettings.LK_Path[kKeyAuto], "MISC/PS2Disc");
  EXPECT_STREQ(gSettings.LK_Path[kKeyLeft], "MISC/Load CNF--");
  EXPECT_STREQ(gSettings.Misc, "MISC/");
  EXPECT_STREQ(gSettings.Misc_FileBrowser, "MISC/FileBrowser");
}

TEST_F(LanguageFileTest, FileWordingIsRecognisedAfterALoad) {
  // A settings file written under another language keeps its own wording
  // until the language is applied.
  std::snprintf(gSettings.Misc, sizeof gSettings.Misc, "MENU/");
  // The path in LK_Path[4] matches the settings' own Misc_HddManager wording, so applying with no
  // file turns it into the built-in "MISC/HddManager".
  std::snprintf(gSettings.Misc_HddManager, sizeof gSettings.Misc_HddManager, "MENU/Disque dur");
  std::snprintf(gSettings.LK_Path[4], sizeof gSettings.LK_Path[4], "MENU/Disque dur");
  EXPECT_EQ(applyLanguageFile(), -1);
  EXPECT_STREQ(gSettings.LK_Path[4], "MISC/HddManager");
}

}  // namespace
