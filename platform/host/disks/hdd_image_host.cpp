// The virtual console's hard disk when console.cfg's "hdd0" names an image
// file: each request opens the image, reads its table afresh (the file may
// have been changed by another tool since) and closes it again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filexio.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/disks.h"
#include "platform/host/files/pc_fd.h"
#include "platform/host/system/console.h"

namespace storage {

namespace {

// The image open for one request: img.fd is owner's.
struct ImageFile {
  PcFd owner;
  HddImage img;
};

// kFioErrNoDevice when there is no image file to be a disk.
int openImage(ImageFile& f) {
  // Read-write is tried first; permission or read-only-filesystem errors fall back to read-only,
  // and writable records which open succeeded. Only a missing file warns; other open failures
  // return no device silently.
  std::string path = hddImagePath();
  PcFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
  bool writable = fd.valid();
  if (!fd.valid() && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) warnOnce("hddimage:" + path, "console.cfg: hdd0: file not found: " + path);
    return kFioErrNoDevice;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    warnOnce("hddimage:" + path, path + " is not a disk image file");
    return kFioErrNoDevice;
  }
  // Not even a sector: nothing a disk could be, so no disk rather than an
  // empty one that Format would have to grow.
  if (st.st_size < (off_t)kSectorBytes) {
    warnOnce("hddimage:" + path, "console.cfg: hdd0: " + path + " is not a disk (" +
                                     std::to_string((long long)st.st_size) + " bytes); no disk is connected");
    return kFioErrNoDevice;
  }
  // img.fd is copied before fd is moved into owner, because fd no longer holds the descriptor
  // after the move.
  f.img.fd = fd.get();
  f.owner = std::move(fd);
  f.img.writable = writable;
  // A trailing partial sector is dropped: an image of 1000 bytes has one sector.
  f.img.sectors = (uint64_t)st.st_size / kSectorBytes;
  return 0;
}

// f stays open after this returns, so the caller can read through f.img. Each scan problem warns
// once per image path and problem text.
int scanned(ImageFile& f, ApaTable& t) {
  int r = openImage(f);
  if (r < 0) return r;
  r = apaScan(f.img, t);
  for (const std::string& p : t.problems) warnOnce("apa:" + hddImagePath() + p, hddImagePath() + ": " + p);
  return r;
}

}  // namespace

// An empty value or "hdd0" means the folder disk. A relative path such as "games/disk.img" is
// taken from the console folder.
std::string hddImagePath() {
  std::string v = hostConfig("hdd0");
  if (v.empty() || v == "hdd0") return "";
  return v[0] == '/' ? v : hostConsole().options.consoleDir + "/" + v;
}

// A path that names a folder is not an image. A path that does not exist still counts as one, so
// openImage reports no device.
bool hddIsImage() {
  std::string path = hddImagePath();
  if (path.empty()) return false;
  struct stat st;
  return !(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// Sub-partition entries are not listed on their own. Each main entry gathers its subs by matching
// every recorded sub start against the entries' start sectors, with sizes turned from sectors to
// MB at 2048 per MB.
Disk imageDisk() {
  Disk disk;
  disk.image = true;
  if (hostConfig("hdd", "") == "no") return disk;
  ImageFile f;
  ApaTable t;
  if (scanned(f, t) < 0) return disk;
  disk.present = true;
  disk.formatted = t.formatted;
  disk.sectors = f.img.sectors;
  disk.sizeMb = f.img.sectors / 2048;
  for (const ApaEntry& e : t.entries) {
    if (e.sub) continue;
    Partition p;
    p.name = e.name;
    // A header too damaged to tell its type still takes space and is listed.
    p.type = e.type ? e.type : kHddTypeFileSystem;
    p.sizeMb = e.length / 2048;
    p.damaged = e.damaged;
    for (uint32_t s : e.subStarts)
      for (const ApaEntry& sub : t.entries)
        if (sub.start == s) p.subsMb.push_back(sub.length / 2048);
    disk.parts.push_back(std::move(p));
  }
  return disk;
}

// Each call opens the image anew, and creation stamps use the current time.
int imageFormatDisk() {
  ImageFile f;
  int r = openImage(f);
  if (r < 0) return r;
  return apaFormat(f.img, nowUnix());
}

int imageMakePartition(const std::string& name, uint32_t sizeMb) {
  ImageFile f;
  int r = openImage(f);
  return r < 0 ? r : apaCreate(f.img, name, sizeMb, kHddTypeFileSystem, nowUnix());
}

int imageExpandPartition(const std::string& name, uint32_t extraMb) {
  ImageFile f;
  int r = openImage(f);
  return r < 0 ? r : apaExpand(f.img, name, extraMb);
}

int imageRemovePartition(const std::string& name) {
  ImageFile f;
  int r = openImage(f);
  return r < 0 ? r : apaRemove(f.img, name);
}

int imageRenamePartition(const std::string& from, const std::string& to) {
  ImageFile f;
  int r = openImage(f);
  return r < 0 ? r : apaRename(f.img, from, to, nowUnix());
}

// A damaged or non-file-system partition gives an I/O error before its zones are counted.
int imageFreeZones(const std::string& name, uint32_t& zoneSize, uint64_t& freeZones) {
  ImageFile f;
  ApaTable t;
  int r = scanned(f, t);
  if (r < 0) return r;
  int i = t.find(name);
  if (i < 0) return kFioErrNotFound;
  const ApaEntry& e = t.entries[(size_t)i];
  if (e.damaged || e.type != kHddTypeFileSystem) return kFioErrIo;
  return pfsFreeZones(f.img, apaSpans(t, e), zoneSize, freeZones);
}

namespace {

// A few mounted file systems (the mount points' partitions), each with the
// image file's identity when it was last known to match.
struct MountedPfs {
  bool used = false;
  std::string path, partition;
  // This is the image's identity as last recorded, compared by sameFile on each lookup.
  struct stat st {};
  PcFd owner;  // img.fd
  HddImage img;
  PfsVolume vol;
  // This orders slots for reuse; a smaller value means used less recently.
  uint64_t lastUse = 0;
};
constexpr int kMountedPfs = 4;
MountedPfs gMounted[kMountedPfs];
uint64_t gUses = 0;

// Any write by another tool changes the size, mtime or ctime, so a mounted volume is not reused
// past such a change.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void forget(MountedPfs& m) { m = MountedPfs{}; }

}  // namespace

void forgetImagePfs() {
  for (MountedPfs& m : gMounted) forget(m);
}

// After this process writes the image, the stored identity is refreshed so the next lookup still
// matches. A slot whose descriptor can no longer be statted is dropped.
void imagePfsChanged() {
  for (MountedPfs& m : gMounted)
    if (m.used && fstat(m.img.fd, &m.st) != 0) forget(m);
}

// A slot for the same path and partition whose file is unchanged is reused as is. If the file
// changed, that same slot is remounted. Otherwise the slot taken is an unused one, or else the
// least recently used.
PfsVolume* imagePfs(const std::string& partition, int& error) {
  const std::string path = hddImagePath();
  struct stat st;
  // If the image is gone, every mounted volume is dropped, not just this partition's.
  if (stat(path.c_str(), &st) != 0) {
    forgetImagePfs();
    error = kFioErrNoDevice;
    return nullptr;
  }
  MountedPfs* slot = &gMounted[0];
  for (MountedPfs& m : gMounted) {
    if (m.used && m.path == path && m.partition == partition) {
      if (sameFile(st, m.st)) {
        m.lastUse = ++gUses;
        m.vol.dropStep();
        return &m.vol;
      }
      slot = &m;
      break;
    }
    if (!m.used || m.lastUse < slot->lastUse) slot = &m;
  }
  forget(*slot);
  ImageFile f;
  ApaTable t;
  int r = scanned(f, t);
  int i = r < 0 ? -1 : t.find(partition);
  // An unformatted image or a missing partition is not found. A damaged or non-file-system
  // partition is an I/O error.
  if (r >= 0 && (!t.formatted || i < 0)) r = kFioErrNotFound;
  if (r >= 0 && (t.entries[(size_t)i].damaged || t.entries[(size_t)i].type != kHddTypeFileSystem)) r = kFioErrIo;
  if (r < 0) {
    error = r;
    return nullptr;
  }
  slot->img = f.img;
  slot->owner = std::move(f.owner);
  slot->img.writesLeft = -1;
  // The identity is recorded after mounting, so a mount that cannot be statted is forgotten like a
  // failed one.
  if ((r = pfsMount(slot->img, apaSpans(t, t.entries[(size_t)i]), slot->vol)) < 0 || fstat(slot->img.fd, &slot->st) != 0) {
    forget(*slot);
    error = r < 0 ? r : kFioErrIo;
    return nullptr;
  }
  // The volume points at the slot's own img. gMounted is a static array, so this pointer stays
  // valid until the slot is forgotten.
  slot->vol.img = &slot->img;
  slot->used = true;
  slot->path = path;
  slot->partition = partition;
  slot->lastUse = ++gUses;
  return &slot->vol;
}

int imageGameInfo(const std::string& partition, std::string& title, std::string& startup, uint32_t& dvd) {
  ImageFile f;
  ApaTable t;
  int r = scanned(f, t);
  if (r < 0) return r;
  int i = t.find(partition);
  if (!t.formatted || i < 0 || t.entries[(size_t)i].type != kHddTypeGame) return kFioErrNotFound;
  if (t.entries[(size_t)i].damaged) return kFioErrIo;
  HdlGame g;
  if ((r = hdlRead(f.img, t.entries[(size_t)i].start, g)) < 0) return r;
  title = g.title;
  startup = g.startup;
  // The flag is 1 for a DVD and 0 for any other disc type.
  dvd = g.discType == kHdlDvd ? 1 : 0;
  return 0;
}

int imageRetitleGame(const std::string& partition, const std::string& newTitle) {
  if (newTitle.empty()) return kFioErrInvalid;
  ImageFile f;
  ApaTable t;
  int r = scanned(f, t);
  if (r < 0) return r;
  const int i = t.find(partition);
  if (!t.formatted || i < 0 || t.entries[(size_t)i].type != kHddTypeGame) return kFioErrNotFound;
  const ApaEntry& e = t.entries[(size_t)i];
  HdlGame g;
  // The header must decode before retitling. A damaged partition and an unreadable header both
  // give an I/O error.
  if (e.damaged || (r = hdlRead(f.img, e.start, g)) < 0) return kFioErrIo;
  return hdlRetitle(f.img, e.start, newTitle);
}

// Only the first game whose header title equals oldTitle is renamed. Sub entries, damaged
// partitions and unreadable headers are skipped.
int imageRenameGame(const std::string& oldTitle, const std::string& newTitle) {
  if (newTitle.empty()) return kFioErrInvalid;
  ImageFile f;
  ApaTable t;
  int r = scanned(f, t);
  if (r < 0) return r;
  for (const ApaEntry& e : t.entries) {
    HdlGame g;
    if (e.sub || e.damaged || e.type != kHddTypeGame || hdlRead(f.img, e.start, g) < 0 || g.title != oldTitle)
      continue;
    return hdlRetitle(f.img, e.start, newTitle);
  }
  return kFioErrNotFound;
}

}  // namespace storage
