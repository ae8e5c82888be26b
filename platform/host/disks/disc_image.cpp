// Disc images: the container (plain ISO, CSO/ZSO, CHD) gives sectors, the
// ISO 9660 reader finds folders and files on them.
#include "platform/host/disks/disc_hold.h"
#include "platform/host/disks/disc_image.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/fileio.h"
#include "platform/host/discs/disc_source.h"
#include "platform/host/discs/iso9660.h"
#include "platform/host/disks/disks.h"
#include "platform/host/system/console.h"

namespace storage {

// The PC path and stat kept at open let openCurrent notice the file being replaced or rewritten; a
// held disc leaves both empty.
struct DiscImageFile {
  std::unique_ptr<discs::SectorSource> sectors;
  std::string path;
  struct stat seen {};
};

namespace {

constexpr uint32_t kSector = discs::kSectorBytes;

// The image console.cfg names, kept open between calls until it changes or forgetDiscImage drops
// it.
std::unique_ptr<DiscImageFile>& current() {
  static std::unique_ptr<DiscImageFile> disc;
  return disc;
}

// A disc the console put in the drive for a while (an installed game being
// browsed): while held it is the drive's disc, whatever console.cfg names.
std::unique_ptr<DiscImageFile>& held() {
  static std::unique_ptr<DiscImageFile> disc;
  return disc;
}

// "FILE.EXT;1" -> "FILE.EXT", "NAME.;1" -> "NAME".
std::string shownName(const std::string& raw) {
  // Cuts at the last ';', then drops one trailing dot; "." and ".." stay whole so callers can
  // still recognise and skip them.
  std::string n = raw;
  size_t semi = n.rfind(';');
  if (semi != std::string::npos) n.resize(semi);
  if (!n.empty() && n.back() == '.' && n != "." && n != "..") n.pop_back();
  return n;
}

// Clamps every field so a damaged record cannot give an out-of-range date; tm_mon counts from 0
// and tm_year from 1900, so tm_year 124 and tm_mon 0 give January 2024.
CardDateTime timeOf(const struct tm& t) {
  CardDateTime d{};
  d.sec = (uint8_t)std::clamp(t.tm_sec, 0, 59);
  d.min = (uint8_t)std::clamp(t.tm_min, 0, 59);
  d.hour = (uint8_t)std::clamp(t.tm_hour, 0, 23);
  d.day = (uint8_t)std::clamp(t.tm_mday, 1, 31);
  d.month = (uint8_t)std::clamp(t.tm_mon + 1, 1, 12);
  d.year = (uint16_t)std::clamp(t.tm_year + 1900, 1900, 9999);
  return d;
}

std::string configured() { return configuredMedia("cdrom0"); }

// The first step that fails sets `why` for the warning: not a regular file, no container opens, or
// no ISO 9660 root. On success the caller owns the result; on failure unique_ptr frees it.
DiscImageFile* openWithReason(const std::string& pcPath, std::string& why) {
  struct stat st;
  if (stat(pcPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "is not a disc image";
    return nullptr;
  }
  auto d = std::make_unique<DiscImageFile>();
  d->sectors = discs::openDiscFile(pcPath, why);
  if (!d->sectors) return nullptr;
  discs::IsoRecord root;
  if (discs::readIsoRoot(*d->sectors, root) < 0) {
    why = "holds no ISO 9660 disc";
    return nullptr;
  }
  d->path = pcPath;
  d->seen = st;
  return d.release();
}

}  // namespace

// The caller frees the result with discImageClose.
DiscImageFile* discImageOpen(const std::string& pcPath) {
  std::string why;
  return openWithReason(pcPath, why);
}

void discImageClose(DiscImageFile* disc) { delete disc; }

int discImageListIn(DiscImageFile* disc, const DiscItem& folder, std::vector<DiscItem>& out) {
  out.clear();
  if (!disc) return kFioErrNoDevice;
  if (!folder.folder) return kFioErrNotFolder;
  // A record rebuilt from the item's lsn and extentBytes is all readIsoFolder needs to read the
  // folder's extent.
  discs::IsoRecord f;
  f.folder = true;
  f.lsn = folder.lsn;
  f.size = folder.extentBytes;
  std::vector<discs::IsoRecord> records;
  if (discs::readIsoFolder(*disc->sectors, f, records) < 0) return kFioErrIo;
  for (const discs::IsoRecord& r : records) {
    DiscItem d;
    d.name = shownName(r.name);
    // A shown name with '/' would break isoPath and lookups by name, so such entries are skipped
    // along with "." and "..".
    if (d.name.empty() || d.name.find('/') != std::string::npos || d.name == "." || d.name == "..") continue;
    // isoPath keeps the raw name with its version: folder "/" and "FILE.EXT;1" give "/FILE.EXT;1",
    // folder "/DATA" gives "/DATA/FILE.EXT;1".
    d.isoPath = (folder.isoPath == "/" ? "/" : folder.isoPath + "/") + r.name;
    d.folder = r.folder;
    // Folders report size 0 and carry their extent in extentBytes; files the reverse.
    d.size = r.folder ? 0 : r.size;
    d.lsn = r.lsn;
    d.extentBytes = r.folder ? r.size : 0;
    d.modified = timeOf(r.modified);
    out.push_back(std::move(d));
  }
  return 0;
}

int discImageFindIn(DiscImageFile* disc, const std::vector<std::string>& names, DiscItem& out) {
  if (!disc) return kFioErrNoDevice;
  discs::IsoRecord root;
  if (discs::readIsoRoot(*disc->sectors, root) < 0) return kFioErrIo;
  // Starts at the root and takes one name per level, so an empty list leaves the root in out; on
  // an error out may hold a partial path.
  out = DiscItem{};
  out.name = out.isoPath = std::string(1, '/');  // (not a literal: GCC 12 warns falsely)
  out.folder = true;
  out.lsn = root.lsn;
  out.extentBytes = root.size;
  std::vector<DiscItem> list;
  // A folder whose extent is already on the path loops back into itself: a
  // damaged disc, never a way down (a copy through it would never end).
  std::vector<uint32_t> onPath{out.lsn};
  for (const std::string& want : names) {
    int r = discImageListIn(disc, out, list);
    if (r < 0) return r;
    // An exact name first, else one that differs in letter case.
    auto it = std::find_if(list.begin(), list.end(), [&](const DiscItem& d) { return d.name == want; });
    if (it == list.end())
      it = std::find_if(list.begin(), list.end(),
                        [&](const DiscItem& d) { return strcasecmp(d.name.c_str(), want.c_str()) == 0; });
    if (it == list.end()) return kFioErrNotFound;
    out = *it;
    if (out.folder) {
      // Example: names {"A","B","A"} where B's entry A has the same lsn as the first A fails with
      // kFioErrIo instead of descending.
      if (std::find(onPath.begin(), onPath.end(), out.lsn) != onPath.end()) return kFioErrIo;
      onPath.push_back(out.lsn);
    }
  }
  return 0;
}

int discImageReadIn(DiscImageFile* disc, const DiscItem& file, uint64_t pos, void* buffer, uint32_t size) {
  if (!disc) return kFioErrNoDevice;
  if (file.folder) return kFioErrIsFolder;
  // Reads never pass file.size; a position at or past the end reads 0 bytes.
  if (pos >= file.size || size == 0) return 0;
  uint32_t n = (uint32_t)std::min<uint64_t>(size, file.size - pos);
  uint8_t sector[kSector];
  for (uint32_t done = 0; done < n;) {
    uint64_t at = pos + done;
    uint64_t lsn = file.lsn + at / kSector;
    uint32_t off = (uint32_t)(at % kSector);
    auto* to = static_cast<uint8_t*>(buffer) + done;
    // Whole sectors go straight into the caller's buffer.
    if (off == 0 && n - done >= kSector) {
      // At most 64 sectors per request keeps each call to the sector source bounded.
      const uint32_t whole = std::min<uint32_t>((n - done) / kSector, 64);
      if (disc->sectors->readSectors(lsn, whole, to) == 0) {
        done += whole * kSector;
        continue;
      }
      // One damaged sector among them: the ones before it still read.
      for (uint32_t k = 0; k < whole; ++k, done += kSector)
        if (disc->sectors->readSectors(lsn + k, 1, to + k * kSector) < 0) return done ? (int)done : kFioErrIo;
      continue;
    }
    // A partial sector (an unaligned start or a short tail) goes through the local buffer: pos 100
    // and size 50 copy 50 bytes from offset 100 of one sector.
    if (disc->sectors->readSectors(lsn, 1, sector) < 0) return done ? (int)done : kFioErrIo;
    uint32_t part = std::min(n - done, kSector - off);
    memcpy(to, sector + off, part);
    done += part;
  }
  return (int)n;
}

void discImageHold(std::unique_ptr<discs::SectorSource> sectors) {
  // The previous held disc is freed before the new one takes its place; a null argument only takes
  // it out, so the drive goes back to console.cfg's disc.
  held().reset();
  if (!sectors) return;
  held() = std::make_unique<DiscImageFile>();
  held()->sectors = std::move(sectors);
}

bool discIsImage() {
  // A held disc always counts as an image.
  if (held()) return true;
  std::string path = configured();
  if (path.empty()) return false;
  struct stat st;
  // A folder is a folder disc (deviceFolder gives it).
  return !(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::string discImagePath() { return discIsImage() ? configured() : ""; }

namespace {
DiscImageFile* openCurrent() {
  if (held()) return held().get();
  std::string path = configured();
  auto& d = current();
  struct stat st;
  // The cached image is reused only while path, inode, size and modification time to the
  // nanosecond all match; any difference reopens it.
  if (d && d->path == path && stat(path.c_str(), &st) == 0 && st.st_ino == d->seen.st_ino &&
      st.st_size == d->seen.st_size && st.st_mtim.tv_sec == d->seen.st_mtim.tv_sec &&
      st.st_mtim.tv_nsec == d->seen.st_mtim.tv_nsec)
    return d.get();
  std::string why;
  d.reset(openWithReason(path, why));
  // A failed open leaves no current image and warns once per path.
  if (!d) warnOnce("discimage:" + path, "console.cfg: " + path + " " + why + "; the drive is empty");
  return d.get();
}
}  // namespace

bool discImageUsable() { return discIsImage() && openCurrent() != nullptr; }

int discImageFind(const std::vector<std::string>& names, DiscItem& out) {
  return discImageFindIn(openCurrent(), names, out);
}
int discImageList(const DiscItem& folder, std::vector<DiscItem>& out) {
  return discImageListIn(openCurrent(), folder, out);
}
int discImageRead(const DiscItem& file, uint64_t pos, void* buffer, uint32_t size) {
  return discImageReadIn(openCurrent(), file, pos, buffer, size);
}
// The next request reopens the configured image; a held disc is not touched.
void forgetDiscImage() { current().reset(); }

}  // namespace storage
