#include <cstring>

#include "browser/save_formats/unpacked_save.h"
#include "browser/save_transfer.h"

namespace {

// A header's name field is wider than a card's names: a name that runs past
// 32 bytes is refused, never cut to a name that may be another file's.
bool nameFits(const uint8_t* header) { return header[64 + 32] == 0; }

}  // namespace

int readPsuSave(const uint8_t* data, size_t size, UnpackedSave& out) {
  if (size < (size_t)kPsuHeaderSize) return kSaveErrFormat;
  PsuHeader folder;
  decodePsuHeader(data, folder);
  if (!nameFits(data)) return kSaveErrFormat;
  // Every counted header needs its 512 bytes: a count beyond the file is a lie.
  if ((uint64_t)folder.size > (size - kPsuHeaderSize) / kPsuHeaderSize) return kSaveErrFormat;
  out.name = folder.name;
  out.attributes = folder.attributes;
  out.reserved = folder.reserved;
  std::memcpy(out.extra, folder.extra, sizeof out.extra);
  out.hasTimes = true;
  out.created = folder.created;
  out.modified = folder.modified;
  size_t at = kPsuHeaderSize;
  for (uint32_t i = 0; i < folder.size; ++i) {
    if (size - at < (size_t)kPsuHeaderSize) return kSaveErrFormat;
    PsuHeader h;
    decodePsuHeader(data + at, h);
    if (!nameFits(data + at)) return kSaveErrFormat;
    at += kPsuHeaderSize;
    if (h.attributes & kCardAttrFolder) {
      if (h.size == 0) continue;  // "." and ".."
      return kSaveErrNested;
    }
    if (h.size > size - at) return kSaveErrFormat;
    if (out.files.size() >= (size_t)kSaveFilesMax) return kSaveErrTooBig;
    UnpackedFile f;
    f.name = h.name;
    f.attributes = h.attributes;
    f.hasTimes = true;
    f.created = h.created;
    f.modified = h.modified;
    f.data.assign(data + at, data + at + h.size);
    out.files.push_back(std::move(f));
    at += h.size;
    // The last file's padding may be missing; a header after it may not.
    const size_t pad = (size_t)psuPadding(h.size);
    at += pad < size - at ? pad : size - at;
  }
  return 0;
}
