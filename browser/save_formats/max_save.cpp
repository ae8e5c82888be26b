// MAX Drive saves: a header with the folder's name and the game's title,
// then every file (size, 32-byte name, bytes) in one LZARI stream. The
// format keeps no times and no attribute words.
#include <zlib.h>

#include <cstring>

#include "browser/save_formats/lzari.h"
#include "browser/save_formats/unpacked_save.h"

namespace {

constexpr size_t kHeaderSize = 0x5C;
constexpr size_t kCrcAt = 0x0C, kNameAt = 0x10, kPackedSizeAt = 0x50, kCountAt = 0x54, kLengthAt = 0x58;
constexpr size_t kEntryHeader = 36;

std::string fixedString(const uint8_t* p, size_t max) {
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

}  // namespace

int readMaxSave(const uint8_t* data, size_t size, UnpackedSave& out) {
  if (size < kHeaderSize || std::memcmp(data, "Ps2PowerSave", 12) != 0) return kSaveErrFormat;
  // The packed size counts the length word in front of the stream.
  const uint32_t packed = loadLe32(data + kPackedSizeAt);
  const uint32_t count = loadLe32(data + kCountAt);
  const uint32_t length = loadLe32(data + kLengthAt);
  if (packed < 4 || packed > size - kLengthAt) return kSaveErrFormat;
  if (length > kSaveBytesMax || count > (uint32_t)kSaveFilesMax) return kSaveErrTooBig;
  // The checksum covers the whole file with its own field zeroed.
  uLong crc = crc32(0L, Z_NULL, 0);
  const uint8_t zero[4] = {};
  crc = crc32(crc, data, kCrcAt);
  crc = crc32(crc, zero, 4);
  crc = crc32(crc, data + kCrcAt + 4, (uInt)(size - kCrcAt - 4));
  if ((uint32_t)crc != loadLe32(data + kCrcAt)) return kSaveErrFormat;
  std::vector<uint8_t> body;
  if (unpackLzari(data + kHeaderSize, packed - 4, length, body) < 0) return kSaveErrFormat;
  out.name = fixedString(data + kNameAt, 32);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (body.size() - at < kEntryHeader) return kSaveErrFormat;
    const uint32_t fileSize = loadLe32(body.data() + at);
    if (fileSize > body.size() - at - kEntryHeader) return kSaveErrFormat;
    UnpackedFile f;
    f.name = fixedString(body.data() + at + 4, 32);
    f.data.assign(body.data() + at + kEntryHeader, body.data() + at + kEntryHeader + fileSize);
    out.files.push_back(std::move(f));
    at += kEntryHeader + fileSize;
    // Entries start 8 bytes short of a 16-byte boundary.
    const size_t next = ((at + 8 + 15) & ~(size_t)15) - 8;
    at = next < body.size() ? next : body.size();
  }
  return 0;
}
