// Applying settings-file pairs to the record.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "settings/settings_file.h"
#include "ui/display.h"

namespace {

// Keeps the record, the pad and the parse result together on the heap so that parse can hand all
// three back; the pad starts empty.
struct Loaded {
  std::unique_ptr<Settings> settings = std::make_unique<Settings>();
  char pad[kPathPadCount][kSettingsPathLength + 1] = {};
  int result = 0;
};

// Takes the text by value so that .data() is a writable copy for the parser. It sets the layout
// before filling the defaults, which gives Screen_X 632 and Screen_Y 50 unless the text changes
// them.
std::unique_ptr<Loaded> parse(std::string text) {
  auto loaded = std::make_unique<Loaded>();
  gLayout.defaultX = 632;
  gLayout.defaultY = 50;
  fillDefaultSettings(*loaded->settings);
  loaded->result = parseConfigText(*loaded->settings, loaded->pad, text.data());
  return loaded;
}

TEST(SettingsKeys, DefaultsOfAFreshRecord) {
  Settings s;
  // Values other than 632 and 50 show that Screen_X and Screen_Y are taken from gLayout.
  gLayout.defaultX = 652;
  gLayout.defaultY = 72;
  fillDefaultSettings(s);
  EXPECT_STREQ(s.LK_Path[kKeyCircle], "MISC/FileBrowser");
  // The Circle key starts enabled with a path and the auto key starts disabled; in the default
  // text only Circle has a path.
  EXPECT_EQ(s.LK_Flag[kKeyCircle], 1);
  EXPECT_EQ(s.LK_Flag[kKeyAuto], 0);
  // Misc is stored with a trailing slash, and every command value starts with it.
  EXPECT_STREQ(s.Misc, "MISC/");
  EXPECT_STREQ(s.Misc_PS2Disc, "MISC/PS2Disc");
  EXPECT_STREQ(s.Misc_Load_CNFprev, "MISC/Load CNF--");
  EXPECT_STREQ(s.Misc_Set_CNF_Path, "MISC/Set CNF_Path");
  EXPECT_STREQ(s.Misc_ShowFont, "MISC/ShowFont");
  EXPECT_EQ(s.Screen_X, 652);
  EXPECT_EQ(s.Screen_Y, 72);
  EXPECT_EQ(s.GUI_Col_3_ABGR, 0x000060u);
  EXPECT_EQ(s.GUI_Col_5_ABGR, 0xFF00FFu);
  EXPECT_EQ(s.LK_auto_Timer, 10);
  EXPECT_EQ(s.SKIN_Brightness, 50);
  EXPECT_EQ(s.USBKBD_USED, 1);
  // A fresh record holds -1 for both viewer values; parsing replaces these with 5 and 2.
  EXPECT_EQ(s.JpgView_Timer, -1);
  EXPECT_EQ(s.JpgView_Trans, -1);
}

// Leading blanks and a sign are accepted, and digits are read until the first non-digit. "0x10"
// gives 0 because reading stops at 'x'. Values beyond int range clamp to INT_MAX or INT_MIN, and
// an empty string or a lone sign gives 0.
TEST(SettingsKeys, IntegerValues) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"12", 12},   {"-5", -5}, {"+7", 7},   {"  3", 3},   {"12abc", 12},
               {"abc", 0},   {"", 0},    {"-", 0},    {"0x10", 0},  {"2147483647", INT_MAX},
               {"2147483648", INT_MAX},  {"99999999999999999999999", INT_MAX},
               {"-2147483648", INT_MIN}, {"-99999999999999999999999", INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(parseConfigInt(c.text), c.value) << c.text;
}

// Only uppercase hex digits count, and reading stops at the first other character: "00ff8080"
// gives 0 and "FFx" gives 0xFF. Digits beyond sixteen shift the top one out, so a 17-digit value
// keeps its low 64 bits.
TEST(SettingsKeys, ColourValues) {
  struct Case {
    const char* text;
    uint64_t value;
  } cases[] = {{"00808080", 0x808080},  {"00ff8080", 0},      {"00FF8080", 0xFF8080},
               {"FFx", 0xFF},           {"", 0},              {"fF", 0},
               {"80000000FF00FF00", 0x80000000FF00FF00ull},
               {"1234567890ABCDEF1", 0x234567890ABCDEF1ull}};
  for (const Case& c : cases) EXPECT_EQ(parseConfigColour(c.text), c.value) << c.text;
}

// The first pair must be CNF_version with a non-zero integer value, otherwise the result is -1;
// "x" reads as 0 and is refused. A '#' line before the first pair is skipped.
TEST(SettingsKeys, FirstPairMustBeANonZeroVersion) {
  EXPECT_EQ(parse("Menu_Frame = 0\r\nCNF_version = 3\r\n")->result, -1);
  EXPECT_EQ(parse("CNF_version = 0\r\nMenu_Frame = 0\r\n")->result, -1);
  EXPECT_EQ(parse("CNF_version = x\r\nMenu_Frame = 0\r\n")->result, -1);
  EXPECT_EQ(parse("#c\r\nCNF_version = 3\r\nMenu_Frame = 0\r\n")->result, 0);
}

// Names are case-sensitive, and an E2 suffix is accepted like E1: LK_Cross_E2 fills path index 2.
// An empty value clears the Circle path, and its flag stays 1.
TEST(SettingsKeys, LaunchPathsAndTitles) {
  auto l = parse(
      "CNF_version = 3\r\n"
      "LK_Cross_E2 = mc0:/BOOT/A.ELF\r\n"
      "LK_Select_E1 = mass:/B.ELF\r\n"
      "LK_L1_Title = First\r\n"
      "LK_l1_Title = lower case is another key\r\n"
      "LK_Circle_E1 = \r\n");
  const Settings& s = *l->settings;
  EXPECT_STREQ(s.LK_Path[2], "mc0:/BOOT/A.ELF");
  EXPECT_EQ(s.LK_Flag[2], 1);
  EXPECT_STREQ(s.LK_Path[kKeySelect], "mass:/B.ELF");
  EXPECT_EQ(s.LK_Flag[kKeySelect], 1);
  // Keys without a line keep their unset flag.
  EXPECT_EQ(s.LK_Flag[kKeyLeft], 0);
  EXPECT_STREQ(s.LK_Title[5], "First");
  EXPECT_STREQ(s.LK_Path[kKeyCircle], "");
  EXPECT_EQ(s.LK_Flag[kKeyCircle], 1);
}

// Each text is cut to its field: 40 for the menu title, 71 for titles and 1024 for paths. A
// 5000-character name is skipped without ending the parse, so the Menu_Frame pair after it still
// applies.
TEST(SettingsKeys, TextsAreCutToTheirFields) {
  const std::string longText(3000, 'x');
  auto l = parse("CNF_version = 3\r\nMenu_Title = " + longText + "\r\nLK_R3_Title = " + longText +
                 "\r\nLK_R3_E1 = " + longText + "\r\nSKIN_FILE = " + longText + "\r\nMisc = " +
                 longText + "\r\nMisc_PS2Net = y\r\nPathPad[29] = " + longText + "\r\n" +
                 std::string(5000, 'K') + " = value\r\nMenu_Frame = 7\r\n");
  const Settings& s = *l->settings;
  EXPECT_EQ(l->result, 0);
  EXPECT_EQ(std::strlen(s.Menu_Title), 40u);
  EXPECT_EQ(std::strlen(s.LK_Title[10]), 71u);
  EXPECT_EQ(std::strlen(s.LK_Path[10]), 1024u);
  EXPECT_EQ(std::strlen(s.SKIN_FILE), 1024u);
  // The slash is appended after the text has been cut to 63 characters, so it no longer fits.
  // Misc_PS2Net becomes that 63-character prefix plus "y", which is cut back to 63.
  EXPECT_EQ(std::strlen(s.Misc), 63u);  // the "/" fell off
  EXPECT_EQ(std::strlen(s.Misc_PS2Net), 63u);
  EXPECT_EQ(std::strlen(l->pad[29]), 1024u);
  EXPECT_EQ(s.Menu_Frame, 7);
}

// The prefix is applied at the moment a command is read: PS2Disc, read before the Misc line, keeps
// "MISC/", while FileBrowser, read after it, gets "MENU/". Commands that are not mentioned keep
// their defaults.
TEST(SettingsKeys, MiscPrefixAppliesToTheCommandsAfterIt) {
  auto l = parse(
      "CNF_version = 3\r\n"
      "Misc_PS2Disc = Disque\r\n"
      "Misc = MENU\r\n"
      "Misc_FileBrowser = Navigateur\r\n");
  const Settings& s = *l->settings;
  EXPECT_STREQ(s.Misc, "MENU/");
  EXPECT_STREQ(s.Misc_PS2Disc, "MISC/Disque");
  EXPECT_STREQ(s.Misc_FileBrowser, "MENU/Navigateur");
  EXPECT_STREQ(s.Misc_ShowFont, "MISC/ShowFont");
}

// The bracketed index is read as a number, so "05" fills entry 5. Indexes 30 and 99999999999 write
// nothing, and every other entry stays empty.
TEST(SettingsKeys, PathPadEntries) {
  auto l = parse(
      "CNF_version = 3\r\n"
      "PathPad[30] = x\r\n"
      "PathPad[7] = mc0:/\r\n"
      "PathPad[05] = mass:/\r\n"
      "PathPad[99999999999] = y\r\n"
      "PathPad_Lock = 1\r\n");
  EXPECT_STREQ(l->pad[7], "mc0:/");
  EXPECT_STREQ(l->pad[5], "mass:/");
  for (int i = 0; i < kPathPadCount; ++i)
    if (i != 5 && i != 7) {
      EXPECT_STREQ(l->pad[i], "") << i;
    }
  EXPECT_EQ(l->settings->PathPad_Lock, 1);
}

// Version 2 values are converted: Screen_X 160 becomes 640, and Screen_Y 26 becomes 50 while
// interlace is on (the default) but stays 26 with Screen_Interlace 0. Missing values keep 632 and
// 50, and version 3 keeps the values as written.
TEST(SettingsKeys, OlderVersionsConvertScreenOffsets) {
  struct Case {
    const char* text;
    int x, y;
  } cases[] = {
      {"CNF_version = 2\r\nScreen_X = 160\r\nScreen_Y = 26\r\n", 640, 50},
      {"CNF_version = 2\r\nScreen_X = 160\r\nScreen_Y = 26\r\nScreen_Interlace = 0\r\n", 640, 26},
      {"CNF_version = 2\r\nScreen_Y = 26\r\n", 632, 50},
      {"CNF_version = 2\r\n", 632, 50},
      {"CNF_version = 3\r\nScreen_X = 160\r\nScreen_Y = 26\r\n", 160, 26},
      {"CNF_version = -1\r\nScreen_X = 2000000000\r\nScreen_Y = -2000000000\r\n", INT_MAX, INT_MIN},
  };
  for (const Case& c : cases) {
    auto l = parse(c.text);
    EXPECT_EQ(l->settings->Screen_X, c.x) << c.text;
    EXPECT_EQ(l->settings->Screen_Y, c.y) << c.text;
  }
}

// After parsing, a negative timer becomes 5 while 0 and 9 are kept. Trans 0 and 5 become 2 while 4
// is kept, and a file without either value ends with 5 and 2.
TEST(SettingsKeys, ViewerValuesAreMended) {
  struct Case {
    const char* text;
    int timer, trans;
  } cases[] = {
      {"CNF_version = 3\r\n", 5, 2},
      {"CNF_version = 3\r\nJpgView_Timer = 0\r\nJpgView_Trans = 4\r\n", 0, 4},
      {"CNF_version = 3\r\nJpgView_Timer = -3\r\nJpgView_Trans = 5\r\n", 5, 2},
      {"CNF_version = 3\r\nJpgView_Timer = 9\r\nJpgView_Trans = 0\r\n", 9, 2},
  };
  for (const Case& c : cases) {
    auto l = parse(c.text);
    EXPECT_EQ(l->settings->JpgView_Timer, c.timer) << c.text;
    EXPECT_EQ(l->settings->JpgView_Trans, c.trans) << c.text;
  }
}

// The last Menu_Pages line wins. "menu_pages" and unknown names are ignored, and a lowercase
// colour reads as 0.
TEST(SettingsKeys, LaterValuesWinAndUnknownNamesAreIgnored) {
  auto l = parse(
      "CNF_version = 3\r\nMenu_Pages = 2\r\nNo_Such_Key = 4\r\nmenu_pages = 9\r\n"
      "Menu_Pages = 3\r\nGUI_Col_1_ABGR = 00ff8080\r\n");
  EXPECT_EQ(l->settings->Menu_Pages, 3);
  EXPECT_EQ(l->settings->GUI_Col_1_ABGR, 0u);
}

TEST(SettingsKeys, ParseStopsAtABrokenLineButSucceeds) {
  // "Init_Delay=3" has no blanks around '=', so parsing stops there but still returns 0.
  // Menu_Pages, which comes before it, is applied; Init_Delay and Menu_Frame keep their defaults.
  auto l = parse("CNF_version = 3\r\nMenu_Pages = 2\r\nInit_Delay=3\r\nMenu_Frame = 0\r\n");
  EXPECT_EQ(l->result, 0);
  EXPECT_EQ(l->settings->Menu_Pages, 2);
  EXPECT_EQ(l->settings->Init_Delay, 0);
  EXPECT_EQ(l->settings->Menu_Frame, 1);
}

TEST(SettingsKeys, GarbageNeverEscapesTheRecord) {
  uint32_t seed = 99;
  for (int round = 0; round < 100; ++round) {
    // Odd rounds begin with a valid header so that parsing gets past the first pair; even rounds
    // mostly fail at once.
    std::string text = round % 2 ? "CNF_version = 3\r\n" : "";
    for (int i = 0; i < 2000; ++i) {
      // A linear congruential step makes the input repeatable. Bits from 20 upward choose the
      // character, and sizeof - 1 leaves the array's terminating NUL out of the choice.
      seed = seed * 1664525u + 1013904223u;
      // The alphabet mixes pieces of key names, brackets, digits, separators and a few stray
      // bytes, so random text often forms near-valid pairs.
      const char alphabet[] = "PathPad[]0123456789 =\r\nLK_Circle_E1Misc_GUI_Col_ABGR\x01\xFF#";
      text.push_back(alphabet[(seed >> 20) % (sizeof alphabet - 1)]);
    }
    auto l = parse(text);
    // Every text field stays terminated inside its own array.
    const Settings& s = *l->settings;
    // Searches the whole array for a NUL, so a value written up to or past the end of its array
    // fails the check.
    auto terminated = [](const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; };
    EXPECT_TRUE(terminated(s.Misc, sizeof s.Misc)) << round;
    EXPECT_TRUE(terminated(s.Menu_Title, sizeof s.Menu_Title)) << round;
    for (int k = 0; k < kLaunchKeyCount; ++k) {
      EXPECT_TRUE(terminated(s.LK_Path[k], sizeof s.LK_Path[k])) << round << " " << k;
      EXPECT_TRUE(terminated(s.LK_Title[k], sizeof s.LK_Title[k])) << round << " " << k;
    }
    for (int k = 0; k < kMiscCommandCount; ++k)
      EXPECT_TRUE(terminated(miscCommandPath(s, k), kMiscLength + 1)) << round << " " << k;
    for (const auto& pad : l->pad) EXPECT_TRUE(terminated(pad, sizeof pad)) << round;
  }
}

}  // namespace
