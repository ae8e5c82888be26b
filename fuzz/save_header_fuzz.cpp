// Save-transfer headers and titles from outside: PSU headers decoded and
// encoded again, their names checked, and titles turned to ASCII.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "browser/save_transfer.h"
#include "browser/titles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + kPsuHeaderSize <= size; at += kPsuHeaderSize) {
    PsuHeader h;
    decodePsuHeader(data + at, h);
    safeSaveName(h.name);
    uint8_t again[kPsuHeaderSize];
    encodePsuHeader(h, again);
    psuPadding(h.size);
  }
  const std::string title(reinterpret_cast<const char*>(data), size > 256 ? 256 : size);
  std::vector<char> ascii(title.size() + 1);
  titleToAscii(ascii.data(), title.c_str());
  return 0;
}
