// The settings text the writer saves, and reading it back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "settings/settings_file.h"
#include "ui/display.h"

namespace {

// Holds one buffer per path-pad entry, each one byte longer than kSettingsPathLength for the
// terminator; the `= {}` makes every entry start as an empty string, which the writer then leaves
// out of the text.
struct Pad {
  char e[kPathPadCount][kSettingsPathLength + 1] = {};
};

// The screen position defaults are copied from gLayout, so they must be set before
// fillDefaultSettings; 632 and 50 are what the expected texts below show as Screen_X and Screen_Y.
std::unique_ptr<Settings> defaults() {
  gLayout.defaultX = 632;
  gLayout.defaultY = 50;
  auto s = std::make_unique<Settings>();
  fillDefaultSettings(*s);
  return s;
}

// Pins the exact bytes for a default record and an all-empty pad: every pair is "Name = value"
// ending in CR LF, colours are eight uppercase hex digits, and no PathPad lines appear.
TEST(SettingsCompose, DefaultRecordByteForByte) {
  auto s = defaults();
  auto pad = std::make_unique<Pad>();
  // Misc command values are written without the stored prefix: Misc holds "MISC/" but is written
  // as "MISC", and Misc_PS2Disc holds "MISC/PS2Disc" but is written as "PS2Disc"; the Circle key
  // path keeps its full "MISC/FileBrowser".
  const std::string expected =
      "CNF_version = 3\r\n"
      "LK_auto_E1 = \r\nLK_Circle_E1 = MISC/FileBrowser\r\nLK_Cross_E1 = \r\n"
      "LK_Square_E1 = \r\nLK_Triangle_E1 = \r\nLK_L1_E1 = \r\nLK_R1_E1 = \r\nLK_L2_E1 = \r\n"
      "LK_R2_E1 = \r\nLK_L3_E1 = \r\nLK_R3_E1 = \r\nLK_Start_E1 = \r\n"
      "Misc = MISC\r\nMisc_PS2Disc = PS2Disc\r\nMisc_FileBrowser = FileBrowser\r\n"
      "Misc_PS2Browser = PS2Browser\r\nMisc_PS2Net = PS2Net\r\nMisc_PS2PowerOff = PS2PowerOff\r\n"
      "Misc_HddManager = HddManager\r\nMisc_TextEditor = TextEditor\r\n"
      "Misc_JpgViewer = JpgViewer\r\nMisc_Configure = Configure\r\n"
      "Misc_Load_CNFprev = Load CNF--\r\nMisc_Load_CNFnext = Load CNF++\r\n"
      "Misc_Set_CNF_Path = Set CNF_Path\r\nMisc_Load_CNF = Load CNF\r\n"
      "Misc_ShowFont = ShowFont\r\n"
      "LK_auto_Timer = 10\r\nMenu_Hide_Paths = 1\r\n"
      "GUI_Col_1_ABGR = 00808080\r\nGUI_Col_2_ABGR = 00404040\r\nGUI_Col_3_ABGR = 00000060\r\n"
      "GUI_Col_4_ABGR = 00000000\r\nGUI_Col_5_ABGR = 00FF00FF\r\nGUI_Col_6_ABGR = 00FF0000\r\n"
      "GUI_Col_7_ABGR = 00000000\r\nGUI_Col_8_ABGR = 00000000\r\n"
      "Screen_X = 632\r\nScreen_Y = 50\r\nInit_CDVD_Check = 0\r\nScreen_Interlace = 1\r\n"
      "Init_Reset_IOP = 1\r\nMenu_Pages = 1\r\nGUI_Swap_Keys = 0\r\nUSBD_FILE = \r\n"
      "NET_HOSTwrite = 0\r\nSKIN_FILE = \r\nMenu_Title = \r\nMenu_Frame = 1\r\n"
      "SKIN_Brightness = 50\r\nTV_mode = 0\r\nPopup_Opaque = 0\r\nInit_Delay = 0\r\n"
      "USBKBD_USED = 1\r\nUSBKBD_FILE = \r\nKBDMAP_FILE = \r\nMenu_Show_Titles = 1\r\n"
      "PathPad_Lock = 0\r\nCNF_Path = \r\nUSBMASS_FILE = \r\nLANG_FILE = \r\nFONT_FILE = \r\n"
      "JpgView_Timer = -1\r\nJpgView_Trans = -1\r\nJpgView_Full = 0\r\nPSU_HugeNames = 0\r\n"
      "PSU_DateNames = 0\r\nPSU_NoOverwrite = 0\r\n"
      "PathPad_Lock = 0\r\n";
  EXPECT_EQ(composeConfigText(*s, pad->e), expected);
}

// Every field set to a value of its own.
std::unique_ptr<Settings> everyFieldSet() {
  // Starts from the defaults and moves every field away from them, so a field that the writer
  // drops or the reader skips shows up as a mismatch.
  auto s = defaults();
  std::snprintf(s->CNF_Path, sizeof s->CNF_Path, "mass:/CONF/");
  for (int k = 0; k < kLaunchKeyCount; ++k) {
    // Each key's path and title carry its index, so for example key 14 gets "mc0:/APP14/BOOT.ELF"
    // and a value that lands in the wrong slot is caught.
    std::snprintf(s->LK_Path[k], sizeof s->LK_Path[k], "mc0:/APP%d/BOOT.ELF", k);
    std::snprintf(s->LK_Title[k], sizeof s->LK_Title[k], "Title %d", k);
    s->LK_Flag[k] = 1;
  }
  // Commands are given the same "MENU/" prefix that Misc holds, so that the writer strips it and
  // the reader adds it back. miscCommandPath returns a bare pointer, so the size comes from
  // kMiscLength + 1 rather than sizeof.
  std::snprintf(s->Misc, sizeof s->Misc, "MENU/");
  for (int k = 0; k < kMiscCommandCount; ++k)
    std::snprintf(miscCommandPath(*s, k), kMiscLength + 1, "MENU/Cmd %d", k);
  std::snprintf(s->USBD_FILE, sizeof s->USBD_FILE, "mc0:/USBD.IRX");
  std::snprintf(s->USBKBD_FILE, sizeof s->USBKBD_FILE, "mc0:/KBD.IRX");
  std::snprintf(s->USBMASS_FILE, sizeof s->USBMASS_FILE, "mc0:/MASS.IRX");
  std::snprintf(s->KBDMAP_FILE, sizeof s->KBDMAP_FILE, "mc0:/KBD.MAP");
  std::snprintf(s->SKIN_FILE, sizeof s->SKIN_FILE, "mc0:/SKIN.JPG");
  // Trailing blanks check that the reader keeps the value up to the line end instead of trimming
  // it.
  std::snprintf(s->Menu_Title, sizeof s->Menu_Title, "My menu  ");
  std::snprintf(s->LANG_FILE, sizeof s->LANG_FILE, "mc0:/FR.LNG");
  std::snprintf(s->FONT_FILE, sizeof s->FONT_FILE, "mc0:/FR.FNT");
  // Fields receive 2, 3, 4 and so on in list order, so Menu_Frame gets 2 and PSU_NoOverwrite, the
  // 22nd field, gets 23. The round-trip check walks the same list in the same order.
  int n = 2;
  for (int* field : {&s->Menu_Frame, &s->LK_auto_Timer, &s->Menu_Hide_Paths, &s->Screen_X,
                     &s->Screen_Y, &s->Init_CDVD_Check, &s->Screen_Interlace, &s->Init_Reset_IOP,
                     &s->Menu_Pages, &s->GUI_Swap_Keys, &s->NET_HOSTwrite, &s->SKIN_Brightness,
                     &s->TV_mode, &s->Popup_Opaque, &s->Init_Delay, &s->USBKBD_USED,
                     &s->Menu_Show_Titles, &s->PathPad_Lock, &s->JpgView_Full,
                     &s->PSU_HugeNames, &s->PSU_DateNames, &s->PSU_NoOverwrite})
    *field = n++;
  // Screen_Y is overwritten after the loop so that a negative number is also carried through; the
  // check loop expects -7 for this one field.
  s->Screen_Y = -7;
  // 12 and 3 are values the reader keeps; values it replaces are tested separately.
  s->JpgView_Timer = 12;
  s->JpgView_Trans = 3;
  // Colour c is the constant shifted right by 4*c bits, so c=1 gives 0x0123456789ABCDE and c=7
  // gives 0x012345678, which makes each colour different.
  for (int c = 1; c <= 8; ++c) guiColour(*s, c) = 0x0123456789ABCDEFull >> (4 * c);
  // Colour 8 is replaced with a value that uses all sixteen hex digits, so a writer or reader that
  // kept only 32 bits would fail.
  guiColour(*s, 8) = 0xFEDCBA9876543210ull;
  return s;
}

TEST(SettingsCompose, RoundTripOfEveryField) {
  auto written = everyFieldSet();
  auto pad = std::make_unique<Pad>();
  // Entries 0, 17 and 29 are set while the others stay empty, so the reader must fill only the
  // indexes that were written.
  std::snprintf(pad->e[0], sizeof pad->e[0], "mc0:/");
  std::snprintf(pad->e[17], sizeof pad->e[17], "hdd0:/__common/");
  std::snprintf(pad->e[29], sizeof pad->e[29], "host:");

  std::string text = composeConfigText(*written, pad->e);
  // The record is read into a fresh default record, so any field the reader ignores keeps its
  // default and fails the field-by-field checks.
  auto read = defaults();
  auto readPad = std::make_unique<Pad>();
  // parseConfigText takes a writable buffer, so it works on a copy and `text` stays available for
  // the byte comparison.
  std::string parsed = text;
  ASSERT_EQ(parseConfigText(*read, readPad->e, parsed.data()), 0);
  // Writing the record that was read must reproduce the same bytes.
  EXPECT_EQ(composeConfigText(*read, readPad->e), text);
  // Field by field against the values set, so that a field both the writer
  // and the reader leave out cannot pass.
  int n = 2;
  for (int Settings::*field : {&Settings::Menu_Frame, &Settings::LK_auto_Timer, &Settings::Menu_Hide_Paths,
                               &Settings::Screen_X, &Settings::Screen_Y, &Settings::Init_CDVD_Check,
                               &Settings::Screen_Interlace, &Settings::Init_Reset_IOP, &Settings::Menu_Pages,
                               &Settings::GUI_Swap_Keys, &Settings::NET_HOSTwrite, &Settings::SKIN_Brightness,
                               &Settings::TV_mode, &Settings::Popup_Opaque, &Settings::Init_Delay,
                               &Settings::USBKBD_USED, &Settings::Menu_Show_Titles, &Settings::PathPad_Lock,
                               &Settings::JpgView_Full, &Settings::PSU_HugeNames, &Settings::PSU_DateNames,
                               &Settings::PSU_NoOverwrite}) {
    // n still advances for Screen_Y, so the failure message for any field names the value it was
    // given.
    const int want = field == &Settings::Screen_Y ? -7 : n;
    EXPECT_EQ((*read).*field, want) << "field set to " << n;
    ++n;
  }
  EXPECT_EQ(read->JpgView_Timer, 12);
  EXPECT_EQ(read->JpgView_Trans, 3);
  // Stops at 7 because colour 8 was replaced and is checked against its own value further down.
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(guiColour(*read, c), 0x0123456789ABCDEFull >> (4 * c)) << c;
  for (const auto& [got, want] : {std::pair{read->USBD_FILE, "mc0:/USBD.IRX"}, {read->USBKBD_FILE, "mc0:/KBD.IRX"},
                                  {read->USBMASS_FILE, "mc0:/MASS.IRX"}, {read->KBDMAP_FILE, "mc0:/KBD.MAP"},
                                  {read->SKIN_FILE, "mc0:/SKIN.JPG"}, {read->LANG_FILE, "mc0:/FR.LNG"},
                                  {read->FONT_FILE, "mc0:/FR.FNT"}})
    EXPECT_STREQ(got, want);
  for (int k = 0; k < kMiscCommandCount; ++k)
    EXPECT_EQ(std::string(miscCommandPath(*read, k)), "MENU/Cmd " + std::to_string(k));
  // Compares the whole flag array at once, including keys whose flags were never looked at by
  // name.
  EXPECT_EQ(std::memcmp(read->LK_Flag, written->LK_Flag, sizeof read->LK_Flag), 0);
  for (int i = 0; i < kPathPadCount; ++i) EXPECT_STREQ(readPad->e[i], pad->e[i]);
  EXPECT_STREQ(read->Misc, "MENU/");
  // Index 13 of miscCommandPath is the slot that Misc_ShowFont names.
  EXPECT_STREQ(read->Misc_ShowFont, "MENU/Cmd 13");
  // kKeyRight is index 14, as the "APP14" path shows.
  EXPECT_STREQ(read->LK_Path[kKeyRight], "mc0:/APP14/BOOT.ELF");
  EXPECT_STREQ(read->LK_Title[0], "Title 0");
  EXPECT_STREQ(read->CNF_Path, "mass:/CONF/");
  EXPECT_STREQ(read->Menu_Title, "My menu  ");
  EXPECT_EQ(read->Screen_Y, -7);
  EXPECT_EQ(read->PSU_NoOverwrite, written->PSU_NoOverwrite);
  EXPECT_EQ(read->GUI_Col_8_ABGR, 0xFEDCBA9876543210ull);
}

TEST(SettingsCompose, ExtraKeysOnlyWhenGivenAndTitlesOnlyWhenSet) {
  auto s = defaults();
  // A path without its flag is not written: the Left key gets a path here but no LK_Left_E1 line.
  // A set flag with an empty path still writes an empty LK_Right_E1 line right after Start.
  std::snprintf(s->LK_Path[kKeyLeft], sizeof s->LK_Path[kKeyLeft], "MISC/Load CNF--");
  s->LK_Flag[kKeyRight] = 1;
  // Index 3 is written as LK_Square_Title, and only titles that are set appear, after
  // PSU_NoOverwrite and before the final PathPad_Lock.
  std::snprintf(s->LK_Title[3], sizeof s->LK_Title[3], "Sq");
  // A null pad is accepted and gives no PathPad lines.
  const std::string text = composeConfigText(*s, nullptr);
  EXPECT_EQ(text.find("LK_Select_E1"), std::string::npos);
  EXPECT_EQ(text.find("LK_Left_E1"), std::string::npos);
  EXPECT_NE(text.find("LK_Start_E1 = \r\nLK_Right_E1 = \r\nMisc = MISC\r\n"), std::string::npos);
  EXPECT_NE(text.find("PSU_NoOverwrite = 0\r\nLK_Square_Title = Sq\r\nPathPad_Lock = 0\r\n"),
            std::string::npos);
}

TEST(SettingsCompose, ReadingBackReplacesOnlyOutOfRangeViewerValues) {
  auto s = everyFieldSet();
  // -4 and 9 are written as they are, and the reader turns them into 5 and 2. Putting them back on
  // the read record and writing it again must give the original text, which shows that nothing
  // else changed.
  s->JpgView_Timer = -4;
  s->JpgView_Trans = 9;
  const std::string text = composeConfigText(*s, nullptr);
  std::string parsed = text;
  auto read = defaults();
  ASSERT_EQ(parseConfigText(*read, nullptr, parsed.data()), 0);
  EXPECT_EQ(read->JpgView_Timer, 5);
  EXPECT_EQ(read->JpgView_Trans, 2);
  read->JpgView_Timer = -4;
  read->JpgView_Trans = 9;
  EXPECT_EQ(composeConfigText(*read, nullptr), text);
}

TEST(SettingsCompose, LineEndsInsideATextCannotAddLines) {
  auto s = defaults();
  // A text is cut at its first line end, so the injected CNF_Path pair is never written. The
  // expected text shows SKIN_FILE ending at "host:a", and "mc1:/" appears nowhere.
  std::snprintf(s->SKIN_FILE, sizeof s->SKIN_FILE, "host:a\r\nCNF_Path = mc1:/");
  // A lone LF also ends the value. Index 0 is written as LK_auto_E1.
  std::snprintf(s->LK_Path[0], sizeof s->LK_Path[0], "mc0:/X.ELF\nLK_Cross_E1 = y");
  const std::string text = composeConfigText(*s, nullptr);
  EXPECT_NE(text.find("SKIN_FILE = host:a\r\nMenu_Title"), std::string::npos);
  EXPECT_NE(text.find("LK_auto_E1 = mc0:/X.ELF\r\nLK_Circle"), std::string::npos);
  EXPECT_EQ(text.find("mc1:/"), std::string::npos);
}

}  // namespace
