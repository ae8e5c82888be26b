// Any bytes as a settings file: the tokenizer and key table must stay inside
// their buffers and fields.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Settings settings;
  static char pathPad[kPathPadCount][kSettingsPathLength + 1];
  std::vector<char> text(data, data + size);
  text.push_back(0);  // the reader terminates the file it read
  fillDefaultSettings(settings);
  parseConfigText(settings, pathPad, text.data());
  return 0;
}
