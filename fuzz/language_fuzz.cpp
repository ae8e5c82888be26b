// Any bytes as a language file, entry by entry.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  const char* cursor = text.data();
  for (int guard = 0; guard < 1 << 20; ++guard) {
    const char* index = nullptr;
    const char* entry = nullptr;
    if (parseLanguageEntry(&cursor, &index, &entry) < 0) break;
  }
  return 0;
}
