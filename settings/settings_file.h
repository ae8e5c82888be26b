// The settings file's text, apart from any device: the tokenizer that splits
// it into name/value pairs, the key table that applies a pair to the record,
// and the composition of the text the writer saves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "settings/settings.h"

// nextConfigPair results.
constexpr int kPairFound = 1;
constexpr int kPairEnd = 0;      // no more text
constexpr int kPairBroken = -1;  // a name not followed by "=": the parse stops here

// Yields the next pair of the NUL-terminated `*cursor`, cutting the text in
// place; `name` and `value` point into it.
int nextConfigPair(char** cursor, char** name, char** value);

// What a parse learnt beyond the record itself.
struct ConfigParse {
  int version = 0;  // CNF_version read so far
  bool hadScreenX = false;
  bool hadScreenY = false;
  bool hadInterlace = false;
};

// Applies one pair. Answers 0, or -1 when a pair other than CNF_version comes
// while the version read so far is 0 (the load fails). Unknown names are
// ignored. `pathPad` may be null.
int applyConfigPair(Settings& settings, char (*pathPad)[kSettingsPathLength + 1],
                    ConfigParse& parse, const char* name, const char* value);

// Parses a whole settings text into a record that holds the defaults, then
// mends what older files wrote and what the viewer cannot use. Answers 0, or -1
// when the text is not a settings file (the record is then unspecified).
int parseConfigText(Settings& settings, char (*pathPad)[kSettingsPathLength + 1], char* text);

// The whole settings file for a record, lines ending in CR LF.
std::string composeConfigText(const Settings& settings,
                              const char (*pathPad)[kSettingsPathLength + 1]);

// The plain keys, in the order the writer puts them (after the MISC block).
enum class SettingKind { Int, Colour, Text };
struct SettingKey {
  const char* name;
  SettingKind kind;
  size_t offset;  // of the field in Settings
  size_t size;    // text fields: the array's size, NUL included
};
extern const std::span<const SettingKey> kSettingKeys;

// The fourteen MISC command keys, in record order.
struct MiscKey {
  const char* name;
  size_t offset;
};
extern const MiscKey kMiscKeys[kMiscCommandCount];

// Value conversions of the settings file.
int parseConfigInt(const char* text);          // decimal, clamped to int
uint64_t parseConfigColour(const char* text);  // upper-case hexadecimal

// Copies `src` into `dst` of `size` bytes (NUL included), cutting it.
void copyCut(char* dst, size_t size, const char* src);
