// Console paths resolved to device entries, the descriptor tables, and the
// file operations that both file services share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "platform/host/files/pc_fd.h"
#include "platform/host/system/console.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/files/storage_vfs.h"
#include "platform/usbkbd.h"

namespace storage {

namespace {

bool pcIsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names of a device-relative path below a node's root folder, which
// must exist (else the device is absent).
int namesUnderRoot(const Node& node, std::string_view rel, std::vector<std::string>& names) {
  if (!pcIsDir(node.root)) return kFioErrNoDevice;
  return splitPath(rel, names);
}

int resolvePlain(Node& node, const std::string& folderName, std::string_view rel, bool readOnly) {
  node.kind = NodeKind::Plain;
  node.root = deviceFolder(folderName);
  node.readOnly = readOnly;
  std::vector<std::string> names;
  // A missing device folder is found by the operation itself (nodeRoot).
  int r = splitPath(rel, names);
  if (r < 0) return r;
  return joinNames(node.root, names, node.pcPath);
}

int resolveDisc(Node& node, std::string_view rel) {
  node.kind = NodeKind::Plain;
  node.root = deviceFolder("cdrom0");
  node.readOnly = true;
  if (configuredDiscType() == 0) return kFioErrNoDevice;
  const bool image = discIsImage();
  std::vector<std::string> names;
  int r = image ? splitPath(rel, names) : namesUnderRoot(node, rel, names);
  if (r < 0) return r;
  // "FILE.EXT;1": the version suffix of the disc's file system.
  if (!names.empty()) {
    std::string& last = names.back();
    size_t semi = last.rfind(';');
    if (semi != std::string::npos && semi + 1 < last.size() &&
        std::all_of(last.begin() + (long)semi + 1, last.end(), ::isdigit))
      last.resize(semi);
    if (last.empty()) names.pop_back();
  }
  if (image) {
    node.kind = NodeKind::DiscImage;
    node.root.clear();
    return discImageFind(names, node.disc);
  }
  return joinInsideCaseless(node.root, names, node.pcPath);
}

int resolvePfs(Node& node, int point, std::string_view rel) {
  if (!iopDeviceReady(IopDevice::Pfs)) return kFioErrNoDevice;
  const Mount& m = mountAt(point);
  if (!m.used) return kFioErrNoDevice;
  node.kind = NodeKind::Pfs;
  node.port = point;
  node.partition = m.partition;
  node.readOnly = m.readOnly;
  if (hddIsImage()) return pfsImageResolveNode(node, rel);
  node.root = partitionFolder(m.partition);
  std::vector<std::string> names;
  int r = namesUnderRoot(node, rel, names);
  if (r < 0) return r;
  return joinNames(node.root, names, node.pcPath);
}

bool pcExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

bool isRootNode(const Node& n) {
  return n.kind == NodeKind::Card ? n.card.isRoot : n.pcPath == n.root;
}

// Space a written file may still take (bytes); -1 when the device has no limit.
// console.cfg may give the USB stick and the host a size in MB; without one
// they never fill up.
int64_t plainCapacity(const Node& n) {
  const char* key = n.root == deviceFolder("mass") ? "mass_size_mb" : n.root == deviceFolder("host") ? "host_size_mb" : nullptr;
  if (!key) return -1;
  const std::string v = hostConfig(key);
  if (v.empty()) return -1;
  char* end = nullptr;
  const long long mb = std::strtoll(v.c_str(), &end, 10);
  if (end == v.c_str() || mb < 0) return -1;
  return (int64_t)mb << 20;
}

int64_t plainUsedBytes(const std::string& root) {
  std::error_code ec;
  int64_t used = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) used += (int64_t)it->file_size(ec);
  return used;
}

int64_t spaceLeft(const Node& n) {
  if (n.kind == NodeKind::Card) return cardFreeBytes(n.port);
  if (n.kind == NodeKind::Plain) {
    const int64_t cap = plainCapacity(n);
    if (cap < 0) return -1;
    const int64_t used = plainUsedBytes(n.root);
    return used >= cap ? 0 : cap - used;
  }
  if (n.kind == NodeKind::Pfs) {
    Disk disk = loadDisk();
    int i = disk.find(n.partition);
    if (i < 0) return 0;
    uint64_t cap = partitionCapacityBytes(disk.parts[(size_t)i]);
    uint64_t used = partitionUsedBytes(n.partition);
    return used >= cap ? 0 : (int64_t)(cap - used);
  }
  return -1;
}

int64_t unitBytes(const Node& n) {
  if (n.kind == NodeKind::Card) return cardType(n.port) == 1 ? 8192 : kCardClusterBytes;
  if (n.kind == NodeKind::Plain) return 1;
  return kPfsZoneSize;
}

// The device folder every path of the node is resolved beneath. A partition's
// folder is part of the disk's contents: it must be a folder, not a link.
int openNodeRoot(const Node& n) {
  if (n.kind == NodeKind::Pfs) {
    PcFd disk(::open(diskFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!disk.valid()) return kFioErrNoDevice;
    int fd = ::openat(disk.get(), n.partition.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? (errno == ENOENT ? kFioErrNoDevice : kFioErrAccess) : fd;
  }
  int fd = ::open(n.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? kFioErrNoDevice : fd;
}

// Device folders opened before, kept while the folder at the path is still
// the same one: a bulk copy opens its device folder for every file, several
// times. Each use first asks the path again (one stat, and for a partition
// without following a link), so a folder swapped or replaced meanwhile is
// opened anew, or refused, exactly as a fresh open would.
struct OpenRoot {
  std::string path;
  bool partition = false;
  PcFd fd;
  dev_t dev = 0;
  ino_t ino = 0;
};
constexpr size_t kOpenRootsMax = 8;
std::vector<OpenRoot>& openRoots() {
  static std::vector<OpenRoot> roots;
  return roots;
}

// The node's device folder, owned by the list above (not to be closed).
int nodeRoot(const Node& n) {
  const bool partition = n.kind == NodeKind::Pfs;
  const std::string path = partition ? partitionFolder(n.partition) : n.root;
  struct stat now;
  if ((partition ? lstat(path.c_str(), &now) : stat(path.c_str(), &now)) != 0) return kFioErrNoDevice;
  if (!S_ISDIR(now.st_mode)) return partition && S_ISLNK(now.st_mode) ? kFioErrAccess : kFioErrNoDevice;
  std::vector<OpenRoot>& roots = openRoots();
  for (OpenRoot& r : roots)
    if (r.path == path && r.partition == partition) {
      if (r.dev == now.st_dev && r.ino == now.st_ino) return r.fd.get();
      r.fd.reset();
    }
  roots.erase(std::remove_if(roots.begin(), roots.end(), [](const OpenRoot& r) { return !r.fd.valid(); }), roots.end());
  PcFd fd(openNodeRoot(n));
  if (!fd.valid()) return fd.get();
  struct stat opened;
  if (fstat(fd.get(), &opened) != 0) return kFioErrNoDevice;
  if (roots.size() >= kOpenRootsMax) roots.erase(roots.begin());
  const int held = fd.get();
  roots.push_back(OpenRoot{path, partition, std::move(fd), opened.st_dev, opened.st_ino});
  return held;
}

// Opens the node's path beneath its device folder.
int openNodePath(const Node& n, int flags, mode_t mode) {
  const int root = nodeRoot(n);
  if (root < 0) return root;
  const bool changing = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC));
  return openBeneath(root, relativeTo(n.root, n.pcPath), flags, mode, !changing);
}

// The folder that holds the node's entry, opened beneath the device folder.
int openNodeParent(const Node& n, std::string& leaf) {
  const int root = nodeRoot(n);
  if (root < 0) return root;
  return openParentBeneath(root, relativeTo(n.root, n.pcPath), leaf);
}

// A link in the entry's place is changed itself, never what it leads to;
// still, one that leads out of the device (or nowhere) is not the console's
// to change.
bool linkLeavesDevice(const Node& n, const struct stat& st) {
  return S_ISLNK(st.st_mode) && !insideFolder(n.root, n.pcPath);
}

void stampFd(int fd) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = (time_t)nowUnix();
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  futimens(fd, ts);
}

// Tests make a file misbehave from a byte on: console.cfg `key` =
// "<console path>@<byte>" names the file and the byte; -1 for other files.
int64_t faultOffset(const char* key, const Node& node) {
  const std::string v = hostConfig(key);
  const size_t at = v.rfind('@');
  if (v.empty() || at == std::string::npos) return -1;
  Node target;
  if (resolveNode(v.substr(0, at), false, target) < 0 || target.pcPath != node.pcPath) return -1;
  return std::strtoll(v.c_str() + at + 1, nullptr, 10);
}

// Tests make a rename fail: console.cfg "rename_error" = "<name>" fails the
// rename of any entry of that name (on a partition or the host) with an I/O
// error, as a device that gives up half-way through a swap.
bool renameFails(const Node& from) {
  const std::string v = hostConfig("rename_error");
  if (v.empty()) return false;
  const size_t slash = from.pcPath.find_last_of('/');
  return from.pcPath.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, v) == 0;
}

DirItem dotItem(const char* name, const std::string& pcFolder) {
  DirItem d;
  d.name = name;
  d.folder = true;
  d.cardMode = kCardDefaultFolderMode;
  pcTimes(pcFolder, d.created, d.modified);
  return d;
}

}  // namespace

int resolveNode(const std::string& path, bool extended, Node& node) {
  node = Node{};
  if (path.size() > kMaxConsolePath) return kFioErrNameTooLong;
  size_t colon = path.find(':');
  if (colon == std::string::npos) return kFioErrNoDevice;
  node.device = path.substr(0, colon + 1);
  std::string_view rel = std::string_view(path).substr(colon + 1);
  const std::string& dev = node.device;
  if (extended) {
    int point = mountPointNumber(dev);
    if (point >= 0) return resolvePfs(node, point, rel);
    if (dev == "hdd0:" || dev == "hdd:") {
      if (!iopDeviceReady(IopDevice::Hdd)) return kFioErrNoDevice;
      node.kind = NodeKind::HddRoot;
      node.partition = std::string(rel);
      if (!node.partition.empty() && !validPartitionName(node.partition)) return kFioErrInvalid;
      return 0;
    }
    return kFioErrNoDevice;
  }
  if (dev == "mc0:" || dev == "mc1:") {
    if (!iopDeviceReady(IopDevice::MemoryCard)) return kFioErrNoDevice;
    node.kind = NodeKind::Card;
    node.port = dev[2] - '0';
    if (cardIsImage(node.port)) return imageResolveNode(node, rel);
    node.root = cardFolder(node.port);
    std::vector<std::string> names;
    int r = splitPath(rel, names);
    if (r < 0) return r;
    r = cardResolve(node.port, names, node.card);
    node.pcPath = node.card.pcPath;
    return r;
  }
  if (dev == "mass:" || dev == "mass0:") {
    if (!iopDeviceReady(IopDevice::Mass)) return kFioErrNoDevice;
    return resolvePlain(node, "mass", rel, false);
  }
  if (dev == "host:" || dev == "host0:") {
    const std::string& fake = iopFakeHostRoot();
    if (!fake.empty()) {
      // The host-redirection driver: "host:" is a folder of a mounted partition.
      std::string target = fake;
      if (!target.empty() && target.back() != '/' && target.back() != ':') target += '/';
      target += std::string(rel);
      size_t c = target.find(':');
      int point = c == std::string::npos ? -1 : mountPointNumber(target.substr(0, c + 1));
      if (point < 0) return kFioErrNoDevice;
      int r = resolvePfs(node, point, std::string_view(target).substr(c + 1));
      node.device = dev;
      return r;
    }
    if (!iopDeviceReady(IopDevice::Host)) return kFioErrNoDevice;
    return resolvePlain(node, "host", rel, false);
  }
  if (dev == "cdrom0:" || dev == "cdrom:") return resolveDisc(node, rel);
  if (dev == "cdfs:") {
    if (!iopDeviceReady(IopDevice::Cdfs)) return kFioErrNoDevice;
    return resolveDisc(node, rel);
  }
  if (dev == "rom0:") return resolvePlain(node, "rom0", rel, true);
  if (dev == "usbkbd:") {
    if (!iopDeviceReady(IopDevice::UsbKbd)) return kFioErrNoDevice;
    node.kind = NodeKind::Keyboard;
    return rel == "dev" ? 0 : kFioErrNotFound;
  }
  return kFioErrNoDevice;
}

int FileTable::add(OpenFile&& f) {
  if (slots.empty()) slots.resize(kMaxOpen + 1);
  for (int i = 1; i <= kMaxOpen; ++i) {
    if (!slots[(size_t)i].used) {
      slots[(size_t)i] = std::move(f);
      slots[(size_t)i].used = true;
      return i;
    }
  }
  return kFioErrTooManyOpen;
}

OpenFile* FileTable::get(int fd) {
  if (fd < 1 || fd > kMaxOpen || slots.empty() || !slots[(size_t)fd].used) return nullptr;
  return &slots[(size_t)fd];
}

void FileTable::release(int fd) {
  if (OpenFile* f = get(fd)) *f = OpenFile{};
}

void FileTable::closeAll() {
  for (OpenFile& f : slots)
    if (f.used && f.pcFd >= 0) ::close(f.pcFd);
  slots.clear();
}

bool FileTable::anyOpenOn(const std::function<bool(const OpenFile&)>& match) const {
  for (const OpenFile& f : slots)
    if (f.used && match(f)) return true;
  return false;
}

int openNode(Node& node, int flags, OpenFile& out) {
  out = OpenFile{};
  int access = flags & 3;
  if (access == 0) return kFioErrInvalid;
  bool writing = (access & kFioWrite) || (flags & (kFioCreate | kFioTruncate | kFioAppend));
  const bool exclusive = (flags & kFioExclusive) != 0;
  if (exclusive && (node.kind != NodeKind::Plain || !(flags & kFioCreate))) return kFioErrInvalid;
  switch (node.kind) {
    case NodeKind::Keyboard:
      out.node = node;
      out.flags = flags;
      return 0;
    case NodeKind::HddRoot: {
      if (node.partition.empty()) return kFioErrIsFolder;
      Disk disk = loadDisk();
      if (!disk.present) return kFioErrNoDevice;
      int at = disk.find(node.partition);
      if (!disk.formatted || at < 0) return kFioErrNotFound;
      if (disk.parts[(size_t)at].damaged) return kFioErrIo;
      if (disk.image) {
        out.node = node;
        out.flags = flags;
        return 0;
      }
      // A partition whose place in hdd0/ is taken by something other than a
      // folder is a damaged partition: it cannot be opened.
      struct stat st;
      if (lstat(partitionFolder(node.partition).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return kFioErrIo;
      out.node = node;
      out.flags = flags;
      return 0;
    }
    case NodeKind::None: return kFioErrNoDevice;
    case NodeKind::CardImage: return imageOpenNode(node, flags, out);
    case NodeKind::Pfs:
      if (node.pfsImage) return pfsImageOpenNode(node, flags, out);
      break;
    case NodeKind::DiscImage:
      if (writing) return kFioErrReadOnly;
      if (node.disc.folder) return kFioErrIsFolder;
      out.node = node;
      out.flags = flags;
      return 0;
    default: break;
  }
  if (writing && node.readOnly) return kFioErrReadOnly;
  if (flags & (kFioCreate | kFioTruncate)) mutationPoint();
  bool created = false;
  if (node.kind == NodeKind::Card) {
    if (!node.card.exists) {
      if (!(flags & kFioCreate)) return kFioErrNotFound;
      int r = cardCreateFile(node.card);
      if (r < 0) return r;
      // The new entry, with the index record it was given.
      node.card.exists = true;
      node.card.entry.pcName = node.card.pcPath.substr(node.card.parentPc.size() + 1);
      node.card.entry.indexed = false;
      cardComplete(node.card);
      created = true;
    } else if (node.card.entry.folder || node.card.isRoot) {
      return kFioErrIsFolder;
    }
  }
  // A folder in the file's place is found by the open itself (below).
  int pcFlags = access == kFioRead ? O_RDONLY : access == kFioWrite ? O_WRONLY : O_RDWR;
  if (node.kind != NodeKind::Card && (flags & kFioCreate)) pcFlags |= O_CREAT;
  if (exclusive) pcFlags |= O_EXCL;
  if (flags & kFioAppend) pcFlags |= O_APPEND;
  if (node.kind != NodeKind::Card && (flags & kFioCreate) && !(flags & kFioTruncate) && (exclusive || !pcExists(node.pcPath)))
    created = true;
  // Never blocks on a FIFO or a device someone put in the folder; only a
  // regular file is opened (and only then truncated).
  PcFd fd(openNodePath(node, pcFlags | O_NONBLOCK | O_NOCTTY, 0666));
  if (!fd.valid()) return fd.get();
  // What an exclusive create made is a new, empty, regular file.
  struct stat st {};
  st.st_mode = S_IFREG;
  if ((!exclusive && fstat(fd.get(), &st) != 0) || !S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? kFioErrIsFolder : kFioErrAccess;
  // O_NONBLOCK stays: it changes nothing for a regular file.
  // Only a file with contents is cut: cutting an empty one still makes the
  // PC's file system write it out at close.
  if ((flags & kFioTruncate) && st.st_size > 0 && ftruncate(fd.get(), 0) != 0) return errnoResult(errno);
  out.node = node;
  out.pcFd = fd.release();
  // "read_error": a short read up to the byte and an I/O error from there.
  // "lost_write": writes past the byte report success but store nothing, as
  // a device that loses data without saying so.
  out.readErrorAt = faultOffset("read_error", node);
  out.lostWriteAt = faultOffset("lost_write", node);
  out.flags = flags;
  out.wrote = created || (flags & kFioTruncate);
  return 0;
}

int readOpen(OpenFile& f, void* buffer, int size) {
  if (size < 0 || (!buffer && size > 0)) return kFioErrInvalid;
  if (f.node.kind == NodeKind::Keyboard) return kbdRead(static_cast<uint8_t*>(buffer), size);
  if (f.node.kind == NodeKind::CardImage) return imageReadOpen(f, buffer, size);
  if (f.node.pfsImage) return pfsImageReadOpen(f, buffer, size);
  if (f.node.kind == NodeKind::DiscImage) {
    int n = discImageRead(f.node.disc, (uint64_t)f.pos, buffer, (uint32_t)size);
    if (n > 0) f.pos += n;
    return n;
  }
  if (f.pcFd < 0) return kFioErrBadDescriptor;
  if ((f.flags & 3) == kFioWrite) return kFioErrBadDescriptor;
  if (f.readErrorAt >= 0) {
    const int64_t at = ::lseek(f.pcFd, 0, SEEK_CUR);
    if (at >= f.readErrorAt) return kFioErrIo;
    if (at + size > f.readErrorAt) size = (int)(f.readErrorAt - at);
  }
  int done = 0;
  while (done < size) {
    ssize_t n = ::read(f.pcFd, static_cast<char*>(buffer) + done, (size_t)(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : errnoResult(errno);
    }
    if (n == 0) break;
    done += (int)n;
  }
  return done;
}

int writeOpen(OpenFile& f, const void* buffer, int size) {
  if (size < 0 || (!buffer && size > 0)) return kFioErrInvalid;
  if (f.node.kind == NodeKind::CardImage) return imageWriteOpen(f, buffer, size);
  if (f.node.pfsImage) return pfsImageWriteOpen(f, buffer, size);
  if (f.pcFd < 0) return kFioErrBadDescriptor;
  if ((f.flags & 3) == kFioRead) return kFioErrBadDescriptor;
  if (size == 0) return 0;
  if (f.node.kind == NodeKind::Card || f.node.kind == NodeKind::Pfs ||
      (f.node.kind == NodeKind::Plain && plainCapacity(f.node) >= 0)) {
    struct stat st;
    if (fstat(f.pcFd, &st) != 0) return kFioErrIo;
    int64_t cur = (f.flags & kFioAppend) ? st.st_size : ::lseek(f.pcFd, 0, SEEK_CUR);
    int64_t end = cur + size;
    if (end > st.st_size) {
      int64_t unit = unitBytes(f.node);
      int64_t need = ((end + unit - 1) / unit - (st.st_size + unit - 1) / unit) * unit;
      if (need > 0) {
        // Measured once per open file: walking a device per write would be slow.
        if (f.spaceBudget == -2) f.spaceBudget = spaceLeft(f.node);
        if (f.spaceBudget >= 0) {
          if (need > f.spaceBudget) return kFioErrNoSpace;
          f.spaceBudget -= need;
        }
      }
    }
  }
  if (int fault = mutationPoint(Change::Write)) return fault;
  int stored = size;
  if (f.lostWriteAt >= 0) {
    const int64_t at = (f.flags & kFioAppend) ? ::lseek(f.pcFd, 0, SEEK_END) : ::lseek(f.pcFd, 0, SEEK_CUR);
    stored = at >= f.lostWriteAt ? 0 : (int)std::min<int64_t>(size, f.lostWriteAt - at);
  }
  int done = 0;
  while (done < stored) {
    ssize_t n = ::write(f.pcFd, static_cast<const char*>(buffer) + done, (size_t)(stored - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;
      return errnoResult(errno);
    }
    done += (int)n;
  }
  f.wrote = true;
  return done == stored ? size : done;
}

int64_t seekOpen(OpenFile& f, int64_t offset, int whence) {
  if (f.node.kind == NodeKind::CardImage) return imageSeekOpen(f, offset, whence);
  if (f.node.pfsImage) return pfsImageSeekOpen(f, offset, whence);
  if (f.node.kind == NodeKind::DiscImage) {
    int64_t base = whence == kFioSeekSet ? 0 : whence == kFioSeekCur ? f.pos
                 : whence == kFioSeekEnd ? (int64_t)f.node.disc.size : -1;
    if (base < 0 || base + offset < 0) return kFioErrInvalid;
    return f.pos = base + offset;
  }
  if (f.pcFd < 0) return kFioErrBadDescriptor;
  int w = whence == kFioSeekSet ? SEEK_SET : whence == kFioSeekCur ? SEEK_CUR
                                         : whence == kFioSeekEnd ? SEEK_END : -1;
  if (w < 0) return kFioErrInvalid;
  off_t r = ::lseek(f.pcFd, (off_t)offset, w);
  return r < 0 ? errnoResult(errno) : (int64_t)r;
}

// A written file's close answers whether what was written is stored: a
// failed write-back of the PC file, of the card's records or of the image's
// entry fails it, and a replacement that checks the close keeps the old file.
int closeOpen(OpenFile& f) {
  const int fault = f.wrote ? mutationPoint(Change::Close) : 0;
  if (f.node.kind == NodeKind::CardImage || f.node.pfsImage) {
    int r = f.node.pfsImage ? pfsImageCloseOpen(f) : imageCloseOpen(f);
    f.node.kind = NodeKind::None;
    return fault < 0 ? fault : r;
  }
  int r = 0;
  if (f.pcFd >= 0) {
    if (f.wrote && (f.node.kind == NodeKind::Plain || f.node.kind == NodeKind::Pfs)) stampFd(f.pcFd);
    if (::close(f.pcFd) != 0 && f.wrote) r = errnoResult(errno);
  }
  f.pcFd = -1;
  if (f.wrote && f.node.kind == NodeKind::Card) {
    const int touched = cardTouch(f.node.card);
    if (r == 0) r = touched;
  }
  return fault < 0 ? fault : r;
}

int removeNode(Node& node) {
  if (node.readOnly) return kFioErrReadOnly;
  mutationPoint();
  switch (node.kind) {
    case NodeKind::CardImage: return imageRemoveNode(node, false);
    case NodeKind::Card:
      if (!node.card.exists) return kFioErrNotFound;
      if (node.card.isRoot || node.card.entry.folder) return kFioErrIsFolder;
      return cardRemove(node.card);
    case NodeKind::Pfs:
      if (node.pfsImage) return pfsImageRemoveNode(node, false);
      [[fallthrough]];
    case NodeKind::Plain: {
      if (isRootNode(node)) return kFioErrIsFolder;
      std::string leaf;
      PcFd parent(openNodeParent(node, leaf));
      if (!parent.valid()) return parent.get();
      struct stat st;
      if (fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errnoResult(errno);
      if (linkLeavesDevice(node, st)) return kFioErrAccess;
      if (S_ISDIR(st.st_mode)) return kFioErrIsFolder;
      return ::unlinkat(parent.get(), leaf.c_str(), 0) == 0 ? 0 : errnoResult(errno);
    }
    default: return kFioErrInvalid;
  }
}

int makeFolderNode(Node& node) {
  if (node.readOnly) return kFioErrReadOnly;
  mutationPoint();
  switch (node.kind) {
    case NodeKind::CardImage: return imageMakeFolderNode(node);
    case NodeKind::Card:
      if (node.card.exists) return kFioErrExists;
      return cardMakeFolder(node.card);
    case NodeKind::Pfs:
      if (node.pfsImage) return pfsImageMakeFolderNode(node);
      [[fallthrough]];
    case NodeKind::Plain: {
      if (isRootNode(node) || pcExists(node.pcPath)) return kFioErrExists;
      if (node.kind == NodeKind::Pfs && spaceLeft(node) < (int64_t)kPfsZoneSize) return kFioErrNoSpace;
      std::string leaf;
      PcFd parent(openNodeParent(node, leaf));
      if (!parent.valid()) return parent.get();
      if (::mkdirat(parent.get(), leaf.c_str(), 0777) != 0) return errnoResult(errno);
      PcFd made(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.valid()) stampFd(made.get());
      return 0;
    }
    default: return kFioErrInvalid;
  }
}

int removeFolderNode(Node& node) {
  if (node.readOnly) return kFioErrReadOnly;
  mutationPoint();
  switch (node.kind) {
    case NodeKind::CardImage: return imageRemoveNode(node, true);
    case NodeKind::Card:
      if (!node.card.exists) return kFioErrNotFound;
      if (node.card.isRoot) return kFioErrAccess;
      if (!node.card.entry.folder) return kFioErrNotFolder;
      return cardRemove(node.card);
    case NodeKind::Pfs:
      if (node.pfsImage) return pfsImageRemoveNode(node, true);
      [[fallthrough]];
    case NodeKind::Plain: {
      if (isRootNode(node)) return kFioErrAccess;
      std::string leaf;
      PcFd parent(openNodeParent(node, leaf));
      if (!parent.valid()) return parent.get();
      struct stat st;
      if (fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errnoResult(errno);
      if (linkLeavesDevice(node, st)) return kFioErrAccess;
      // A link listed as the folder it leads to goes itself, never its folder.
      if (S_ISLNK(st.st_mode)) return ::unlinkat(parent.get(), leaf.c_str(), 0) == 0 ? 0 : errnoResult(errno);
      if (!S_ISDIR(st.st_mode)) return kFioErrNotFolder;
      return ::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errnoResult(errno);
    }
    default: return kFioErrInvalid;
  }
}

int renameNodes(Node& from, Node& to) {
  if (from.kind != to.kind || from.root != to.root) return kFioErrInvalid;
  if (from.readOnly) return kFioErrReadOnly;
  if (int fault = mutationPoint(Change::Rename)) return fault;
  switch (from.kind) {
    case NodeKind::CardImage: return imageRenameNode(from, to);
    case NodeKind::Card:
      if (!from.card.exists) return kFioErrNotFound;
      if (to.card.exists) return kFioErrExists;
      if (from.card.parentPc != to.card.parentPc) return kFioErrInvalid;
      return cardRename(from.card, to.card.cardName);
    case NodeKind::Pfs:
      if (from.pfsImage || to.pfsImage) return from.pfsImage && to.pfsImage ? pfsImageRenameNode(from, to) : kFioErrInvalid;
      [[fallthrough]];
    case NodeKind::Plain:
      if (isRootNode(from) || isRootNode(to)) return kFioErrAccess;
      if (renameFails(from)) return kFioErrIo;
      if ((to.pcPath + "/").compare(0, from.pcPath.size() + 1, from.pcPath + "/") == 0 && pcIsDir(from.pcPath))
        return kFioErrInvalid;  // into itself
      {
        // A missing source and a taken name are the rename's own answers.
        std::string fromLeaf, toLeaf;
        PcFd fromParent(openNodeParent(from, fromLeaf));
        if (!fromParent.valid()) return fromParent.get();
        struct stat st;
        if (fstatat(fromParent.get(), fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errnoResult(errno);
        if (linkLeavesDevice(from, st)) return kFioErrAccess;
        const size_t fromSlash = from.pcPath.find_last_of('/'), toSlash = to.pcPath.find_last_of('/');
        const bool oneFolder = from.pcPath.compare(0, fromSlash, to.pcPath, 0, toSlash) == 0;
        PcFd toParent(oneFolder ? -1 : openNodeParent(to, toLeaf));
        if (oneFolder) toLeaf = to.pcPath.substr(toSlash + 1);
        else if (!toParent.valid()) return toParent.get();
        return ::renameat2(fromParent.get(), fromLeaf.c_str(), oneFolder ? fromParent.get() : toParent.get(), toLeaf.c_str(),
                           RENAME_NOREPLACE) == 0
                   ? 0
                   : errnoResult(errno);
      }
    default: return kFioErrInvalid;
  }
}

int listNode(Node& node, std::vector<DirItem>& items) {
  items.clear();
  switch (node.kind) {
    case NodeKind::CardImage: return imageListNode(node, items);
    case NodeKind::DiscImage: {
      if (!node.disc.folder) return kFioErrNotFolder;
      std::vector<DiscItem> list;
      int r = discImageList(node.disc, list);
      if (r < 0) return r;
      for (const char* dot : {".", ".."}) {
        DirItem d;
        d.name = dot;
        d.folder = true;
        d.cardMode = kCardDefaultFolderMode;
        d.created = d.modified = node.disc.modified;
        items.push_back(std::move(d));
      }
      for (const DiscItem& e : list) {
        DirItem d;
        d.name = e.name;
        d.folder = e.folder;
        d.size = e.size;
        d.created = d.modified = e.modified;
        d.cardMode = e.folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
        items.push_back(std::move(d));
      }
      return 0;
    }
    case NodeKind::Card: {
      if (!node.card.exists) return kFioErrNotFound;
      if (!node.card.isRoot && !node.card.entry.folder) return kFioErrNotFolder;
      std::vector<CardEntry> list;
      int r = cardList(node.pcPath, list);
      if (r < 0) return r;
      CardEntry self = cardFolderSelf(node.pcPath, ".");
      items.push_back(dirItemOf(self, "."));
      CardEntry parent = node.card.isRoot ? self : cardFolderSelf(node.card.parentPc, "..");
      items.push_back(dirItemOf(parent, ".."));
      for (const CardEntry& e : list) items.push_back(dirItemOf(e, e.cardName));
      return 0;
    }
    case NodeKind::Pfs:
      if (node.pfsImage) return pfsImageListNode(node, items);
      [[fallthrough]];
    case NodeKind::Plain: {
      // A missing folder or a file in its place is the listing's own answer.
      std::vector<DirItem> list;
      const int root = nodeRoot(node);
      if (root < 0) return root;
      int r = listPcFolder(root, relativeTo(node.root, node.pcPath), list);
      if (r < 0) return r;
      items.push_back(dotItem(".", node.pcPath));
      items.push_back(dotItem("..", node.pcPath));
      for (DirItem& d : list) items.push_back(std::move(d));
      return 0;
    }
    default: return kFioErrNotFolder;
  }
}

}  // namespace storage
