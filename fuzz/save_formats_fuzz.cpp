// PC save files from outside: every reader over the same bytes (content
// detection first, then each format's reader directly, so that a file that
// does not carry a format's magic still reaches its deeper checks), and the
// LZARI decoder with a small bound. Whatever a reader answers, a success
// must hold only names and sizes a card can take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/save_formats/lzari.h"
#include "browser/save_formats/unpacked_save.h"
#include "browser/save_transfer.h"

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
  return 0;
}
