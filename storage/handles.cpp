// The 256-entry handle table over the basic and extended file services.
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "storage/storage.h"

namespace {
// devOpen makes only the two file kinds, and devClose refuses any other kind.
enum Kind { kBasicFile = 0, kExtendedFile = 1, kBasicDir = 2, kExtendedDir = 3 };
struct Handle {
  // An fd of -1 marks a free slot.
  int fd = -1;
  int kind = 0;
};
// Callers get an index into this table, not the service's own descriptor.
Handle gHandles[kHandleCount];

// Paths starting with "pfs" (mounted partitions) go to the extended service; every other path goes
// to the basic one.
bool extended(const char* path) { return strncmp(path, "pfs", 3) == 0; }

// Answers null for an index outside the table or a free slot, so every call below fails with -1 on
// a handle that is stale or was never opened.
Handle* valid(int handle) {
  if (handle < 0 || handle >= kHandleCount || gHandles[handle].fd < 0) return nullptr;
  return &gHandles[handle];
}
}  // namespace

// Marks every slot free without closing what the slots held.
void initHandleTable() {
  for (Handle& h : gHandles) h = Handle{};
}

int devOpen(const char* devicePath, int flags) {
  // A null path, or one longer than kMaxPath, is refused before any slot is taken.
  if (!devicePath || strnlen(devicePath, kMaxPath + 1) > kMaxPath) return kFioErrNameTooLong;
  int free = -1;
  // The lowest free slot is used.
  for (int i = 0; i < kHandleCount && free < 0; ++i)
    if (gHandles[i].fd < 0) free = i;
  // When all kHandleCount slots are taken, nothing is opened and the answer is -1.
  if (free < 0) return -1;
  bool ext = extended(devicePath);
  int fd = ext ? xioOpen(devicePath, flags, 0x1FF) : fioOpen(devicePath, flags);
  // The service's error goes back unchanged, and the slot stays free.
  if (fd < 0) return fd;
  gHandles[free] = {fd, ext ? kExtendedFile : kBasicFile};
  return free;
}

int devRead(int handle, void* buffer, int size) {
  Handle* h = valid(handle);
  if (!h) return -1;
  // Any kind other than the extended file goes to the basic service.
  return h->kind == kExtendedFile ? xioRead(h->fd, buffer, size) : fioRead(h->fd, buffer, size);
}

int devWrite(int handle, const void* buffer, int size) {
  Handle* h = valid(handle);
  if (!h) return -1;
  return h->kind == kExtendedFile ? xioWrite(h->fd, buffer, size) : fioWrite(h->fd, buffer, size);
}

int64_t devSeek(int handle, int64_t offset, int whence) {
  Handle* h = valid(handle);
  if (!h) return -1;
  return h->kind == kExtendedFile ? xioLseek(h->fd, offset, whence) : fioLseek(h->fd, offset, whence);
}

int devClose(int handle) {
  Handle* h = valid(handle);
  if (!h || (h->kind != kBasicFile && h->kind != kExtendedFile)) return -1;
  int r = h->kind == kExtendedFile ? xioClose(h->fd) : fioClose(h->fd);
  *h = Handle{};
  return r;
}

int devRemove(const char* devicePath) {
  if (!devicePath) return -1;
  if (extended(devicePath)) return xioRemove(devicePath);
  int r = fioRemove(devicePath);
  // A card entry may be a folder: the folder request follows, and either
  // one removing the entry is success (the folder request alone would call
  // every removed file a failure).
  if (strncmp(devicePath, "mc", 2) == 0) {
    const int folder = fioRmdir(devicePath);
    if (r < 0) r = folder;
  }
  return r;
}
