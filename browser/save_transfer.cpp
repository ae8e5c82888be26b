/*
 * Converts between 512-byte PSU headers and card records, and builds PSU file names and checks
 * save names. The layout is: attributes (LE16) at 0, reserved word at 2, size (LE32) at 4, created
 * at 8, modified at 24, eight extra bytes at 32, and a name of up to 32 bytes at 64.
 */
#include "browser/save_transfer.h"

#include <cstdio>
#include <cstring>

namespace {


// Copies at most 32 bytes, or `max` if that is smaller. It always terminates, so `name` has room
// for 32 bytes and the NUL.
void setName(char (&name)[33], const uint8_t* from, size_t max) {
  const size_t n = strnlen(reinterpret_cast<const char*>(from), max < 32 ? max : 32);
  std::memcpy(name, from, n);
  name[n] = 0;
}

}  // namespace

void encodePsuHeader(const PsuHeader& h, uint8_t out[kPsuHeaderSize]) {
  // Zeroing first leaves byte 96 at zero even for a 32-byte name, so every header written here
  // passes the PSU reader's name check.
  std::memset(out, 0, kPsuHeaderSize);
  storeLe16(out, h.attributes);
  storeLe16(out + 2, h.reserved);
  storeLe32(out + 4, h.size);
  storeCardTime(out + 8, h.created);
  storeCardTime(out + 24, h.modified);
  std::memcpy(out + 32, h.extra, sizeof h.extra);
  std::memcpy(out + 64, h.name, strnlen(h.name, 32));
}

void decodePsuHeader(const uint8_t in[kPsuHeaderSize], PsuHeader& h) {
  h = PsuHeader{};
  h.attributes = loadLe16(in);
  h.reserved = loadLe16(in + 2);
  h.size = loadLe32(in + 4);
  h.created = loadCardTime(in + 8);
  h.modified = loadCardTime(in + 24);
  std::memcpy(h.extra, in + 32, sizeof h.extra);
  setName(h.name, in + 64, 32);
}

PsuHeader psuFolderHeader(const CardFileInfo& folder, uint32_t count) {
  PsuHeader h;
  h.attributes = folder.attributes;
  h.reserved = folder.reserved1;
  h.size = count;
  h.created = folder.created;
  h.modified = folder.modified;
  // Bytes 24 to 31 of the record become the header's extra bytes. psuRecord puts them back at the
  // same place.
  std::memcpy(h.extra, reinterpret_cast<const uint8_t*>(&folder) + 24, 8);
  setName(h.name, folder.entryName, sizeof folder.entryName);
  return h;
}

PsuHeader psuDotHeader(const CardFileInfo& folder, const char* name) {
  PsuHeader h;
  // The size stays 0, which the PSU reader takes as "." or ".." and skips.
  h.attributes = kCardFolderAttributes;
  h.created = folder.created;
  h.modified = folder.modified;
  std::snprintf(h.name, sizeof h.name, "%s", name);
  return h;
}

PsuHeader psuFileHeader(const CardFileInfo& file, uint32_t size) {
  PsuHeader h;
  h.attributes = file.attributes;
  h.size = size;
  h.created = file.created;
  h.modified = file.modified;
  setName(h.name, file.entryName, sizeof file.entryName);
  return h;
}

CardFileInfo psuRecord(const PsuHeader& h) {
  CardFileInfo info{};
  info.created = h.created;
  info.modified = h.modified;
  info.attributes = h.attributes;
  info.reserved1 = h.reserved;
  std::memcpy(reinterpret_cast<uint8_t*>(&info) + 24, h.extra, 8);
  std::memcpy(info.entryName, h.name, strnlen(h.name, 32));
  return info;
}

// The outer modulo turns a size that is already aligned into 0 padding instead of a whole
// kPsuDataAlign.
int psuPadding(uint64_t size) { return (int)((kPsuDataAlign - size % kPsuDataAlign) % kPsuDataAlign); }

void buildPsuName(char* out, size_t size, const char* folderName, const char* title, const CardFileInfo& folder,
                  bool hugeNames, bool titlesShown, bool dateNames) {
  char name[512];
  if (hugeNames && title && title[0])
    std::snprintf(name, sizeof name, "%s_%s", folderName, title);
  else if (!hugeNames && titlesShown && title && title[0])
    std::snprintf(name, sizeof name, "%s", title);
  else
    std::snprintf(name, sizeof name, "%s", folderName);
  if (!name[0]) std::snprintf(name, sizeof name, "%s", folderName);
  // A '"' or '\' or '/', and any other listed character, becomes '_', so neither a title nor a
  // folder name can add a path separator.
  for (char* c = name; *c; ++c)
    if (std::strchr("\"\\/:*?<>|", *c)) *c = '_';
  // The folder's modified time is appended as year-month-day_hour-minute-second, with a four-digit
  // year and two-digit fields.
  if (dateNames) {
    const CardDateTime& t = folder.modified;
    std::snprintf(out, size, "%s_%04d-%02d-%02d_%02d-%02d-%02d.psu", name, t.year, t.month, t.day, t.hour, t.min,
                  t.sec);
  } else {
    std::snprintf(out, size, "%s.psu", name);
  }
}

bool safeSaveName(const char* name) {
  // Scanning at most 33 bytes is enough to tell a name longer than 32.
  const size_t n = strnlen(name, 33);
  if (n == 0 || n > 32) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "/\\:") == nullptr;
}
