// Entries that are PC files under a device folder (pc_folder.h).
#include "platform/host/files/pc_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/files/device_kind.h"
#include "platform/host/files/pc_fd.h"
#include "platform/host/system/console.h"

namespace storage {

namespace {

bool pcIsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pcExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

bool isRootNode(const Node& n) { return n.pcPath == n.root; }

// The device folder every path of the node is resolved beneath. A partition's
// folder is part of the disk's contents: it must be a folder, not a link.
int openNodeRoot(const Node& n) {
  if (n.kind->onMountPoint) {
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
  const bool partition = n.kind->onMountPoint;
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

int pcBeginOpen(const Node& node, int flags) {
  const int access = flags & 3;
  const bool writing = (access & kFioWrite) || (flags & (kFioCreate | kFioTruncate | kFioAppend));
  if (writing && node.readOnly) return kFioErrReadOnly;
  if (flags & (kFioCreate | kFioTruncate)) mutationPoint();
  return 0;
}

int pcOpenFile(Node& node, int flags, OpenFile& out, bool createsPcFile, bool created) {
  const int access = flags & 3;
  const bool exclusive = (flags & kFioExclusive) != 0;
  // A folder in the file's place is found by the open itself (below).
  int pcFlags = access == kFioRead ? O_RDONLY : access == kFioWrite ? O_WRONLY : O_RDWR;
  if (createsPcFile && (flags & kFioCreate)) pcFlags |= O_CREAT;
  if (exclusive) pcFlags |= O_EXCL;
  if (flags & kFioAppend) pcFlags |= O_APPEND;
  if (createsPcFile && (flags & kFioCreate) && !(flags & kFioTruncate) && (exclusive || !pcExists(node.pcPath)))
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

int pcRead(OpenFile& f, void* buffer, int size) {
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

int pcWrite(OpenFile& f, const void* buffer, int size, SpaceLeft space, int64_t unit) {
  if (f.pcFd < 0) return kFioErrBadDescriptor;
  if ((f.flags & 3) == kFioRead) return kFioErrBadDescriptor;
  if (size == 0) return 0;
  if (space) {
    struct stat st;
    if (fstat(f.pcFd, &st) != 0) return kFioErrIo;
    int64_t cur = (f.flags & kFioAppend) ? st.st_size : ::lseek(f.pcFd, 0, SEEK_CUR);
    int64_t end = cur + size;
    if (end > st.st_size) {
      int64_t need = ((end + unit - 1) / unit - (st.st_size + unit - 1) / unit) * unit;
      if (need > 0) {
        // Measured once per open file: walking a device per write would be slow.
        if (f.spaceBudget == -2) f.spaceBudget = space(f.node);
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

int64_t pcSeek(OpenFile& f, int64_t offset, int whence) {
  if (f.pcFd < 0) return kFioErrBadDescriptor;
  int w = whence == kFioSeekSet ? SEEK_SET : whence == kFioSeekCur ? SEEK_CUR
                                         : whence == kFioSeekEnd ? SEEK_END : -1;
  if (w < 0) return kFioErrInvalid;
  off_t r = ::lseek(f.pcFd, (off_t)offset, w);
  return r < 0 ? errnoResult(errno) : (int64_t)r;
}

int pcClose(OpenFile& f, bool stamp) {
  int r = 0;
  if (f.pcFd >= 0) {
    if (f.wrote && stamp) stampFd(f.pcFd);
    if (::close(f.pcFd) != 0 && f.wrote) r = errnoResult(errno);
  }
  f.pcFd = -1;
  return r;
}

// The entry's folder held open and the entry itself as it is there (a link
// not followed); an error for a link that leads off the device.
static int openLeaf(Node& node, PcFd& parent, std::string& leaf, struct stat& st) {
  parent = PcFd(openNodeParent(node, leaf));
  if (!parent.valid()) return parent.get();
  if (fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errnoResult(errno);
  return linkLeavesDevice(node, st) ? kFioErrAccess : 0;
}

int pcRemove(Node& node) {
  if (isRootNode(node)) return kFioErrIsFolder;
  PcFd parent;
  std::string leaf;
  struct stat st;
  if (int r = openLeaf(node, parent, leaf, st); r < 0) return r;
  if (S_ISDIR(st.st_mode)) return kFioErrIsFolder;
  return ::unlinkat(parent.get(), leaf.c_str(), 0) == 0 ? 0 : errnoResult(errno);
}

int pcMakeFolder(Node& node, SpaceLeft space, int64_t need) {
  if (isRootNode(node) || pcExists(node.pcPath)) return kFioErrExists;
  if (space && space(node) < need) return kFioErrNoSpace;
  std::string leaf;
  PcFd parent(openNodeParent(node, leaf));
  if (!parent.valid()) return parent.get();
  if (::mkdirat(parent.get(), leaf.c_str(), 0777) != 0) return errnoResult(errno);
  PcFd made(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.valid()) stampFd(made.get());
  return 0;
}

int pcRemoveFolder(Node& node) {
  if (isRootNode(node)) return kFioErrAccess;
  PcFd parent;
  std::string leaf;
  struct stat st;
  if (int r = openLeaf(node, parent, leaf, st); r < 0) return r;
  // A link listed as the folder it leads to goes itself, never its folder.
  if (S_ISLNK(st.st_mode)) return ::unlinkat(parent.get(), leaf.c_str(), 0) == 0 ? 0 : errnoResult(errno);
  if (!S_ISDIR(st.st_mode)) return kFioErrNotFolder;
  return ::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errnoResult(errno);
}

int pcRename(Node& from, Node& to) {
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
}

int pcList(Node& node, std::vector<DirItem>& items) {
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

}  // namespace storage
