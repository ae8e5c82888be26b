// Memory cards that console.cfg's "mc0"/"mc1" point at an image file: the
// image is read once and kept while its file is unchanged; every page the
// card changes is written to the file at once, in the card's order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/host/cards/card_image.h"
#include "platform/host/cards/cards.h"
#include "platform/host/files/pc_fd.h"
#include "platform/host/system/console.h"
#include "platform/mcserv.h"

namespace storage {

namespace {

// A 64 MB card with the spare area after every page.
constexpr uint64_t kLargestImageBytes = 8ull * 8192 * 2 * 528;

struct LoadedImage {
  std::string path;
  PcFd fd;
  bool writable = false;
  struct stat seen {};
  CardImage card;
};

std::unique_ptr<LoadedImage>& slot(int port) {
  static std::unique_ptr<LoadedImage> images[2];
  return images[port & 1];
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The console.cfg value for the slot, as a PC path ("" for the default folder).
std::string configuredPath(int port) { return configuredMedia(port == 0 ? "mc0" : "mc1"); }

// What the card changed in memory but could not store is forgotten: the
// next request reads the file again.
int storeFailed(LoadedImage& img, int error) {
  img.seen.st_mtim.tv_nsec = -1;
  return error;
}

int storeBytes(LoadedImage& img, size_t offset, size_t size) {
  if (!img.writable) return storeFailed(img, kFioErrReadOnly);
  if (int fault = mutationPoint(Change::Write)) return storeFailed(img, fault);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(img.fd.get(), img.card.raw.data() + offset + done, size - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return storeFailed(img, kFioErrIo);
    done += (size_t)n;
  }
  fstat(img.fd.get(), &img.seen);
  return 0;
}

}  // namespace

bool cardIsImage(int port) {
  if (port != 0 && port != 1) return false;
  std::string path = configuredPath(port);
  if (path.empty()) return false;
  struct stat st;
  // A folder is a folder card (deviceFolder gives it).
  return !(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

CardImage* cardImage(int port) {
  if (!cardIsImage(port)) return nullptr;
  std::string path = configuredPath(port);
  auto& img = slot(port);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    warnOnce("mcimage:" + path, std::string("console.cfg: ") + (port == 0 ? "mc0" : "mc1") +
                                    ": file not found: " + path + "; the slot is empty");
    img.reset();
    return nullptr;
  }
  // Up to the largest card with its spare area: a shorter file may be a card
  // cut short, which its superblock tells (imageLoad).
  if (!S_ISREG(st.st_mode) || st.st_size > (off_t)kLargestImageBytes) {
    warnOnce("mcimage:" + path,
             "console.cfg: " + path + " is not a memory-card image of 8, 16, 32 or 64 MB; the slot is empty");
    img.reset();
    return nullptr;
  }
  if (img && img->path == path && sameFile(img->seen, st)) return &img->card;
  auto fresh = std::make_unique<LoadedImage>();
  fresh->path = path;
  fresh->fd.reset(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
  fresh->writable = fresh->fd.valid();
  if (!fresh->fd.valid()) fresh->fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fresh->fd.valid() || fstat(fresh->fd.get(), &fresh->seen) != 0 || !S_ISREG(fresh->seen.st_mode)) {
    warnOnce("mcimage:" + path, "console.cfg: " + path + " cannot be opened; the slot is empty");
    img.reset();
    return nullptr;
  }
  std::vector<uint8_t> bytes((size_t)fresh->seen.st_size);
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fresh->fd.get(), bytes.data() + got, bytes.size() - got, (off_t)got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  if (got != bytes.size()) {
    warnOnce("mcimage:" + path, "console.cfg: " + path + " could not be read; the slot is empty");
    img.reset();
    return nullptr;
  }
  if (!imageLoad(fresh->card, std::move(bytes))) {
    warnOnce("mcimage:" + path,
             "console.cfg: " + path + " is not a memory-card image of 8, 16, 32 or 64 MB; the slot is empty");
    img.reset();
    return nullptr;
  }
  if (fresh->card.truncated) {
    // Damaged: what lies in the file is read, nothing is written.
    fresh->writable = false;
    warnOnce("mctrunc:" + path, path + " is shorter than its card (" + std::to_string(fresh->card.fileBytes) +
                                    " of " + std::to_string(fresh->card.raw.size()) +
                                    " bytes): a damaged card; saves are read where they lie in the file and "
                                    "every change is refused");
  }
  LoadedImage* raw = fresh.get();
  fresh->card.store = [raw](size_t offset, size_t size) { return storeBytes(*raw, offset, size); };
  if (!fresh->card.formatted)
    warnOnce("mcsb:" + path, path + " has no valid card format; the card answers as unformatted");
  img = std::move(fresh);
  if (img->writable) imageSettleGrownFolders(img->card);
  return &img->card;
}

void forgetCardImage(int port) { slot(port).reset(); }

void forgetCardImages() {
  slot(0).reset();
  slot(1).reset();
}

CardDateTime imageNow() { return japanTime(nowUnix()); }

}  // namespace storage
