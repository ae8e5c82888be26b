// The folder disk's games. The order keeps a kill harmless as on an image:
// the folder and its install record first, then the table names the
// partition, the disc's data is written and synced, and the header comes
// last; the next start removes a partition whose folder still holds the
// record and no header.
#include "platform/host/disks/hdl_folder_games.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/fileio.h"
#include "platform/host/disks/disks.h"
#include "platform/host/disks/hdl_install_host.h"
#include "platform/host/files/mutation_point.h"
#include "platform/host/files/storage_paths.h"

namespace storage {

namespace {

constexpr const char* kRecord = "/~KXINSTALL";
constexpr const char* kData = "/game.iso";
constexpr uint64_t kMb = 1u << 20;
constexpr uint32_t kLargestPieceMb = 1024;

// Sizes as the injector's chunks would take on an image: the disc, 4 MB
// before it in the main and 1 MB in each sub, in 128 MB steps, cut into
// power-of-two pieces of at most 1 GB.
std::vector<uint32_t> piecesFor(uint64_t bytes) {
  for (uint64_t chunks = (bytes + 128 * kMb - 1) / (128 * kMb);; ++chunks) {
    std::vector<uint32_t> out;
    for (uint64_t rest = chunks * 128; rest;) {
      uint64_t p = kLargestPieceMb;
      while (p > rest) p >>= 1;
      out.push_back((uint32_t)p);
      rest -= p;
    }
    if (chunks * 128 * kMb >= bytes + 3 * kMb + out.size() * kMb) return out;
  }
}

bool hasRecord(const std::string& partition) {
  struct stat st;
  return lstat((partitionFolder(partition) + kRecord).c_str(), &st) == 0;
}

bool hasHeader(const std::string& partition) {
  std::string bytes;
  HdlGame g;
  return readOwnFile(hdlHeaderPath(partition), kHdlHeaderSize, bytes) == 0 && bytes.size() == kHdlHeaderSize &&
         decodeHdlHeader(reinterpret_cast<const uint8_t*>(bytes.data()), g);
}

int dropPartition(const std::string& name) {
  Disk disk = loadDisk();
  int i = disk.find(name);
  if (i >= 0) {
    disk.parts.erase(disk.parts.begin() + i);
    if (int r = saveDisk(disk); r < 0) return r;
  }
  removePcTree(partitionFolder(name));
  return 0;
}

int writeAll(int fd, const uint8_t* p, size_t n, uint64_t at) {
  for (size_t done = 0; done < n;) {
    ssize_t w = ::pwrite(fd, p + done, n - done, (off_t)(at + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 && errno == ENOSPC ? kFioErrNoSpace : kFioErrIo;
    done += (size_t)w;
  }
  return 0;
}

}  // namespace

int folderInstallGame(GameInstall& job, discs::SectorSource& disc, const HdlGame& game, uint64_t bytes) {
  Disk disk = loadDisk();
  if (!disk.present || !disk.formatted) {
    job.why = "the disk is not formatted";
    return kFioErrNoDevice;
  }
  job.partition = hdlPartitionName(game.startup, game.title);
  const std::string folder = partitionFolder(job.partition);
  struct stat st;
  // An empty folder no partition names holds nothing: it goes.
  if (disk.find(job.partition) < 0) ::rmdir(folder.c_str());
  if (disk.find(job.partition) >= 0 || lstat(folder.c_str(), &st) == 0) {
    job.why = "a game named " + job.partition + " is already installed";
    return kFioErrExists;
  }
  const std::vector<uint32_t> pieces = piecesFor(bytes);
  uint64_t need = 0;
  for (uint32_t p : pieces) need += p;
  job.needMb = need;
  job.freeMb = disk.sizeMb > disk.usedMb() ? disk.sizeMb - disk.usedMb() : 0;
  if (need > job.freeMb || (int)disk.parts.size() >= kMaxPartitions) {
    job.why = "does not fit: " + std::to_string(need) + " MB needed, " + std::to_string(job.freeMb) + " MB free";
    return kFioErrNoSpace;
  }
  int r = mutationPoint(Change::Other);
  if (r < 0 || mkdir(folder.c_str(), 0777) != 0) return r < 0 ? r : kFioErrIo;
  // The record is there as soon as its name is: what a kill leaves before it
  // is an empty folder no partition names, which the next start removes.
  int rec = (r = mutationPoint(Change::Write)) < 0 ? -1 : ::open((folder + kRecord).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool recorded = rec >= 0 && writeAll(rec, reinterpret_cast<const uint8_t*>(job.partition.data()),
                                             job.partition.size(), 0) == 0 && ::fsync(rec) == 0;
  if (rec >= 0) ::close(rec);
  if (!recorded) {
    removePcTree(folder);
    return r < 0 ? r : kFioErrIo;
  }
  Partition p;
  p.name = job.partition;
  p.type = kApaTypeGame;
  p.sizeMb = pieces[0];
  p.subsMb.assign(pieces.begin() + 1, pieces.end());
  disk.parts.push_back(p);
  if ((r = saveDisk(disk)) < 0) {
    removePcTree(folder);
    return r;
  }
  auto undo = [&](int why) {
    dropPartition(job.partition);
    return why;
  };
  if ((r = mutationPoint(Change::Write)) < 0) return undo(r);
  int fd = ::open((folder + kData).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return undo(kFioErrIo);
  std::vector<uint8_t> buf(512 * discs::kSectorBytes);
  const uint64_t sectors = bytes / discs::kSectorBytes;
  if (job.progress && !job.progress(0, bytes)) r = kHdlCancelled;
  for (uint64_t at = 0; at < sectors && r >= 0;) {
    const uint32_t n = (uint32_t)std::min<uint64_t>(512, sectors - at);
    if (disc.readSectors(at, n, buf.data()) < 0) r = kFioErrIo;
    else if ((r = mutationPoint(Change::Write)) == 0) r = writeAll(fd, buf.data(), (size_t)n * discs::kSectorBytes, at * discs::kSectorBytes);
    at += n;
    if (r >= 0 && job.progress && !job.progress(at * discs::kSectorBytes, bytes)) r = kHdlCancelled;
  }
  if (r >= 0 && ((r = mutationPoint(Change::Sync)) < 0 || ::fsync(fd) != 0)) r = r < 0 ? r : kFioErrIo;
  if (::close(fd) != 0 && r >= 0) r = kFioErrIo;
  if (r < 0) return undo(r);
  HdlGame whole = game;
  whole.pieces = {HdlPiece{0, 0, (uint32_t)std::min<uint64_t>(bytes, 0xFFFFFFFFu)}};
  uint8_t h[kHdlHeaderSize];
  if (!encodeHdlHeader(whole, h)) return undo(kFioErrInvalid);
  if (replaceOwnFile(hdlHeaderPath(job.partition), std::string_view(reinterpret_cast<const char*>(h), sizeof h)) < 0)
    return undo(kFioErrIo);
  // The game is whole: the record goes (a kill before leaves it beside a
  // header, and the next start only takes the record away).
  (void)mutationPoint(Change::Other);
  ::unlink((folder + kRecord).c_str());
  return 0;
}

int folderGameDisc(const std::string& game, std::unique_ptr<discs::SectorSource>& out) {
  Disk disk = loadDisk();
  for (const Partition& p : disk.parts) {
    if (p.type != kApaTypeGame || p.damaged) continue;
    std::string bytes;
    HdlGame g;
    if (readOwnFile(hdlHeaderPath(p.name), kHdlHeaderSize, bytes) < 0 || bytes.size() != kHdlHeaderSize ||
        !decodeHdlHeader(reinterpret_cast<const uint8_t*>(bytes.data()), g))
      continue;
    if (g.title != game && p.name != game) continue;
    std::string why;
    out = discs::openDiscFile(partitionFolder(p.name) + kData, why);
    return out ? 0 : kFioErrIo;
  }
  return kFioErrNotFound;
}

int folderSettleInstalls(std::vector<std::string>& removed) {
  Disk disk = loadDisk();
  if (!disk.present || !disk.formatted || disk.image) return 0;
  // A game's folder that no partition names yet: an install stopped before
  // the table did. Only an empty one or one holding nothing but the record
  // goes; anything else is not ours to judge.
  if (DIR* d = ::opendir(diskFolder().c_str())) {
    std::vector<std::string> strays;
    while (dirent* e = ::readdir(d))
      if (!strncmp(e->d_name, "PP.", 3) && disk.find(e->d_name) < 0) strays.push_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : strays) {
      const std::string folder = partitionFolder(name);
      if (hasRecord(name)) {
        std::string text;
        if (readOwnFile(folder + kRecord, 64, text) < 0 || (!text.empty() && text != name)) continue;
        ::unlink((folder + kRecord).c_str());
      }
      if (::rmdir(folder.c_str()) == 0) removed.push_back(name);
    }
  }
  for (const Partition& p : disk.parts) {
    if (p.type != kApaTypeGame || !hasRecord(p.name)) continue;
    if (hasHeader(p.name)) {
      ::unlink((partitionFolder(p.name) + kRecord).c_str());
      continue;
    }
    if (dropPartition(p.name) == 0) removed.push_back(p.name);
  }
  return (int)removed.size();
}

}  // namespace storage
