// The Settings record: every user setting, read by the whole program by the
// settings file's key names, with the settings file's reader and writer, the
// numbered settings files that serve as menu pages, and the CNF_Path rule.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kLaunchKeyCount = 15;
constexpr int kMiscCommandCount = 14;
constexpr int kPathPadCount = 30;

// Longest text each field accepts; every array has room for its NUL.
constexpr int kSettingsPathLength = 1024;
constexpr int kTitleLength = 71;
constexpr int kMiscLength = 63;
constexpr int kMenuTitleLength = 40;

// Launch keys by index, as they are named in the settings file's keys
// (case-sensitive): 0 "auto", 1 "Circle" ... 14 "Right".
extern const char* const kLaunchKeyNames[kLaunchKeyCount];
constexpr int kKeyAuto = 0;
constexpr int kKeyCircle = 1;
constexpr int kKeySelect = 12;
constexpr int kKeyLeft = 13;
constexpr int kKeyRight = 14;

// MISC commands in record order; command k is worded by message 15 + k.
enum MiscCommand {
  kMiscPS2Disc,
  kMiscFileBrowser,
  kMiscPS2Browser,
  kMiscPS2Net,
  kMiscPS2PowerOff,
  kMiscHddManager,
  kMiscTextEditor,
  kMiscJpgViewer,
  kMiscConfigure,
  kMiscLoadCnfPrev,
  kMiscLoadCnfNext,
  kMiscSetCnfPath,
  kMiscLoadCnf,
  kMiscShowFont,
};

struct Settings {
  char CNF_Path[kSettingsPathLength + 1];
  char LK_Path[kLaunchKeyCount][kSettingsPathLength + 1];  // file key "LK_%s_E1"
  char LK_Title[kLaunchKeyCount][kTitleLength + 1];        // file key "LK_%s_Title"
  int LK_Flag[kLaunchKeyCount];  // 1 when the file gave the key a launch path
  char Misc[kMiscLength + 1];    // the MISC prefix, with its trailing "/"
  // The MISC command paths: the prefix followed by the command's name.
  char Misc_PS2Disc[kMiscLength + 1];
  char Misc_FileBrowser[kMiscLength + 1];
  char Misc_PS2Browser[kMiscLength + 1];
  char Misc_PS2Net[kMiscLength + 1];
  char Misc_PS2PowerOff[kMiscLength + 1];
  char Misc_HddManager[kMiscLength + 1];
  char Misc_TextEditor[kMiscLength + 1];
  char Misc_JpgViewer[kMiscLength + 1];
  char Misc_Configure[kMiscLength + 1];
  char Misc_Load_CNFprev[kMiscLength + 1];
  char Misc_Load_CNFnext[kMiscLength + 1];
  char Misc_Set_CNF_Path[kMiscLength + 1];
  char Misc_Load_CNF[kMiscLength + 1];
  char Misc_ShowFont[kMiscLength + 1];
  char USBD_FILE[kSettingsPathLength + 1];
  char USBKBD_FILE[kSettingsPathLength + 1];
  char USBMASS_FILE[kSettingsPathLength + 1];
  char KBDMAP_FILE[kSettingsPathLength + 1];
  char SKIN_FILE[kSettingsPathLength + 1];
  char Menu_Title[kMenuTitleLength + 1];
  char LANG_FILE[kSettingsPathLength + 1];
  char FONT_FILE[kSettingsPathLength + 1];
  int Menu_Frame;
  int LK_auto_Timer;  // seconds
  int Menu_Hide_Paths;
  uint64_t GUI_Col_1_ABGR;  // background
  uint64_t GUI_Col_2_ABGR;  // frames
  uint64_t GUI_Col_3_ABGR;  // selection, message and hint lines
  uint64_t GUI_Col_4_ABGR;  // normal text
  uint64_t GUI_Col_5_ABGR;  // graph colours 5 to 8
  uint64_t GUI_Col_6_ABGR;
  uint64_t GUI_Col_7_ABGR;
  uint64_t GUI_Col_8_ABGR;
  int Screen_X;
  int Screen_Y;
  int Init_CDVD_Check;
  int Screen_Interlace;
  int Init_Reset_IOP;
  int Menu_Pages;
  int GUI_Swap_Keys;
  int NET_HOSTwrite;
  int SKIN_Brightness;
  int TV_mode;  // 0 by region, 1 NTSC, 2 PAL
  int Popup_Opaque;
  int Init_Delay;  // seconds
  int USBKBD_USED;
  int Menu_Show_Titles;
  int PathPad_Lock;
  int JpgView_Timer;  // seconds
  int JpgView_Trans;  // 1 to 4
  int JpgView_Full;
  int PSU_HugeNames;
  int PSU_DateNames;
  int PSU_NoOverwrite;
};

// The live record. A load starts it from the defaults every time; the launch
// tail has nothing to release.
extern Settings gSettings;

// The browser's stored folders; read and written with the settings file and
// emptied at the start of every load.
extern char gPathPad[kPathPadCount][kSettingsPathLength + 1];

// The command path of MISC command k (0-13) in a record.
char* miscCommandPath(Settings& settings, int k);
const char* miscCommandPath(const Settings& settings, int k);
// GUI colour n (1-8) of a record.
uint64_t& guiColour(Settings& settings, int n);
uint64_t guiColour(const Settings& settings, int n);

// The defaults of a fresh record (MISC wording from the built-in texts,
// Screen_X/Screen_Y from the screen layout's default offsets).
void fillDefaultSettings(Settings& settings);

// "KESTRELUX.CNF" for index 0, else "KESTRELUX%i.CNF". `out` holds at least
// kSettingsNameSize bytes; answers -1 (and writes nothing) when the name would
// not fit.
constexpr int kSettingsNameSize = 16;
int settingsFileName(int index, char* out);

// Both write their outcome into `message` (the launcher message: at most
// kSettingsMessageSize bytes with the NUL) and answer 0 or -1.
constexpr int kSettingsMessageSize = 1024 + 1;
int loadConfig(char* message, const char* name);
int saveConfig(char* message, const char* name);

// The launcher message after a load is the load's message text followed by a
// tail (" (path)" or " name"); when the language changes, the tail is kept and
// the text is re-worded in the new language.
std::string loadMessageTail(const char* message, int loadResult);
void rewordLoadMessage(char* message, int loadResult, std::string_view tail);

// CNF_Path, when set and resolvable, becomes the launch folder.
void applyCnfPath();
