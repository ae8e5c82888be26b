// The live Settings record, the PathPad and the record's defaults.
#include <cstdio>
#include <cstring>

#include "settings/settings_file.h"
#include "ui/display.h"
#include "ui/messages.h"

// The live record that every part of the program reads and writes; fillDefaultSettings resets it
// field by field.
Settings gSettings;
// Each PathPad entry holds up to kSettingsPathLength characters plus its NUL, the same size as a
// record path.
char gPathPad[kPathPadCount][kSettingsPathLength + 1];

// The index is the launch key number, so kKeyCircle (1) names "Circle", kKeySelect (12) "Select"
// and kKeyRight (14) "Right"; the settings file's keys are built from these spellings.
const char* const kLaunchKeyNames[kLaunchKeyCount] = {
    "auto", "Circle", "Cross", "Square", "Triangle", "L1",   "R1",    "L2",
    "R2",   "L3",     "R3",    "Start",  "Select",   "Left", "Right",
};

// Adds the byte offset from kMiscKeys to the record's address; k must lie in 0 to
// kMiscCommandCount - 1, since the table is read without a range check.
char* miscCommandPath(Settings& settings, int k) {
  return reinterpret_cast<char*>(&settings) + kMiscKeys[k].offset;
}

const char* miscCommandPath(const Settings& settings, int k) {
  return reinterpret_cast<const char*>(&settings) + kMiscKeys[k].offset;
}

// n counts from 1, so n = 1 picks colours[0], which is GUI_Col_1_ABGR; n outside 1 to 8 is not
// checked.
uint64_t& guiColour(Settings& settings, int n) {
  uint64_t* colours[] = {&settings.GUI_Col_1_ABGR, &settings.GUI_Col_2_ABGR,
                         &settings.GUI_Col_3_ABGR, &settings.GUI_Col_4_ABGR,
                         &settings.GUI_Col_5_ABGR, &settings.GUI_Col_6_ABGR,
                         &settings.GUI_Col_7_ABGR, &settings.GUI_Col_8_ABGR};
  return *colours[n - 1];
}

// Reuses the non-const lookup and only reads the value through the reference it returns.
uint64_t guiColour(const Settings& settings, int n) {
  return guiColour(const_cast<Settings&>(settings), n);
}

void fillDefaultSettings(Settings& s) {
  // Zeroing first leaves every text empty and every number not set below at 0, such as
  // JpgView_Full and the PSU_ flags.
  std::memset(&s, 0, sizeof s);
  // A fresh record launches the file browser from Circle, and flag 1 marks that path as given.
  copyCut(s.LK_Path[kKeyCircle], sizeof s.LK_Path[kKeyCircle], "MISC/FileBrowser");
  s.LK_Flag[kKeyCircle] = 1;
  // The MISC wording of a fresh record is always the built-in one; the
  // language file re-words it after the load.
  const char* misc = defaultMessageText(kMsgMisc);
  // With a wording "W" and a command text "T", Misc becomes "W/" and each command path "W/T", cut
  // to kMiscLength characters.
  std::snprintf(s.Misc, sizeof s.Misc, "%s/", misc);
  for (int k = 0; k < kMiscCommandCount; ++k)
    std::snprintf(miscCommandPath(s, k), kMiscLength + 1, "%s/%s", misc,
                  defaultMessageText(kMsgFirstMiscCommand + k));
  s.Menu_Frame = 1;
  s.LK_auto_Timer = 10;
  s.Menu_Hide_Paths = 1;
  s.GUI_Col_1_ABGR = 0x808080;
  s.GUI_Col_2_ABGR = 0x404040;
  s.GUI_Col_3_ABGR = 0x000060;
  s.GUI_Col_4_ABGR = 0;
  s.GUI_Col_5_ABGR = 0xFF00FF;
  s.GUI_Col_6_ABGR = 0xFF0000;
  s.GUI_Col_7_ABGR = 0;
  s.GUI_Col_8_ABGR = 0;
  // The screen offsets are copied from gLayout, so the layout must be set before a record is
  // filled.
  s.Screen_X = gLayout.defaultX;
  s.Screen_Y = gLayout.defaultY;
  s.Init_CDVD_Check = 0;
  s.Screen_Interlace = 1;
  s.Init_Reset_IOP = 1;
  s.Menu_Pages = 1;
  s.GUI_Swap_Keys = 0;
  s.NET_HOSTwrite = 0;
  s.SKIN_Brightness = 50;
  s.TV_mode = 0;
  s.Popup_Opaque = 0;
  s.Init_Delay = 0;
  s.USBKBD_USED = 1;
  s.Menu_Show_Titles = 1;
  s.PathPad_Lock = 0;
  // Negative until a file has been read successfully.
  s.JpgView_Timer = -1;
  s.JpgView_Trans = -1;
}

// Index 99 gives "KESTRELUX99.CNF", 15 characters, which fits in 16 bytes; index 100 needs 16
// characters plus its NUL and gets -1.
int settingsFileName(int index, char* out) {
  char name[32];
  if (index == 0)
    std::snprintf(name, sizeof name, "KESTRELUX.CNF");
  else
    std::snprintf(name, sizeof name, "KESTRELUX%i.CNF", index);
  // The length is checked before anything is copied, so `out` is left untouched when the answer is
  // -1.
  if (std::strlen(name) >= static_cast<size_t>(kSettingsNameSize)) return -1;
  std::memcpy(out, name, std::strlen(name) + 1);
  return 0;
}
