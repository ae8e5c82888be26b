/*
 * Carries out the browser's delete, rename, new-folder and size requests. Each request picks
 * memory-card, hard-disk (xio) or file-io calls from the folder's device prefix. Folders are
 * deleted and sized recursively, down to kMaxTreeDepth levels. Each level is listed into a heap
 * vector, and a cut listing fails the whole request instead of giving a partial result. Card
 * requests complete through cardResult, which waits with mcSync. Hard-disk paths go through
 * browserDevicePath before any service call.
 */
#include "browser/file_ops.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/browser_state.h"
#include "browser/device_path.h"
#include "browser/host_paths.h"
#include "browser/listing.h"
#include "platform/debug.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/mcserv.h"
#include "storage/storage.h"
#include "ui/header.h"
#include "ui/messages.h"

namespace {

// A negative request code is returned as it is. Otherwise the call waits for the card to finish
// and answers the card's own result.
int cardResult(int request) {
  if (request < 0) return request;
  int r = 0;
  mcSync(&r);
  return r;
}

// A folder's listing, held on the heap only as large as it is. Fails when
// the folder's listing was cut.
bool listChildren(const char* folderPath, std::vector<FileEntry>& out) {
  // The full kFolderListMax scratch buffer lives only for this call; out keeps just the n entries
  // that were read.
  std::vector<FileEntry> scratch(kFolderListMax);
  const int n = readDirectory(folderPath, scratch.data(), kFolderListMax);
  if (lastListingCut()) return false;
  out.assign(scratch.begin(), scratch.begin() + n);
  return true;
}

// Removes one file, or one folder once it is empty, through its device's
// own request.
int removeOne(const char* folder, const FileEntry& entry) {
  char path[kMaxPath + 1], device[kMaxPath + 1];
  if (joinPath(path, folder, entry.name) < 0) return -1;
  const bool folderEntry = isFolder(entry);
  if (startsWith(folder, "mc")) {
    const int port = cardPort(folder);
    if (port < 0) return -1;
    // path + 4 drops the four-character "mcN:" prefix, so "mc0:/SAVE/F" is sent as "/SAVE/F".
    return cardResult(mcDelete(port, 0, path + 4));
  }
  if (startsWith(folder, "hdd")) {
    if (browserDevicePath(path, device) < 0) return -1;
    return folderEntry ? xioRmdir(device) : xioRemove(device);
  }
  if (startsWith(folder, "mass") || startsWith(folder, "host")) {
    if (browserDevicePath(path, device) < 0) return -1;
    return folderEntry ? fioRmdir(device) : fioRemove(device);
  }
  return -1;  // the disc cannot lose anything: a delete there did nothing
}

int deleteAt(const char* folder, const FileEntry& entry, int depth) {
  if (!isFolder(entry)) return removeOne(folder, entry);
  // An empty folder goes at once. So does a link that stands for a folder
  // (the device removes the link itself): its folder's files are not this
  // folder's to delete.
  if (removeOne(folder, entry) >= 0) return 0;
  // Nesting deeper than kMaxTreeDepth fails the delete, and nothing below that level is touched.
  if (depth >= kMaxTreeDepth) return -1;
  char inner[kMaxPath + 1];
  if (joinPath(inner, folder, entry.name, true) < 0) return -1;
  std::vector<FileEntry> children;
  if (!listChildren(inner, children)) return -1;
  for (const FileEntry& child : children)
    if (deleteAt(inner, child, depth + 1) < 0) return -1;
  // By now every child is gone, so the second removal of the folder itself can succeed.
  return removeOne(folder, entry);
}

int64_t fileSize(const char* folder, const FileEntry& entry) {
  char path[kMaxPath + 1], device[kMaxPath + 1];
  if (joinPath(path, folder, entry.name) < 0) return -1;
  if (browserDevicePath(path, device) < 0) return -1;
  const int h = devOpen(device, kOpenRead);
  if (h < 0) return -1;
  // The size is the offset reached by seeking to the end (whence 2).
  const int64_t end = devSeek(h, 0, 2);
  devClose(h);
  return end;
}

int64_t sizeAt(const char* folder, const FileEntry& entry, int depth) {
  if (!isFolder(entry)) return fileSize(folder, entry);
  if (depth >= kMaxTreeDepth) return -1;
  char inner[kMaxPath + 1];
  if (joinPath(inner, folder, entry.name, true) < 0) return -1;
  // A folder that cannot be reached (partition not mounted) is a failure,
  // not an empty folder.
  char device[kMaxPath + 1];
  if (browserDevicePath(inner, device) < 0) return -1;
  std::vector<FileEntry> children;
  if (!listChildren(inner, children)) return -1;
  int64_t total = 0;
  for (const FileEntry& child : children) {
    const int64_t s = sizeAt(inner, child, depth + 1);
    if (s < 0) return -1;
    total += s;
  }
  return total;
}

bool folderExistsOnHost(const char* hostPath) {
  const int fd = fioDopen(hostPath);
  if (fd < 0) return false;
  fioDclose(fd);
  return true;
}

}  // namespace

int cardTypeOf(const char* path) {
  const int port = cardPort(path);
  if (port < 0) return -1;
  int type = 0, freeCount = 0, formatted = 0;
  if (cardResult(mcGetInfo(port, 0, &type, &freeCount, &formatted)) < -1) return -1;
  return type;
}

int deleteEntry(const char* folder, const FileEntry& entry) {
  if (startsWith(folder, "hdd")) {
    // The partition must be reachable: a delete that can do nothing fails.
    char device[kMaxPath + 1];
    if (browserDevicePath(folder, device) < 0) return -1;
  }
  return deleteAt(folder, entry, 0);
}

int renameEntry(const char* folder, FileEntry& entry, const char* newName) {
  const bool card = startsWith(folder, "mc");
  // Card names may be at most 32 bytes long, and names elsewhere at most 255.
  if (!acceptableName(newName, card ? 32 : 255)) return -1;
  char oldPath[kMaxPath + 1], newPath[kMaxPath + 1];
  if (joinPath(oldPath, folder, entry.name) < 0 || joinPath(newPath, folder, newName) < 0) return -1;
  if (startsWith(folder, "hdd")) {
    char oldDevice[kMaxPath + 1], newDevice[kMaxPath + 1];
    const int slot = browserDevicePath(oldPath, oldDevice);
    if (slot < 0 || browserDevicePath(newPath, newDevice) < 0) return -1;
    return xioRename(oldDevice, newDevice);
  }
  if (card) {
    const int port = cardPort(folder);
    if (port < 0) return -1;
    // If a file or a folder already has the new name, the answer is kErrExists, and the entry is
    // left alone.
    int fd = fioOpen(newPath, kFioRead);
    if (fd >= 0) {
      fioClose(fd);
      return kErrExists;
    }
    fd = fioDopen(newPath);
    if (fd >= 0) {
      fioDclose(fd);
      return kErrExists;
    }
    // A card whose type is kMcTypeStandard gets -1 here and is not renamed.
    if (cardTypeOf(folder) == kMcTypeStandard) return -1;
    CardFileInfo info = entry.info;
    // The name field is zero-filled before the new name goes in, so a shorter name leaves none of
    // the old bytes. The caller's entry takes the new record only when the card accepts it.
    std::memset(info.entryName, 0, sizeof info.entryName);
    std::memcpy(info.entryName, newName, strnlen(newName, 32));
    const int r = cardResult(mcSetFileInfo(port, 0, oldPath + 4, &info, kMcInfoName));
    if (r >= 0) entry.info = info;
    return r;
  }
  if (startsWith(folder, "host")) {
    char oldHost[kMaxPath + 1], newHost[kMaxPath + 1];
    browserDevicePath(oldPath, oldHost);
    browserDevicePath(newPath, newHost);
    int fd = -1;
    const bool folderEntry = isFolder(entry);
    if (folderEntry) fd = fioDopen(oldHost);
    else if (entry.info.attributes & kAttrFile) fd = fioOpen(oldHost, kFioRead);
    if (fd < 0) return -1;
    // A host rename is an ioctl on an open handle of the old path, passed the new host path with
    // its terminator counted.
    const int r = fioIoctl(fd, kFioHostRename, newHost, (int)std::strlen(newHost) + 1);
    folderEntry ? fioDclose(fd) : fioClose(fd);
    return r;
  }
  return -1;
}

int makeDirectory(const char* folder, const char* name) {
  const bool card = startsWith(folder, "mc");
  if (!acceptableName(name, card ? 32 : 255)) return -1;
  char path[kMaxPath + 1], device[kMaxPath + 1];
  if (joinPath(path, folder, name) < 0) return -1;
  if (card) {
    const int port = cardPort(folder);
    if (port < 0) return -1;
    const int r = cardResult(mcMkDir(port, 0, path + 4));
    // The card's own "exists" code is mapped to kErrExists, the one code that newFolder checks
    // for.
    return r == kMcErrExists ? kErrExists : r;
  }
  if (startsWith(folder, "mass")) {
    if (browserDevicePath(path, device) < 0) return -1;
    return fioMkdir(device);
  }
  if (startsWith(folder, "host")) {
    browserDevicePath(path, device);
    // On the host, an existing folder is detected by opening it before fioMkdir is tried.
    if (folderExistsOnHost(device)) return kErrExists;
    return fioMkdir(device);
  }
  if (startsWith(folder, "hdd")) {
    if (browserDevicePath(path, device) < 0) return -1;
    return xioMkdir(device, kXioPermission);
  }
  return -1;
}

int64_t entrySize(const char* folder, const FileEntry& entry) { return sizeAt(folder, entry, 0); }

void showEntrySize(char* message, size_t messageSize, const char* folder, const FileEntry* entries,
                   int count, int cursor) {
  // The status line is shown before the possibly long recursive walk starts.
  showStatusMessage(messageText(kMsgCheckingSize));
  int64_t total = 0;
  const FileEntry* last = nullptr;
  if (gBrowser.markCount > 0) {
    // The loop stops at the first failed entry, and any failure turns the whole total into -1.
    for (int i = 0; i < count && total >= 0; ++i)
      if (gBrowser.marks[i]) {
        last = &entries[i];
        const int64_t s = entrySize(folder, entries[i]);
        total = s < 0 ? -1 : total + s;
      }
  } else if (cursor >= 0 && cursor < count) {
    last = &entries[cursor];
    total = entrySize(folder, entries[cursor]);
  }
  dbgPrintf("size result = %lld\r\n", (long long)total);
  // A failure, or a cursor outside the listing when nothing is marked, reports the size test as
  // failed.
  if (total < 0 || !last) {
    std::snprintf(message, messageSize, "%s", messageText(kMsgSizeTestFailed));
    return;
  }
  int n;
  // The thresholds match formatFreeSpace: above 1048575 bytes the size is shown in MB, from 1024
  // in KB, and below that in bytes.
  if (total > 1048575)
    n = std::snprintf(message, messageSize, "%s = %.1fMB", messageText(kMsgSizeResult), (double)total / 1024 / 1024);
  else if (total < 1024)
    n = std::snprintf(message, messageSize, "%s = %lldB", messageText(kMsgSizeResult), (long long)total);
  else
    n = std::snprintf(message, messageSize, "%s = %.1fKB", messageText(kMsgSizeResult), (double)total / 1024);
  // Nothing more is appended once the message has filled its buffer.
  if (n < 0 || (size_t)n >= messageSize) return;
  // With at most one mark, last is the single entry counted, and its attributes (in hex) and
  // modification time are added.
  if (gBrowser.markCount <= 1) {
    const CardDateTime& t = last->info.modified;
    n += std::snprintf(message + n, messageSize - (size_t)n, " m=%04X %04d.%02d.%02d %02d:%02d:%02d",
                       last->info.attributes, t.year, t.month, t.day, t.hour, t.min, t.sec);
    // On a memory card, the card's type is also appended.
    if ((size_t)n < messageSize && startsWith(folder, "mc"))
      std::snprintf(message + n, messageSize - (size_t)n, " %s=%d", messageText(kMsgMctype), cardTypeOf(folder));
  }
}
