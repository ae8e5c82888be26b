// SharkPort and X-Port saves: the magic, a save type, three length-prefixed
// strings (title, date, comment: shown by the PC tools, not needed here), a
// length, then the folder's header and each file's header followed by its
// bytes. A header is a 16-bit header length (98 or more), the 64-byte name,
// a 32-bit size (the folder's: its entries with "." and ".."), 8 unused
// bytes, the card attribute word stored high byte first, 2 unused bytes and
// the two card times.
#include <cstring>

#include "browser/save_formats/unpacked_save.h"

namespace {

constexpr size_t kMagicSize = 17;
constexpr size_t kHeaderSize = 98;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = kMagicSize;
  bool take(size_t n) {
    if (size - at < n) return false;
    at += n;
    return true;
  }
};

struct EntryHeader {
  std::string name;
  uint32_t size = 0;
  uint16_t mode = 0;
  CardDateTime created{}, modified{};
};

bool readHeader(Reader& r, EntryHeader& h) {
  const size_t start = r.at;
  if (!r.take(kHeaderSize)) return false;
  const uint8_t* p = r.data + start;
  const uint16_t length = loadLe16(p);
  if (length < kHeaderSize || !r.take(length - kHeaderSize)) return false;
  h.name.assign(reinterpret_cast<const char*>(p + 2), strnlen(reinterpret_cast<const char*>(p + 2), 64));
  h.size = loadLe32(p + 66);
  h.mode = (uint16_t)(p[78] << 8 | p[79]);
  h.created = loadCardTime(p + 82);
  h.modified = loadCardTime(p + 90);
  return true;
}

}  // namespace

int readSharkPortSave(const uint8_t* data, size_t size, UnpackedSave& out) {
  if (size < kMagicSize || std::memcmp(data, "\x0d\0\0\0SharkPortSave", kMagicSize) != 0) return kSaveErrFormat;
  Reader r{data, size};
  if (!r.take(4)) return kSaveErrFormat;  // save type
  for (int i = 0; i < 3; ++i) {
    if (size - r.at < 4) return kSaveErrFormat;
    const uint32_t length = loadLe32(data + r.at);
    if (!r.take(4) || !r.take(length)) return kSaveErrFormat;
  }
  if (!r.take(4)) return kSaveErrFormat;  // the length of what follows; the headers say it again
  EntryHeader folder;
  if (!readHeader(r, folder)) return kSaveErrFormat;
  if (!(folder.mode & kCardAttrFolder) || folder.size < 2) return kSaveErrFormat;
  const uint32_t count = folder.size - 2;
  if (count > (uint32_t)kSaveFilesMax) return kSaveErrTooBig;
  out.name = folder.name;
  out.attributes = folder.mode;
  out.hasTimes = true;
  out.created = folder.created;
  out.modified = folder.modified;
  for (uint32_t i = 0; i < count; ++i) {
    EntryHeader h;
    if (!readHeader(r, h)) return kSaveErrFormat;
    if (h.mode & kCardAttrFolder) return kSaveErrNested;
    if (h.size > size - r.at) return kSaveErrFormat;
    UnpackedFile f;
    f.name = h.name;
    f.attributes = h.mode;
    f.hasTimes = true;
    f.created = h.created;
    f.modified = h.modified;
    f.data.assign(data + r.at, data + r.at + h.size);
    r.at += h.size;
    out.files.push_back(std::move(f));
  }
  return 0;
}
