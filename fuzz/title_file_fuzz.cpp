// Any bytes as the files a save's title is read from: a save folder's
// icon.sys, a first-generation save and a PSU file, read through the
// browser's own title reader on the console's devices.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "browser/listing.h"
#include "browser/titles.h"
#include "fuzz_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzConsole();
  putConsoleFile("mc0/SAVE/icon.sys", data, size);
  putConsoleFile("mass/SAVE/icon.sys", data, size);
  putConsoleFile("mass/GAME.PSU", data, size);
  // A first-generation save is whole 8 KiB blocks.
  std::vector<uint8_t> blocks(data, data + size);
  blocks.resize((size / 8192 + 1) * 8192);
  putConsoleFile("mass/BESLES-00000", blocks.data(), blocks.size());
  putConsoleFile("mass/ODD", data, size);
  static std::vector<FileEntry> entries(kFolderListMax);
  for (const char* folder : {"mc0:/", "mass:/"}) {
    const int n = readDirectory(folder, entries.data(), kFolderListMax);
    for (int i = 0; i < n; ++i) {
      char title[sizeof entries[0].title], ascii[sizeof entries[0].title * 2];
      if (readGameTitle(folder, entries[(size_t)i], title) == 0) titleToAscii(ascii, title);
    }
  }
  return 0;
}
