// Console folder, clock and the safe mapping of console paths onto PC paths:
// no name of a console path may lead outside its device's folder.
#include <dirent.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <set>

#include "platform/host/files/pc_fd.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"

namespace storage {

namespace {
// Gives the canonical absolute form of path, with every link, "." and ".." resolved. The answer is
// "" when any part is missing or a link dangles, and callers treat "" as a failure.
std::string realOf(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return "";
  return buf;
}
}  // namespace

// ELOOP comes from O_NOFOLLOW or RESOLVE_NO_SYMLINKS meeting a link, so it is reported as a denied
// access, like EPERM. Any errno not listed here becomes kFioErrIo.
int errnoResult(int e) {
  switch (e) {
    case ENOENT: return kFioErrNotFound;
    case EACCES:
    case EPERM: return kFioErrAccess;
    case EBUSY: return kFioErrBusy;
    case EEXIST: return kFioErrExists;
    case ENOTDIR: return kFioErrNotFolder;
    case EISDIR: return kFioErrIsFolder;
    case EINVAL: return kFioErrInvalid;
    case EMFILE:
    case ENFILE: return kFioErrTooManyOpen;
    case ENOSPC:
    case EDQUOT: return kFioErrNoSpace;
    case EROFS: return kFioErrReadOnly;
    case ENOTEMPTY: return kFioErrNotEmpty;
    case ENAMETOOLONG: return kFioErrNameTooLong;
    case ELOOP: return kFioErrAccess;
    default: return kFioErrIo;
  }
}

// Walks rel one name at a time. The loop runs while pos <= size, so a trailing separator gives a
// last empty name, which is dropped. Example: "a\\./b/" gives {"a","b"}, and "" gives no names and
// 0. On an error, names keeps the names split before it.
int splitPath(std::string_view rel, std::vector<std::string>& names) {
  names.clear();
  if (rel.size() > kMaxConsolePath) return kFioErrNameTooLong;
  size_t pos = 0;
  while (pos <= rel.size()) {
    size_t end = rel.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view name = rel.substr(pos, end - pos);
    if (name.size() > kMaxNameBytes) return kFioErrNameTooLong;
    // ".." is refused rather than resolved, so the text alone can never climb above the device
    // folder. Links are left to insideFolder and openBeneath.
    if (name == "..") return kFioErrAccess;
    // An embedded NUL would cut the name short once it is passed on as a C string.
    if (name.find('\0') != std::string_view::npos) return kFioErrInvalid;
    if (!name.empty() && name != ".") names.emplace_back(name);
    pos = end + 1;
  }
  return 0;
}

namespace {
// The same question asked of the kernel: the deepest existing part of rel,
// resolved beneath root, following the links inside it and refusing any
// that leads out. One look-up instead of a readlink per name. 1 inside,
// 0 outside, -1 when the kernel cannot say (no openat2).
int insideByKernel(const std::string& root, std::string rel) {
  // When root cannot be opened, the answer is 0 (outside), not -1.
  const PcFd rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd.valid()) return 0;
  struct open_how how {};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int answer = 0;
  // Only EAGAIN and EINTR retries count toward the 64. Shortening rel on ENOENT always ends,
  // because rel shrinks to "" and then breaks. Example: only "a" exists in "a/b/c": "a/b/c" and
  // "a/b" give ENOENT, "a" opens, and the answer is 1.
  for (int attempt = 0; attempt < 64;) {
    const PcFd found((int)syscall(SYS_openat2, rootFd.get(), rel.empty() ? "." : rel.c_str(), &how, sizeof how));
    if (found.valid()) {
      answer = 1;
      break;
    }
    if (errno == EAGAIN || errno == EINTR) {
      ++attempt;
      continue;
    }
    if (errno == ENOSYS) {
      answer = -1;
      break;
    }
    // A missing tail (or a file where a folder would be) cannot hold links.
    if ((errno != ENOENT && errno != ENOTDIR) || rel.empty()) break;
    const size_t slash = rel.find_last_of('/');
    rel = slash == std::string::npos ? "" : rel.substr(0, slash);
  }
  return answer;
}
}  // namespace

// The kernel is asked only when pcPath starts with root at a name boundary, so "/x/mc0b" is not
// taken as under "/x/mc0". Otherwise, or without openat2, both paths are compared after realpath.
bool insideFolder(const std::string& root, const std::string& pcPath) {
  if (pcPath.compare(0, root.size(), root) == 0 && (pcPath.size() == root.size() || pcPath[root.size()] == '/')) {
    const int inside = insideByKernel(root, pcPath.size() > root.size() ? pcPath.substr(root.size() + 1) : "");
    if (inside >= 0) return inside == 1;
  }
  std::string realRoot = realOf(root);
  if (realRoot.empty()) return false;
  // Follow the deepest part that exists; a missing tail cannot hold links.
  std::string probe = pcPath;
  for (;;) {
    struct stat st;
    if (lstat(probe.c_str(), &st) == 0) {
      std::string real = realOf(probe);
      if (real.empty()) return false;  // a dangling link
      // The separator is part of the compared prefix, so a real root "/x/mc0" does not accept
      // "/x/mc0b".
      return real == realRoot || real.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
    }
    size_t slash = probe.find_last_of('/');
    // Reaching "/" or the first name with nothing existing counts as outside.
    if (slash == std::string::npos || slash == 0) return false;
    probe.resize(slash);
  }
}

// The check holds only at the moment of the join. The PATH_MAX - 1 limit leaves room for the
// terminating NUL.
int joinInside(const std::string& root, const std::vector<std::string>& names, std::string& pcPath) {
  pcPath = root;
  for (const std::string& n : names) pcPath += "/" + n;
  if (pcPath.size() > PATH_MAX - 1) return kFioErrNameTooLong;
  return insideFolder(root, pcPath) ? 0 : kFioErrAccess;
}

int joinNames(const std::string& root, const std::vector<std::string>& names, std::string& pcPath) {
  pcPath = root;
  for (const std::string& n : names) pcPath += "/" + n;
  return pcPath.size() > PATH_MAX - 1 ? kFioErrNameTooLong : 0;
}

// The exact name is tried first with lstat. Only when it is missing is the folder scanned for a
// name that differs in letter case, and the first match in readdir order wins. Example:
// {"SYSTEM.CNF"} with only "system.cnf" on the PC gives root + "/system.cnf".
int joinInsideCaseless(const std::string& root, const std::vector<std::string>& names,
                       std::string& pcPath) {
  pcPath = root;
  for (const std::string& n : names) {
    std::string exact = pcPath + "/" + n;
    struct stat st;
    if (lstat(exact.c_str(), &st) != 0) {
      if (DIR* d = ::opendir(pcPath.c_str())) {
        while (dirent* e = readdir(d)) {
          if (strcasecmp(e->d_name, n.c_str()) == 0) {
            exact = pcPath + "/" + e->d_name;
            break;
          }
        }
        closedir(d);
      }
    }
    pcPath = exact;
  }
  if (pcPath.size() > PATH_MAX - 1) return kFioErrNameTooLong;
  return insideFolder(root, pcPath) ? 0 : kFioErrAccess;
}

// Both stamps take the modification time, and stat follows links. A missing entry gives zeroed
// stamps.
void pcTimes(const std::string& pcPath, CardDateTime& created, CardDateTime& modified) {
  struct stat st;
  if (stat(pcPath.c_str(), &st) != 0) {
    created = modified = CardDateTime{};
    return;
  }
  modified = japanTime((int64_t)st.st_mtime);
  created = modified;
}

namespace {
// The folder part of a path, reached without a link on the way: beneath the
// device folder it lies in (the device folder itself may be a link the user
// made, say to the emulator's card folder), else as a folder that is not a
// link itself.
int openParentNoFollow(const std::string& path, std::string& name) {
  // A bare name gets the folder ".", and a top-level entry gets "/". Only the first device folder
  // that contains the path is tried. Below it, no link is followed, while the device folder itself
  // is opened normally. EAGAIN is retried up to 64 times.
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const char* device : {"mc0", "mc1", "hdd0"}) {
    std::string root = deviceFolder(device);
    if (folder != root && folder.compare(0, root.size() + 1, root + "/") != 0) continue;
    PcFd rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid()) return -1;
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    std::string rel = folder == root ? "." : folder.substr(root.size() + 1);
    long fd;
    int attempts = 0;
    do fd = syscall(SYS_openat2, rootFd.get(), rel.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EAGAIN && ++attempts < 64);
    // errno is saved first because closing rootFd may change it.
    int err = errno;
    rootFd.reset();
    if (fd >= 0 || err != ENOSYS) {
      errno = err;
      return (int)fd;
    }
    break;  // no openat2: the last folder at least is no link
  }
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

// O_NONBLOCK keeps a FIFO put in the file's place from hanging the open. Anything but a regular
// file is refused after fstat. The result is a descriptor or an error result, and readOwnFile
// passes the error on through f.get().
int openOwnFile(const std::string& path, struct stat& st) {
  std::string name;
  PcFd dir(openParentNoFollow(path, name));
  if (!dir.valid()) return errno == ENOENT ? kFioErrNotFound : kFioErrAccess;
  PcFd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT ? kFioErrNotFound : errno == ELOOP ? kFioErrAccess : errnoResult(errno);
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kFioErrAccess;
  return fd.release();
}

// The measured size is checked before anything is allocated. A file that grows is read only up to
// that size, and one that shrinks leaves out trimmed. Example: measured 100, grown to 150, gives
// 100 bytes.
int readOpenOwnFile(int fd, const struct stat& st, size_t maxBytes, std::string& out) {
  out.clear();
  if ((uint64_t)st.st_size > maxBytes) return kFioErrNoSpace;
  out.resize((size_t)st.st_size);
  size_t done = 0;
  // The size may change while reading: never past what was measured.
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errnoResult(errno);
    if (n == 0) break;
    done += (size_t)n;
  }
  out.resize(done);
  return 0;
}

int readOwnFile(const std::string& path, size_t maxBytes, std::string& out) {
  out.clear();
  struct stat st;
  PcFd f(openOwnFile(path, st));
  if (!f.valid()) return f.get();
  return readOpenOwnFile(f.get(), st, maxBytes, out);
}

// The temporary file is created exclusively and never through a link, then renamed over name. A
// reader therefore sees either the old content or the new, whole. mutationPoint can fail the
// change before creation or before the rename, and in the second case the temporary file is
// removed.
int replaceOwnFile(const std::string& path, std::string_view data) {
  std::string name;
  PcFd dir(openParentNoFollow(path, name));
  if (!dir.valid()) return errno == ENOENT ? kFioErrNotFound : kFioErrAccess;
  std::string tmp = name + ".tmp";
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  if (int fault = mutationPoint(Change::Write)) return fault;
  int fd = ::openat(dir.get(), tmp.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST) {
    // A temporary file left by an interrupted write, or something put in its
    // place: removed as it is (a link goes, its target stays), then made anew.
    unlinkat(dir.get(), tmp.c_str(), 0);
    fd = ::openat(dir.get(), tmp.c_str(), flags, 0666);
  }
  if (fd < 0) return errnoResult(errno);
  size_t done = 0;
  bool ok = true;
  // A zero-byte write ends the loop as a failure, so the loop cannot spin.
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += (size_t)n;
  }
  int err = ok ? 0 : errno;
  // A failing close counts as a failed write even when every write succeeded.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    if (int fault = mutationPoint(Change::Rename)) {
      unlinkat(dir.get(), tmp.c_str(), 0);
      return fault;
    }
  }
  if (ok && renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  // Every failure removes the temporary file and leaves the original untouched.
  if (!ok) {
    unlinkat(dir.get(), tmp.c_str(), 0);
    return err ? errnoResult(err) : kFioErrIo;
  }
  return 0;
}

int openOwnParent(const std::string& path, std::string& leaf) {
  int fd = openParentNoFollow(path, leaf);
  // A failed open is reported as not found or as denied access, nothing finer.
  return fd >= 0 ? fd : errno == ENOENT ? kFioErrNotFound : kFioErrAccess;
}

int removeOwnFile(const std::string& path) {
  std::string name;
  PcFd dir(openParentNoFollow(path, name));
  if (!dir.valid()) return errno == ENOENT ? kFioErrNotFound : kFioErrAccess;
  // Flag 0 removes files and links only, and a folder gives the errno mapped as kFioErrIsFolder.
  return unlinkat(dir.get(), name.c_str(), 0) == 0 ? 0 : errnoResult(errno);
}

bool ensureOwnFolder(const std::string& path) {
  struct stat st;
  // lstat makes a link to a folder fail the S_ISDIR test. EEXIST from a concurrent mkdir is
  // tolerated, and the second lstat decides.
  if (lstat(path.c_str(), &st) != 0) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (lstat(path.c_str(), &st) != 0) return false;
  }
  return S_ISDIR(st.st_mode);
}

int openBeneath(int rootFd, const std::string& rel, int flags, mode_t mode, bool followLinks) {
  const char* path = rel.empty() ? "." : rel.c_str();
  struct open_how how {};
  how.flags = (uint64_t)(flags | O_CLOEXEC);
  // The mode is passed only with O_CREAT, because openat2 rejects a nonzero mode otherwise.
  how.mode = (flags & O_CREAT) ? mode : 0;
  // Links that stay inside the device still work; none can lead out of it,
  // whatever is renamed or swapped meanwhile.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (followLinks ? 0 : RESOLVE_NO_SYMLINKS);
  // A look-up that keeps racing 64 times ends as kFioErrBusy. EXDEV (a way out) and ELOOP (a
  // refused link) both become kFioErrAccess.
  for (int attempt = 0; attempt < 64; ++attempt) {
    long fd = syscall(SYS_openat2, rootFd, path, &how, sizeof how);
    if (fd >= 0) return (int)fd;
    if (errno == EAGAIN || errno == EINTR) continue;  // a rename raced the look-up
    if (errno != ENOSYS) return errno == EXDEV || errno == ELOOP ? kFioErrAccess : errnoResult(errno);
    break;
  }
  // errno is ENOSYS here only after the break. Otherwise every attempt raced.
  if (errno != ENOSYS) return kFioErrBusy;
  // Kernels without openat2: one name at a time, never through a link.
  PcFd dir(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) return errnoResult(errno);
  std::string_view r = rel;
  for (;;) {
    size_t slash = r.find('/');
    std::string name(r.substr(0, slash));
    bool last = slash == std::string_view::npos;
    PcFd next(last ? ::openat(dir.get(), name.empty() ? "." : name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                   : ::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int err = errno;
    if (!next.valid()) return err == ELOOP ? kFioErrAccess : errnoResult(err);
    if (last) return next.release();
    dir = std::move(next);
    r = r.substr(slash + 1);
  }
}

// Assumes pcPath begins with root + "/", which is not checked. Example: "/c/mc0" and "/c/mc0/A/B"
// give "A/B".
std::string relativeTo(const std::string& root, const std::string& pcPath) {
  if (pcPath.size() <= root.size()) return "";
  return pcPath.substr(root.size() + 1);
}

// Example: "A/B" gives leaf "B" and opens "A". "B" opens root itself, through the "" to "." rule
// of openBeneath.
int openParentBeneath(int rootFd, const std::string& rel, std::string& leaf) {
  size_t slash = rel.find_last_of('/');
  leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
  std::string parent = slash == std::string::npos ? "" : rel.substr(0, slash);
  return openBeneath(rootFd, parent, O_PATH | O_DIRECTORY, 0, false);
}

// lstat means a link is unlinked, never descended. Names are gathered before recursing, so each
// folder's stream is closed while its children are removed. Failures are ignored, and rmdir is
// still tried on a folder that could not be read.
void removePcTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
      for (const std::string& n : names) removePcTree(path + "/" + n);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Access and modification times both become the console clock in whole seconds. A link is stamped
// itself, and errors are ignored.
void stampPcTime(const std::string& pcPath) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = (time_t)nowUnix();
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  utimensat(AT_FDCWD, pcPath.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

int listPcFolder(int rootFd, const std::string& rel, std::vector<DirItem>& out) {
  out.clear();
  PcFd fd(openBeneath(rootFd, rel, O_RDONLY | O_DIRECTORY, 0));
  if (!fd.valid()) return fd.get();
  DIR* d = fdopendir(fd.get());
  if (!d) return errnoResult(errno);
  // The descriptor now belongs to the DIR stream, and releasing it keeps PcFd from closing it a
  // second time.
  fd.release();  // the listing's now: closedir closes it
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  // Sorting by bytes makes the listing order independent of readdir's order.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    struct stat st;
    if (fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link is listed as what it leads to, and only when that stays inside.
      const PcFd target(openBeneath(rootFd, rel.empty() ? n : rel + "/" + n, O_PATH, 0));
      if (!target.valid() || fstat(target.get(), &st) != 0) continue;
    }
    // Sockets, devices and FIFOs are left out. Folders report size 0 and the default card modes.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    DirItem it;
    it.name = n;
    it.folder = S_ISDIR(st.st_mode);
    it.size = it.folder ? 0 : (uint64_t)st.st_size;
    it.modified = japanTime((int64_t)st.st_mtime);
    it.created = it.modified;
    it.cardMode = it.folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
    out.push_back(std::move(it));
  }
  closedir(d);
  return 0;
}

}  // namespace storage
