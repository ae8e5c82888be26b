// Replacing a file through a complete copy beside it. Each device swaps the
// copy in its own way: partitions and the network host can rename, memory
// cards rename through the card service's name field, the rest (USB stick)
// cannot, so the checked copy is written over the old file and removed only
// once that overwrite is complete too.
#include "storage/replace_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/mcserv.h"

namespace {

constexpr char kTempSuffix[] = ".TMP";
// A card name holds at most 32 bytes: a longer name's copy takes this one,
// in the same folder.
constexpr char kCardSwapName[] = "~KXSWAP.TMP";
constexpr size_t kCardNameLength = 32;
constexpr int kCreateForWriting = kOpenWrite | kOpenCreate | kOpenTruncate;
constexpr int kCopyChunk = 64 * 1024;

bool startsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool exists(const char* devicePath) {
  const int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return false;
  devClose(fd);
  return true;
}

// A folder in the file's place is never replaced: swapping the copy in
// would remove it.
bool isFolder(const char* devicePath) {
  const bool extended = startsWith(devicePath, "pfs");
  const int fd = extended ? xioDopen(devicePath) : fioDopen(devicePath);
  if (fd < 0) return false;
  if (extended) xioDclose(fd); else fioDclose(fd);
  return true;
}

int64_t fileSize(const char* devicePath) {
  const int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return fd;
  const int64_t size = devSeek(fd, 0, kFioSeekEnd);
  devClose(fd);
  return size;
}

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* colon = std::strchr(path, ':');
  if (slash) return slash + 1;
  return colon ? colon + 1 : path;
}

// "mc0:/DIR/FILE" -> port 0, "/DIR/FILE".
bool cardPath(const char* devicePath, int& port, const char*& path) {
  if (!startsWith(devicePath, "mc") || (devicePath[2] != '0' && devicePath[2] != '1') ||
      devicePath[3] != ':')
    return false;
  port = devicePath[2] - '0';
  path = devicePath + 4;
  return true;
}

int cardRequestResult(int accepted) {
  if (accepted < 0) return accepted;
  int result = 0;
  return mcSync(&result) == 1 ? result : -1;
}

int renameOnCard(const char* from, const char* to) {
  int port = 0;
  const char* fromPath = nullptr;
  const char* toPath = nullptr;
  if (!cardPath(from, port, fromPath) || !cardPath(to, port, toPath)) return -1;
  CardFileInfo info{};
  const char* name = baseName(toPath);
  const size_t length = std::strlen(name);
  if (length > sizeof info.entryName) return -1;
  std::memcpy(info.entryName, name, length);
  if (cardRequestResult(mcDelete(port, 0, toPath)) < 0 && exists(to)) return -1;
  return cardRequestResult(mcSetFileInfo(port, 0, fromPath, &info, kMcInfoName));
}

int renameOnHost(const char* from, const char* to) {
  const int fd = fioOpen(from, kFioRead);
  if (fd < 0) return fd;
  int r = fioIoctl(fd, kFioHostRename, to, static_cast<int>(std::strlen(to)) + 1);
  fioClose(fd);
  return r;
}

int renameOnPartition(const char* from, const char* to) {
  if (xioRename(from, to) >= 0) return 0;
  // A file system that will not rename onto an existing name.
  if (devRemove(to) < 0 && exists(to)) return -1;
  return xioRename(from, to);
}

// The devices without a rename: the checked copy is copied over the old file.
int copyOver(const char* from, const char* to, int64_t size) {
  const int in = devOpen(from, kOpenRead);
  if (in < 0) return in;
  const int out = devOpen(to, kCreateForWriting);
  if (out < 0) {
    devClose(in);
    return out;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyChunk]);
  int64_t copied = 0;
  int result = buffer ? 0 : -1;
  while (result == 0 && copied < size) {
    const int want = static_cast<int>(size - copied < kCopyChunk ? size - copied : kCopyChunk);
    const int got = devRead(in, buffer.get(), want);
    if (got <= 0) {
      result = kReplaceShort;
      break;
    }
    if (devWrite(out, buffer.get(), got) != got) result = kReplaceShort;
    copied += got;
  }
  devClose(in);
  if (devClose(out) < 0 && result == 0) result = kReplaceShort;
  return result;
}

int swapIn(FileReplacement& r) {
  if (startsWith(r.temp, "pfs")) return renameOnPartition(r.temp, r.target);
  if (startsWith(r.temp, "host")) {
    if (renameOnHost(r.temp, r.target) >= 0) return 0;
  } else if (startsWith(r.temp, "mc")) {
    if (renameOnCard(r.temp, r.target) >= 0) return 0;
  }
  const int copied = copyOver(r.temp, r.target, r.written);
  if (copied < 0) return copied;  // the copy stays as the only complete text
  devRemove(r.temp);
  return 0;
}

}  // namespace

int beginReplacement(FileReplacement& r, const char* devicePath, bool directWhenNew) {
  r = FileReplacement{};
  if (!devicePath || std::strlen(devicePath) > kMaxPath) return kFioErrNameTooLong;
  std::memcpy(r.target, devicePath, std::strlen(devicePath) + 1);
  if (isFolder(devicePath)) return kFioErrIsFolder;
  const bool hadFile = exists(devicePath);
  if (directWhenNew && !hadFile) {
    r.handle = devOpen(devicePath, kCreateForWriting);
    return r.handle;
  }
  int n = std::snprintf(r.temp, sizeof r.temp, "%s%s", devicePath, kTempSuffix);
  const char* name = baseName(devicePath);
  if (startsWith(devicePath, "mc") && std::strlen(name) + std::strlen(kTempSuffix) > kCardNameLength)
    n = std::snprintf(r.temp, sizeof r.temp, "%.*s%s", (int)(name - devicePath), devicePath, kCardSwapName);
  if (n > 0 && n <= kMaxPath) r.handle = devOpen(r.temp, kCreateForWriting);
  if (r.handle >= 0) return r.handle;
  r.temp[0] = 0;
  if (hadFile) return kReplaceNoCopy;
  r.handle = devOpen(devicePath, kCreateForWriting);
  return r.handle;
}

int writeReplacement(FileReplacement& r, const void* data, int size) {
  if (r.handle < 0 || r.failed) return -1;
  const int n = devWrite(r.handle, data, size);
  if (n != size) {
    r.failed = true;
    return n < 0 ? n : kReplaceShort;
  }
  r.written += n;
  return n;
}

int overwriteReplacementAt(FileReplacement& r, int64_t offset, const void* data, int size) {
  if (r.handle < 0 || r.failed) return -1;
  if (offset < 0 || offset + size > r.written || devSeek(r.handle, offset, kFioSeekSet) != offset) {
    r.failed = true;
    return -1;
  }
  const int n = devWrite(r.handle, data, size);
  if (n != size || devSeek(r.handle, r.written, kFioSeekSet) != r.written) {
    r.failed = true;
    return n < 0 ? n : kReplaceShort;
  }
  return n;
}

int finishReplacement(FileReplacement& r) {
  if (r.handle < 0) return -1;
  const int closed = devClose(r.handle);
  r.handle = -1;
  const char* written = r.temp[0] ? r.temp : r.target;
  if (r.failed || closed < 0 || fileSize(written) != r.written) {
    devRemove(written);
    return kReplaceShort;
  }
  if (!r.temp[0]) return 0;
  const int swapped = swapIn(r);
  return swapped < 0 ? swapped : 0;
}

void abandonReplacement(FileReplacement& r) {
  if (r.handle >= 0) devClose(r.handle);
  r.handle = -1;
  devRemove(r.temp[0] ? r.temp : r.target);
}

int replaceFileContents(const char* devicePath, const void* data, int64_t size) {
  FileReplacement r;
  const int h = beginReplacement(r, devicePath);
  if (h < 0) return h;
  const char* bytes = static_cast<const char*>(data);
  for (int64_t done = 0; done < size;) {
    const int chunk = static_cast<int>(size - done < (1 << 30) ? size - done : (1 << 30));
    if (writeReplacement(r, bytes + done, chunk) < 0) {
      abandonReplacement(r);
      return kReplaceShort;
    }
    done += chunk;
  }
  return finishReplacement(r);
}
