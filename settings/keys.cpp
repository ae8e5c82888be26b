// The settings file's keys: what each name sets in the record, and how its
// value is read.
#include <climits>
#include <cstdio>
#include <cstring>

#include "settings/settings_file.h"
#include "platform/starts_with.h"

// Each entry holds the field's own name as the file key, its kind, its byte offset in Settings and
// its size; text fields take the whole array's size, so copyCut cuts a value to fit.
#define KX_INT(field) {#field, SettingKind::Int, offsetof(Settings, field), sizeof(int)}
#define KX_COLOUR(field) {#field, SettingKind::Colour, offsetof(Settings, field), sizeof(uint64_t)}
#define KX_TEXT(field) \
  {#field, SettingKind::Text, offsetof(Settings, field), sizeof(Settings::field)}

namespace {

// applyConfigPair looks keys up in this table, and composeConfigText writes them out in this
// order.
const SettingKey kPlainKeys[] = {
    KX_INT(LK_auto_Timer),      KX_INT(Menu_Hide_Paths),    KX_COLOUR(GUI_Col_1_ABGR),
    KX_COLOUR(GUI_Col_2_ABGR),  KX_COLOUR(GUI_Col_3_ABGR),  KX_COLOUR(GUI_Col_4_ABGR),
    KX_COLOUR(GUI_Col_5_ABGR),  KX_COLOUR(GUI_Col_6_ABGR),  KX_COLOUR(GUI_Col_7_ABGR),
    KX_COLOUR(GUI_Col_8_ABGR),  KX_INT(Screen_X),           KX_INT(Screen_Y),
    KX_INT(Init_CDVD_Check),    KX_INT(Screen_Interlace),   KX_INT(Init_Reset_IOP),
    KX_INT(Menu_Pages),         KX_INT(GUI_Swap_Keys),      KX_TEXT(USBD_FILE),
    KX_INT(NET_HOSTwrite),      KX_TEXT(SKIN_FILE),         KX_TEXT(Menu_Title),
    KX_INT(Menu_Frame),         KX_INT(SKIN_Brightness),    KX_INT(TV_mode),
    KX_INT(Popup_Opaque),       KX_INT(Init_Delay),         KX_INT(USBKBD_USED),
    KX_TEXT(USBKBD_FILE),       KX_TEXT(KBDMAP_FILE),       KX_INT(Menu_Show_Titles),
    KX_INT(PathPad_Lock),       KX_TEXT(CNF_Path),          KX_TEXT(USBMASS_FILE),
    KX_TEXT(LANG_FILE),         KX_TEXT(FONT_FILE),         KX_INT(JpgView_Timer),
    KX_INT(JpgView_Trans),      KX_INT(JpgView_Full),       KX_INT(PSU_HugeNames),
    KX_INT(PSU_DateNames),      KX_INT(PSU_NoOverwrite),
};

#undef KX_INT
#undef KX_COLOUR
#undef KX_TEXT

// The offset must come from offsetof on a field of type T, as every table entry's does; any other
// offset reads the record's bytes as the wrong type.
template <typename T>
T& fieldAt(Settings& settings, size_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&settings) + offset);
}

// Matches on the prefix "LK_<name>_E", so any ending after E selects the same key, and the first
// name whose prefix matches wins.
int launchPathKey(const char* name) {
  char prefix[32];
  for (int k = 0; k < kLaunchKeyCount; ++k) {
    std::snprintf(prefix, sizeof prefix, "LK_%s_E", kLaunchKeyNames[k]);
    if (startsWith(name, prefix)) return k;
  }
  return -1;
}

// Unlike launch paths, a title key must match whole.
int titleKey(const char* name) {
  char key[32];
  for (int k = 0; k < kLaunchKeyCount; ++k) {
    std::snprintf(key, sizeof key, "LK_%s_Title", kLaunchKeyNames[k]);
    if (std::strcmp(name, key) == 0) return k;
  }
  return -1;
}

}  // namespace

const std::span<const SettingKey> kSettingKeys{kPlainKeys};

#define KX_MISC(field) {#field, offsetof(Settings, field)}
const MiscKey kMiscKeys[kMiscCommandCount] = {
    KX_MISC(Misc_PS2Disc),      KX_MISC(Misc_FileBrowser),  KX_MISC(Misc_PS2Browser),
    KX_MISC(Misc_PS2Net),       KX_MISC(Misc_PS2PowerOff),  KX_MISC(Misc_HddManager),
    KX_MISC(Misc_TextEditor),   KX_MISC(Misc_JpgViewer),    KX_MISC(Misc_Configure),
    KX_MISC(Misc_Load_CNFprev), KX_MISC(Misc_Load_CNFnext), KX_MISC(Misc_Set_CNF_Path),
    KX_MISC(Misc_Load_CNF),     KX_MISC(Misc_ShowFont),
};
#undef KX_MISC

// Copies at most size - 1 bytes and always ends the copy: with size 4, "ABCDEF" becomes "ABC". A
// zero size writes nothing.
void copyCut(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Skips leading blanks, takes one optional sign, then digits up to the first non-digit; text
// without digits gives 0.
int parseConfigInt(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulated as a negative number so that INT_MIN fits; saturates.
  long long n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // "+2147483648" builds -2147483648, whose negation passes INT_MAX and gives INT_MAX;
    // "-2147483648" fits exactly. Past INT_MIN, n is held at INT_MIN - 1, so later digits cannot
    // overflow the long long.
    n = n * 10 - (*p - '0');
    if (n < INT_MIN) n = static_cast<long long>(INT_MIN) - 1;
  }
  if (negative) return n < INT_MIN ? INT_MIN : static_cast<int>(n);
  if (-n > INT_MAX) return INT_MAX;
  return static_cast<int>(-n);
}

// Only uppercase hex digits count; the first other character, a lowercase letter included, ends
// the value: "80FF00" gives 0x80FF00, "80ff00" gives 0x80.
uint64_t parseConfigColour(const char* text) {
  uint64_t value = 0;
  for (const char* p = text;; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9')
      digit = static_cast<unsigned>(*p - '0');
    else if (*p >= 'A' && *p <= 'F')
      digit = static_cast<unsigned>(*p - 'A' + 10);
    else
      return value;
    value = (value << 4) | digit;  // more than 16 digits keep the last 16
  }
}

// Answers -1 only when a key other than CNF_version comes while the version is still 0, which
// includes after "CNF_version = 0"; unknown keys answer 0 and are ignored.
int applyConfigPair(Settings& settings, char (*pathPad)[kSettingsPathLength + 1],
                    ConfigParse& parse, const char* name, const char* value) {
  if (std::strcmp(name, "CNF_version") == 0) {
    parse.version = parseConfigInt(value);
    return 0;
  }
  if (parse.version == 0) return -1;

  if (int k = launchPathKey(name); k >= 0) {
    copyCut(settings.LK_Path[k], sizeof settings.LK_Path[k], value);
    // The flag makes composeConfigText write Select, Left and Right back even though they have
    // fixed meanings otherwise.
    settings.LK_Flag[k] = 1;
    return 0;
  }
  if (int k = titleKey(name); k >= 0) {
    copyCut(settings.LK_Title[k], sizeof settings.LK_Title[k], value);
    return 0;
  }
  if (std::strcmp(name, "Misc") == 0) {
    // The prefix is stored with a "/" and only affects misc commands read after it: "Misc = MISC"
    // then "Misc_PS2Browser = PS2Browser" gives "MISC/PS2Browser".
    std::snprintf(settings.Misc, sizeof settings.Misc, "%s/", value);
    return 0;
  }
  for (const MiscKey& key : kMiscKeys) {
    if (std::strcmp(name, key.name) == 0) {
      std::snprintf(&fieldAt<char>(settings, key.offset), kMiscLength + 1, "%s%s", settings.Misc,
                    value);
      return 0;
    }
  }
  // "PathPad[07]" gives parseConfigInt("07]") = 7; an index outside the table, or no table, is
  // accepted and dropped.
  if (startsWith(name, "PathPad[")) {
    const int index = parseConfigInt(name + 8);
    if (pathPad != nullptr && index >= 0 && index < kPathPadCount)
      copyCut(pathPad[index], kSettingsPathLength + 1, value);
    return 0;
  }
  for (const SettingKey& key : kSettingKeys) {
    if (std::strcmp(name, key.name) != 0) continue;
    switch (key.kind) {
      case SettingKind::Int:
        fieldAt<int>(settings, key.offset) = parseConfigInt(value);
        break;
      case SettingKind::Colour:
        fieldAt<uint64_t>(settings, key.offset) = parseConfigColour(value);
        break;
      case SettingKind::Text:
        copyCut(&fieldAt<char>(settings, key.offset), key.size, value);
        break;
    }
    // These marks let parseConfigText convert only the screen values the file actually gave.
    if (key.offset == offsetof(Settings, Screen_X)) parse.hadScreenX = true;
    if (key.offset == offsetof(Settings, Screen_Y)) parse.hadScreenY = true;
    if (key.offset == offsetof(Settings, Screen_Interlace)) parse.hadInterlace = true;
    return 0;
  }
  return 0;
}

namespace {

int clampToInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

// Stops at the first refused pair with -1, leaving the record partly changed.
int parseConfigText(Settings& settings, char (*pathPad)[kSettingsPathLength + 1], char* text) {
  ConfigParse parse;
  char* cursor = text;
  char* name = nullptr;
  char* value = nullptr;
  while (nextConfigPair(&cursor, &name, &value) == kPairFound) {
    if (applyConfigPair(settings, pathPad, parse, name, value) < 0) return -1;
  }
  // Files older than version 3 kept the offsets in other units.
  if (parse.version < 3) {
    // In a version 2 file, Screen_X 10 becomes 40, and Screen_Y 10 without Screen_Interlace
    // becomes 18; clampToInt keeps large values from overflowing int.
    if (parse.hadScreenX) settings.Screen_X = clampToInt(settings.Screen_X * 4LL);
    if (parse.hadScreenY && !parse.hadInterlace)
      settings.Screen_Y = clampToInt(settings.Screen_Y * 2LL - 2);
  }
  // Applied on every successful parse: a negative timer becomes 5, a transition outside 1 to 4
  // becomes 2.
  if (settings.JpgView_Timer < 0) settings.JpgView_Timer = 5;
  if (settings.JpgView_Trans < 1 || settings.JpgView_Trans > 4) settings.JpgView_Trans = 2;
  return 0;
}
