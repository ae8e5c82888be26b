// The text of the settings file for a record.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "settings/settings_file.h"

namespace {

void appendf(std::string& out, const char* format, ...) __attribute__((format(__printf__, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char line[2 * (kSettingsPathLength + 64)];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

// A text value ends at a line end: a line end inside it would start a line of
// its own in the file.
std::string_view lineValue(const char* text) {
  return std::string_view(text, std::strcspn(text, "\r\n"));
}

void appendText(std::string& out, const char* key, const char* text) {
  const std::string_view value = lineValue(text);
  out.append(key).append(" = ").append(value).append("\r\n");
}

// The command's name: its path without the MISC prefix.
const char* commandName(const char* path, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(path, prefix, n) == 0) return path + n;
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

std::string composeConfigText(const Settings& s, const char (*pathPad)[kSettingsPathLength + 1]) {
  std::string out;
  out.reserve(64 * 1024);
  out.append("CNF_version = 3\r\n");

  char key[64];
  for (int k = 0; k < kLaunchKeyCount; ++k) {
    // Select, Left and Right have fixed meanings unless a file gave them one.
    if (k >= kKeySelect && !s.LK_Flag[k]) continue;
    std::snprintf(key, sizeof key, "LK_%s_E1", kLaunchKeyNames[k]);
    appendText(out, key, s.LK_Path[k]);
  }

  // The prefix is stored with its "/", the file holds it without.
  std::string_view prefix = lineValue(s.Misc);
  if (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  out.append("Misc = ").append(prefix).append("\r\n");
  for (int k = 0; k < kMiscCommandCount; ++k)
    appendText(out, kMiscKeys[k].name, commandName(miscCommandPath(s, k), s.Misc));

  const char* base = reinterpret_cast<const char*>(&s);
  for (const SettingKey& k : kSettingKeys) {
    const char* field = base + k.offset;
    switch (k.kind) {
      case SettingKind::Int:
        appendf(out, "%s = %d\r\n", k.name, *reinterpret_cast<const int*>(field));
        break;
      case SettingKind::Colour:
        appendf(out, "%s = %08" PRIX64 "\r\n", k.name, *reinterpret_cast<const uint64_t*>(field));
        break;
      case SettingKind::Text:
        appendText(out, k.name, field);
        break;
    }
  }

  for (int k = 0; k < kLaunchKeyCount; ++k) {
    if (s.LK_Title[k][0] == 0) continue;
    std::snprintf(key, sizeof key, "LK_%s_Title", kLaunchKeyNames[k]);
    appendText(out, key, s.LK_Title[k]);
  }
  appendf(out, "PathPad_Lock = %d\r\n", s.PathPad_Lock);
  if (pathPad != nullptr) {
    for (int i = 0; i < kPathPadCount; ++i) {
      if (pathPad[i][0] == 0) continue;
      std::snprintf(key, sizeof key, "PathPad[%02d]", i);
      appendText(out, key, pathPad[i]);
    }
  }
  return out;
}
