// PC save files from outside: every reader over the same bytes (content
// detection first, then each format's reader directly, so that a file that
// does not carry a format's magic still reaches its deeper checks), and the
// LZARI decoder with a small bound. Whatever a reader answers, a success
// must hold only names and sizes a card can take, and reading only the title
// (as a listing with titles does) gives the title the whole read gives. The
// bytes are also listed with titles on the console's stick under every save
// file name, through the browser's own title reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/listing.h"
#include "browser/save_formats/lzari.h"
#include "browser/save_formats/unpacked_save.h"
#include "browser/save_transfer.h"
#include "browser/titles.h"
#include "fuzz_console.h"

namespace {

void checkSave(const UnpackedSave& save) {
  if (!safeSaveName(save.name.c_str())) std::abort();
  uint64_t total = 0;
  for (const UnpackedFile& f : save.files) {
    if (!safeSaveName(f.name.c_str())) std::abort();
    total += f.data.size();
  }
  if (total > kSaveBytesMax || save.files.size() > (size_t)kSaveFilesMax) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UnpackedSave save;
  if (readSaveFile(data, size, "fuzz.psu", save) == 0) checkSave(save);
  if (readSaveFile(data, size, "fuzz.max", save) == 0) checkSave(save);
  int (*const readers[])(const uint8_t*, size_t, UnpackedSave&) = {readPsuSave, readMaxSave, readCodeBreakerSave,
                                                                   readSharkPortSave, readPsvSave};
  for (auto read : readers) {
    UnpackedSave raw;
    read(data, size, raw);
  }
  std::vector<uint8_t> out;
  const size_t bound = size ? data[0] * 64u : 0;
  unpackLzari(data, size, bound, out);
  if (out.size() > bound) std::abort();
  char title[65];
  unpackedSaveTitle(save, title, sizeof title);
  for (const char* name : {"fuzz.psu", "fuzz.max", "fuzz.cbs", "fuzz.sps", "fuzz.xps", "fuzz.psv"}) {
    UnpackedSave whole, titled;
    const int full = readSaveFile(data, size, name, whole);
    const int brief = readSaveFile(data, size, name, titled, true);
    if (full == 0) {
      checkSave(whole);
      if (brief != 0) std::abort();
      char a[65], b[65];
      const bool hasA = unpackedSaveTitle(whole, a, sizeof a), hasB = unpackedSaveTitle(titled, b, sizeof b);
      if (hasA != hasB || (hasA && std::strcmp(a, b) != 0)) std::abort();
    }
  }
  fuzzConsole();
  removeConsoleTree("mass/SAVES");
  for (const char* name : {"GAME.PSU", "GAME.MAX", "GAME.CBS", "GAME.SPS", "GAME.XPS", "GAME.PSV"})
    putConsoleFile(std::string("mass/SAVES/") + name, data, size);
  static std::vector<FileEntry> entries(kFolderListMax);
  const int n = readDirectory("mass:/SAVES/", entries.data(), kFolderListMax);
  for (int i = 0; i < n; ++i) {
    char shown[sizeof entries[0].title], ascii[sizeof entries[0].title * 2];
    if (readGameTitle("mass:/SAVES/", entries[(size_t)i], shown) == 0) titleToAscii(ascii, shown);
  }
  return 0;
}
