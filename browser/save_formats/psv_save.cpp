// PSV saves, as the later console exports its predecessors' saves: a signed
// header (the signature is the exporting console's business and is not
// checked), the save's type, then for a PS2 save the folder's record and a
// table of files with their offsets, for a PS1 save one save file.
#include <cstring>

#include "browser/save_formats/unpacked_save.h"

namespace {

constexpr size_t kTypeAt = 0x3C;
constexpr uint32_t kTypeFirstGeneration = 1, kTypeStandard = 2;
// PS2: file count, the folder's record (times, count, mode, name), then
// one record per file (times, size, mode, name, offset).
constexpr size_t kCountAt = 0x64, kFolderAt = 0x68, kFolderRecord = 56, kFileRecord = 60;
// PS1: the save's size and offset, and its 20-byte file name.
constexpr size_t kOneSizeAt = 0x40, kOneOffsetAt = 0x44, kOneNameAt = 0x64, kOneNameSize = 20, kOneHeader = 0x84;
constexpr uint32_t kFirstGenerationBlock = 8192;

std::string fixedString(const uint8_t* p, size_t max) {
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

int readFirstGeneration(const uint8_t* data, size_t size, UnpackedSave& out) {
  if (size < kOneHeader) return kSaveErrFormat;
  const uint32_t length = loadLe32(data + kOneSizeAt), offset = loadLe32(data + kOneOffsetAt);
  if (offset > size || length > size - offset) return kSaveErrFormat;
  // A first-generation save is whole blocks and starts with its own header.
  if (length == 0 || length % kFirstGenerationBlock != 0 || data[offset] != 'S' || data[offset + 1] != 'C')
    return kSaveErrFormat;
  out.firstGeneration = true;
  out.name = fixedString(data + kOneNameAt, kOneNameSize);
  UnpackedFile f;
  f.name = out.name;
  f.data.assign(data + offset, data + offset + length);
  out.files.push_back(std::move(f));
  return 0;
}

}  // namespace

int readPsvSave(const uint8_t* data, size_t size, UnpackedSave& out) {
  if (size < kTypeAt + 4 || std::memcmp(data, "\0VSP", 4) != 0) return kSaveErrFormat;
  const uint32_t type = loadLe32(data + kTypeAt);
  if (type == kTypeFirstGeneration) return readFirstGeneration(data, size, out);
  if (type != kTypeStandard || size < kFolderAt + kFolderRecord) return kSaveErrFormat;
  const uint32_t count = loadLe32(data + kCountAt);
  if (count > (uint32_t)kSaveFilesMax) return kSaveErrTooBig;
  if ((uint64_t)count * kFileRecord > size - kFolderAt - kFolderRecord) return kSaveErrFormat;
  const uint8_t* folder = data + kFolderAt;
  out.hasTimes = true;
  out.created = loadCardTime(folder);
  out.modified = loadCardTime(folder + 8);
  out.attributes = (uint16_t)loadLe32(folder + 20);
  out.name = fixedString(folder + 24, 32);
  // Records may all point at the same bytes, so the file's own size bounds
  // nothing: every record is checked and the sizes summed before one is copied.
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = data + kFolderAt + kFolderRecord + (size_t)i * kFileRecord;
    const uint32_t fileSize = loadLe32(r + 16), offset = loadLe32(r + 56);
    if ((uint16_t)loadLe32(r + 20) & kCardAttrFolder) return kSaveErrNested;
    if (offset > size || fileSize > size - offset) return kSaveErrFormat;
    total += fileSize;
  }
  if (total > kSaveBytesMax) return kSaveErrTooBig;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = data + kFolderAt + kFolderRecord + (size_t)i * kFileRecord;
    const uint32_t fileSize = loadLe32(r + 16), offset = loadLe32(r + 56);
    const uint16_t mode = (uint16_t)loadLe32(r + 20);
    UnpackedFile f;
    f.name = fixedString(r + 24, 32);
    f.attributes = mode;
    f.hasTimes = true;
    f.created = loadCardTime(r);
    f.modified = loadCardTime(r + 8);
    if (!out.titleOnly || f.name == "icon.sys") f.data.assign(data + offset, data + offset + fileSize);
    out.files.push_back(std::move(f));
  }
  return 0;
}
