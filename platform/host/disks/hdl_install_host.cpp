// The image disk's games for the command line and the console's services:
// each call opens the image afresh (another tool may have changed it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fileio.h"
#include "platform/host/disks/hdl_install_host.h"
#include "platform/host/disks/hdl_folder_games.h"
#include "platform/host/files/mutation_point.h"
#include "platform/host/disks/disks.h"
#include "platform/host/files/storage_paths.h"

namespace storage {

namespace {

struct OpenImage {
  HddImage img;
  OpenImage() = default;
  OpenImage(const OpenImage&) = delete;
  OpenImage& operator=(const OpenImage&) = delete;
  ~OpenImage() {
    if (img.fd >= 0) ::close(img.fd);
  }
};

// Opens the configured image file and returns 0 with `f` filled in. It returns kFioErrReadOnly
// only when a write open is refused by permissions or by a read-only file system. It returns
// kFioErrNoDevice when no image is set, when any other open fails, and when the file is not a
// regular file or is smaller than one sector.
int openConsoleImage(OpenImage& f, bool write) {
  if (!hddIsImage()) return kFioErrNoDevice;
  const std::string path = hddImagePath();
  int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return write && (errno == EACCES || errno == EROFS || errno == EPERM) ? kFioErrReadOnly : kFioErrNoDevice;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < (off_t)kSectorBytes) {
    ::close(fd);
    return kFioErrNoDevice;
  }
  f.img.fd = fd;
  f.img.writable = write;
  // The size is counted in whole sectors and any trailing partial sector is dropped, so a file two
  // and a half sectors long counts as 2.
  f.img.sectors = (uint64_t)st.st_size / kSectorBytes;
  return 0;
}

// A game by its title, else by its partition name.
int gameIndex(const HddImage& img, const ApaTable& t, const std::string& game) {
  // The partition-name match is looked up first but used only after every title has failed, so a
  // title match wins over a partition of the same name.
  int byName = t.find(game);
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const ApaEntry& e = t.entries[i];
    HdlGame g;
    // Sub-entries, damaged entries, non-game partitions and headers that fail to read are skipped,
    // so they never end the search.
    if (e.sub || e.damaged || e.type != kApaTypeGame || hdlRead(img, e.start, g) < 0) continue;
    if (g.title == game) return (int)i;
  }
  if (byName >= 0 && t.entries[(size_t)byName].type == kApaTypeGame) return byName;
  return kFioErrNotFound;
}

}  // namespace

// Reads the disc's startup file, then installs into the folder disk or into the image. Every
// failure sets `job.why` to a reason for the user before returning.
int imageInstallGame(GameInstall& job) {
  std::unique_ptr<discs::SectorSource> disc = discs::openDiscFile(job.source, job.why);
  if (!disc) return kFioErrIo;
  HdlDisc info;
  int r = hdlReadDisc(*disc, info);
  if (r < 0) {
    job.why = r == kFioErrNotFound ? "has no SYSTEM.CNF naming a startup file (BOOT2)" : "is no disc this reader knows";
    return r;
  }
  HdlGame game;
  // An empty title falls back to the startup file's name.
  game.title = job.title.empty() ? info.startup : job.title;
  game.startup = info.startup;
  // A nonzero discType in the job wins; otherwise the source decides between CD and DVD.
  game.discType = job.discType ? job.discType : disc->isCd() ? kHdlCd : kHdlDvd;
  // Without an image the folder disk takes the install, before any image is opened.
  if (!hddIsImage()) return folderInstallGame(job, *disc, game, info.bytes);
  OpenImage f;
  if ((r = openConsoleImage(f, true)) < 0) {
    job.why = r == kFioErrReadOnly ? "the disk image is read-only" : "no hard-disk image is connected (console.cfg hdd0)";
    return r;
  }
  ApaTable t;
  if ((r = apaScan(f.img, t)) < 0 || !t.formatted) {
    job.why = "the disk is not formatted";
    return r < 0 ? r : kFioErrNoDevice;
  }
  // The derived partition name is checked before any space is planned, so a duplicate is refused
  // with its name and nothing is written.
  if (t.find(hdlPartitionName(game.startup, game.title)) >= 0) {
    job.partition = hdlPartitionName(game.startup, game.title);
    job.why = "a game named " + job.partition + " is already installed";
    return kFioErrExists;
  }
  HdlPlace place;
  // hdlPlan fills needMb and freeMb even when it refuses, which is what lets the message and the
  // job carry both numbers.
  if (hdlPlan(t, info.bytes, place) < 0) {
    job.needMb = place.needMb;
    job.freeMb = place.freeMb;
    job.why = "does not fit: " + std::to_string(place.needMb) + " MB needed, " + std::to_string(place.freeMb) +
              " MB free";
    return kFioErrNoSpace;
  }
  job.needMb = place.needMb;
  job.freeMb = place.freeMb;
  r = hdlInstall(f.img, *disc, game, info.layerBreak, nowUnix(), job.progress, job.partition);
  if (r == kFioErrExists) job.why = "a game named " + job.partition + " is already installed";
  else if (r == kHdlCancelled) job.why = "cancelled; nothing was kept";
  else if (r < 0) job.why = "could not be installed (error " + std::to_string(r) + "); nothing was kept";
  return r;
}

// Opens the image read-only, finds the game and hands back a disc assembled from the game's data
// pieces.
int imageGameDisc(const std::string& game, std::unique_ptr<discs::SectorSource>& out) {
  if (!hddIsImage()) return folderGameDisc(game, out);
  OpenImage f;
  int r = openConsoleImage(f, false);
  if (r < 0) return r;
  ApaTable t;
  if ((r = apaScan(f.img, t)) < 0) return r;
  int i = gameIndex(f.img, t, game);
  if (i < 0) return i;
  std::vector<HdlPiece> pieces;
  if ((r = hdlPieces(f.img, t, t.entries[(size_t)i], pieces)) < 0) return r;
  out = hdlGameDisc(f.img, std::move(pieces));
  // Setting fd to -1 keeps OpenImage's destructor from closing the descriptor the returned disc
  // still reads from.
  f.img.fd = -1;  // the disc owns it now
  return 0;
}

// Copies the disc to `pcPath`.part in chunks of 512 sectors, then fsyncs, closes and renames it
// over `pcPath`.
int imageExtractGame(const std::string& game, const std::string& pcPath, const HdlProgress& progress,
                     std::string& why) {
  std::unique_ptr<discs::SectorSource> disc;
  int r = imageGameDisc(game, disc);
  if (r < 0) {
    // Only kFioErrNotFound is reported as a missing game; every other failure, including a missing
    // image, gets the damaged-pieces message.
    why = r == kFioErrNotFound ? "no such game on the disk" : "the game's data pieces are damaged";
    return r;
  }
  const std::string part = pcPath + ".part";
  if (int fault = mutationPoint(Change::Write)) return fault;
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = "cannot write " + part;
    return kFioErrIo;
  }
  const uint64_t sectors = disc->sectorCount(), total = sectors * discs::kSectorBytes;
  std::vector<uint8_t> buf(512 * discs::kSectorBytes);
  r = 0;
  for (uint64_t at = 0; at < sectors && r == 0;) {
    // The last chunk takes what remains, so 1300 sectors go as 512, 512 and 276.
    uint32_t n = (uint32_t)std::min<uint64_t>(512, sectors - at);
    if ((r = disc->readSectors(at, n, buf.data())) < 0) break;
    if ((r = mutationPoint(Change::Write)) != 0) break;
    size_t bytes = (size_t)n * discs::kSectorBytes, done = 0;
    while (done < bytes) {
      // Writes at the chunk's absolute offset and loops on short writes. EINTR is retried, ENOSPC
      // becomes kFioErrNoSpace, and a zero-byte write counts as an I/O error.
      ssize_t w = ::pwrite(fd, buf.data() + done, bytes - done, (off_t)(at * discs::kSectorBytes + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        r = w < 0 && errno == ENOSPC ? kFioErrNoSpace : kFioErrIo;
        break;
      }
      done += (size_t)w;
    }
    at += n;
    // Progress gets the bytes done and the total after each chunk; a false answer cancels once
    // that chunk is on disk.
    if (r == 0 && progress && !progress(at * discs::kSectorBytes, total)) r = kHdlCancelled;
  }
  // Sync, close and rename each run only while r is still 0. A close error replaces the result
  // only if nothing failed before it.
  if (r == 0 && (r = mutationPoint(Change::Sync)) == 0 && ::fsync(fd) != 0) r = kFioErrIo;
  if (::close(fd) != 0 && r == 0) r = kFioErrIo;
  if (r == 0 && (r = mutationPoint(Change::Rename)) == 0 && ::rename(part.c_str(), pcPath.c_str()) != 0) r = kFioErrIo;
  // On failure or cancel the part file is removed, so no partial ISO stays behind.
  if (r < 0 || r == kHdlCancelled) {
    ::unlink(part.c_str());
    why = r == kHdlCancelled ? "cancelled" : r == kFioErrNoSpace ? "no room for the ISO" : "the ISO could not be written";
  }
  return r;
}

// `removed` is cleared first. When the image cannot be opened for writing, settling is skipped and
// 0 is returned.
int settleImageInstalls(std::vector<std::string>& removed) {
  removed.clear();
  if (!hddIsImage()) return folderSettleInstalls(removed);
  OpenImage f;
  if (openConsoleImage(f, true) < 0) return 0;
  return hdlSettle(f.img, removed);
}

}  // namespace storage
