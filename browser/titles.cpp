/*
 * Reads a game save's title into the caller's buffer, choosing the source by what the browser
 * entry is. readGameTitle builds the entry's path and turns it into a device path. For a folder it
 * tries the folder's icon.sys first and falls back to a file inside the folder that has the
 * folder's own name. For a file it picks the PSU reader, the packed save-file reader or the
 * first-generation header reader by the file's name. Each reader reads kTitleBytes and terminates
 * at title[kTitleBytes], so the buffer must hold kTitleBytes + 1 bytes. titleToAscii is separate:
 * through asciiOf it turns each two-byte character of a title into one ASCII byte.
 */
#include "browser/titles.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "browser/device_path.h"
#include "browser/listing.h"
#include "browser/save_formats/unpacked_save.h"
#include "platform/bytes.h"
#include "storage/dev_handle.h"
#include "storage/storage.h"

namespace {

// Where the title starts inside icon.sys, both in a loose icon.sys and in one packed in a PSU.
constexpr int kIconSysTitleOffset = 192;
// First-generation save files are whole multiples of this size; readGameTitle uses the same rule
// to reject sizes without opening the file.
constexpr int kSaveBlock = 8192;
// Every PSU entry header is read as this many bytes; the first is the folder header, whose size
// field holds the count of headers after it.
constexpr int kPsuHeader = 512;

// A save file open for reading at given offsets.
struct OpenFile {
  DevHandle handle;
  explicit OpenFile(const char* devicePath) : handle(devOpen(devicePath, kOpenRead)) {}
  bool readAt(int64_t offset, void* buf, int size) {
    // Whence 0 seeks from the start. A short seek or a short read both count as failure, so a
    // partial read is never taken as a title.
    return devSeek(handle.get(), offset, 0) == offset && devRead(handle.get(), buf, size) == size;
  }
};

int fromFirstGenerationSave(const char* devicePath, char* title) {
  OpenFile f(devicePath);
  if (!f.handle.valid()) return -1;
  // Whence 2 seeks to the end and gives the file size. readAt seeks absolutely, so there is no
  // need to rewind afterwards.
  const int64_t size = devSeek(f.handle.get(), 0, 2);
  // For example 16384 bytes passes, while 8704 (8192 + 512) or an empty file is rejected.
  if (size < kSaveBlock || size % kSaveBlock != 0) return -1;
  char magic[2];
  if (!f.readAt(0, magic, 2) || magic[0] != 'S' || magic[1] != 'C') return -1;
  // The title sits right after the two magic bytes and two more bytes; on a failed read the buffer
  // is emptied.
  if (!f.readAt(4, title, kTitleBytes)) {
    title[0] = 0;
    return -1;
  }
  // readAt does not terminate what it reads, so the byte after the 64 title bytes is set here.
  title[kTitleBytes] = 0;
  return 0;
}

// found reports whether icon.sys opened at all, separately from the result. readGameTitle then
// stops at an icon.sys that exists but is unreadable, and falls back only when the file is absent.
int fromIconSys(const char* devicePath, char* title, bool* found) {
  OpenFile f(devicePath);
  *found = f.handle.valid();
  if (!f.handle.valid()) return -1;
  const int64_t size = devSeek(f.handle.get(), 0, 2);
  // A file of 256 bytes or fewer gives no title; fromPsu applies the same limit to a packed
  // icon.sys.
  if (size <= 256) return -1;
  if (!f.readAt(kIconSysTitleOffset, title, kTitleBytes)) {
    title[0] = 0;
    return -1;
  }
  title[kTitleBytes] = 0;
  return 0;
}


// Walks the headers in order without seeking back. The first header's size field is the entry
// count; each entry header carries its name at byte 64 and its size at byte 4, and its data
// follows it directly.
int fromPsu(const char* devicePath, char* title) {
  OpenFile f(devicePath);
  if (!f.handle.valid()) return -1;
  uint8_t header[kPsuHeader];
  if (devRead(f.handle.get(), header, kPsuHeader) != kPsuHeader) return -1;
  const int32_t count = (int32_t)loadLe32(header + 4);
  if (count <= 0) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (devRead(f.handle.get(), header, kPsuHeader) != kPsuHeader) return -1;
    char name[33] = {};
    std::memcpy(name, header + 64, 32);
    const uint32_t size = loadLe32(header + 4);
    if (std::strcmp(name, "icon.sys") == 0) {
      // Only an icon.sys that holds a title gives one.
      if (size <= 256) return -1;
      // Right after reading icon.sys's header, the position is the start of its data, so the title
      // lies kIconSysTitleOffset bytes further on.
      const int64_t at = devSeek(f.handle.get(), 0, 1);
      if (at < 0 || devSeek(f.handle.get(), at + kIconSysTitleOffset, 0) != at + kIconSysTitleOffset) return -1;
      if (devRead(f.handle.get(), title, kTitleBytes) != kTitleBytes) {
        title[0] = 0;
        return -1;
      }
      title[kTitleBytes] = 0;
      return 0;
    }
    if (size != 0) {
      // Data is padded to 1024-byte blocks: a size of 1500 skips 2048 bytes, and a size of 1024
      // skips exactly 1024.
      const int64_t skip = ((int64_t)size + 1023) / 1024 * 1024;
      const int64_t at = devSeek(f.handle.get(), 0, 1);
      if (at < 0 || devSeek(f.handle.get(), at + skip, 0) != at + skip) return -1;
    }
  }
  // None of the count entries was named icon.sys.
  return -1;
}

// Compares from the last dot, ignoring case: "SAVE.PSU" matches, "a.psu.bak" does not.
bool isPsuName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && strcasecmp(dot, ".psu") == 0;
}

// The other PC save files pack their files (MAX Drive and CodeBreaker
// compress them): the save is read whole and its "icon.sys" looked up; a PSV's
// other files are not copied.
int fromSaveFile(const char* devicePath, const char* name, char* title) {
  OpenFile f(devicePath);
  if (!f.handle.valid()) return -1;
  const int64_t size = devSeek(f.handle.get(), 0, 2);
  if (size <= 0 || size > kSaveFileMax) return -1;
  std::vector<uint8_t> bytes((size_t)size);
  // The whole file is read in one call; sizes above kSaveFileMax were refused before the buffer
  // was allocated.
  if (!f.readAt(0, bytes.data(), (int)size)) return -1;
  UnpackedSave save;
  if (readSaveFile(bytes.data(), bytes.size(), name, save, true) < 0) return -1;
  return unpackedSaveTitle(save, title, kTitleBytes + 1) ? 0 : -1;
}

}  // namespace

// The title is cleared first, so every early return of -1 leaves it empty.
int readGameTitle(const char* folder, const FileEntry& entry, char* title) {
  title[0] = 0;
  // An empty folder or the hdd0:/ root gives no title and does no I/O.
  if (folder[0] == 0 || std::strcmp(folder, "hdd0:/") == 0) return -1;
  const bool folderEntry = isFolder(entry);
  char base[kMaxPath + 1], device[kMaxPath + 1];
  if (joinPath(base, folder, entry.name, folderEntry) < 0) return -1;
  char probe[kMaxPath + 1];
  int r = -1;
  if (folderEntry) {
    if (joinPath(probe, base, "icon.sys") < 0 || browserDevicePath(probe, device) < 0) return -1;
    bool found = false;
    r = fromIconSys(device, title, &found);
    // An icon.sys that opened decides the result even when it fails; only a missing icon.sys leads
    // to the fallback.
    if (found) return r;
    if (joinPath(probe, base, entry.name) < 0 || browserDevicePath(probe, device) < 0) return -1;
    r = fromFirstGenerationSave(device, title);
  } else {
    // Card, disk and stick listings carry file sizes: a size that cannot be
    // a save's needs no open.
    const bool sized = startsWith(folder, "mc") || startsWith(folder, "hdd") || startsWith(folder, "mass");
    const uint32_t size = entry.info.size;
    const bool saveFile = saveFormatOfName(entry.name) != kSaveNone;
    // Only files without a save-format name are filtered by size: on a card, a 24576-byte file
    // goes on, while an 8000-byte one returns -1 unopened.
    if (sized && !saveFile && (size < kSaveBlock || size % kSaveBlock != 0)) return -1;
    if (browserDevicePath(base, device) < 0) return -1;
    // A .psu name goes to fromPsu whatever saveFormatOfName reports for it.
    if (isPsuName(entry.name)) r = fromPsu(device, title);
    else if (saveFile) r = fromSaveFile(device, entry.name, title);
    else r = fromFirstGenerationSave(device, title);
  }
  // Guarantees an empty title on any failure, whatever a reader left in the buffer.
  if (r < 0) title[0] = 0;
  return r;
}

namespace {
// Built at compile time and indexed by the trail byte after lead 0x81. A zero entry means there is
// no look-alike character.
constexpr std::array<char, 256> makePunctuation() {
  std::array<char, 256> m{};
  constexpr std::pair<uint8_t, char> pairs[] = {
      {0x40, ' '}, {0x41, ','}, {0x42, '.'}, {0x43, ','}, {0x44, '.'}, {0x46, ':'}, {0x47, ';'},
      {0x48, '?'}, {0x49, '!'}, {0x4C, (char)0xB4}, {0x4D, '`'}, {0x4F, '^'}, {0x51, '_'},
      {0x5A, '0'}, {0x5C, '-'}, {0x5D, '-'}, {0x65, '\''}, {0x66, '\''}, {0x67, '"'}, {0x68, '"'},
      {0x69, '('}, {0x6A, ')'}, {0x6D, '['}, {0x6E, ']'}, {0x6F, '{'}, {0x7B, '+'}, {0x7C, '-'},
      {0x7E, '*'}, {0x80, '/'}, {0x81, '='}, {0x83, '<'}, {0x84, '>'}, {0x8B, (char)0xB0},
      {0x8E, (char)0xB0}, {0x90, '$'}, {0x93, '%'}, {0x94, '#'}, {0x95, '&'}, {0x96, '*'},
      {0x97, '@'}, {0xC8, '&'}, {0xC9, '|'}, {0xCA, '!'},
  };
  for (auto [from, to] : pairs) m[from] = to;
  return m;
}
constexpr std::array<char, 256> kPunctuation = makePunctuation();

char asciiOf(uint8_t lead, uint8_t trail) {
  // A trail byte with no entry in the table becomes "_".
  if (lead == 0x81) return kPunctuation[trail] ? kPunctuation[trail] : '_';
  if (lead == 0x82) {
    // Digits, upper-case and lower-case letters are contiguous runs: for example 0x82 0x50 gives
    // '1', 0x82 0x60 gives 'A' and 0x82 0x81 gives 'a'.
    if (trail >= 0x4F && trail <= 0x58) return (char)('0' + trail - 0x4F);
    if (trail >= 0x60 && trail <= 0x79) return (char)('A' + trail - 0x60);
    if (trail >= 0x81 && trail <= 0x9A) return (char)('a' + trail - 0x81);
  }
  // Any other lead byte also gives "_", so each pair becomes exactly one output byte and the
  // output is never longer than the input.
  return '_';
}
}  // namespace

char* titleToAscii(char* dst, const char* title) {
  const auto* p = reinterpret_cast<const uint8_t*>(title);
  char* out = dst;
  while (*p) {
    // A high byte directly before the terminator is copied as it is, rather than being paired with
    // the terminator.
    if (*p >= 0x80 && p[1] != 0) {
      *out++ = asciiOf(p[0], p[1]);
      p += 2;
    } else {
      *out++ = (char)*p++;
    }
  }
  *out = 0;
  return dst;
}
