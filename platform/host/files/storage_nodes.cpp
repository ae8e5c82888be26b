// The descriptor tables, and the file operations both file services share:
// the checks every device makes, then the node's kind (device_kind.h).
#include <unistd.h>

#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"

namespace storage {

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
  if ((flags & 3) == 0) return kFioErrInvalid;
  const bool exclusive = (flags & kFioExclusive) != 0;
  if (!node.kind || !node.kind->open) return exclusive ? kFioErrInvalid : kFioErrNoDevice;
  if (exclusive && (!node.kind->exclusiveCreate || !(flags & kFioCreate))) return kFioErrInvalid;
  return node.kind->open(node, flags, out);
}

int readOpen(OpenFile& f, void* buffer, int size) {
  if (size < 0 || (!buffer && size > 0)) return kFioErrInvalid;
  return f.node.kind && f.node.kind->read ? f.node.kind->read(f, buffer, size) : kFioErrBadDescriptor;
}

int writeOpen(OpenFile& f, const void* buffer, int size) {
  if (size < 0 || (!buffer && size > 0)) return kFioErrInvalid;
  return f.node.kind && f.node.kind->write ? f.node.kind->write(f, buffer, size) : kFioErrBadDescriptor;
}

int64_t seekOpen(OpenFile& f, int64_t offset, int whence) {
  return f.node.kind && f.node.kind->seek ? f.node.kind->seek(f, offset, whence) : kFioErrBadDescriptor;
}

// A written file's close answers whether what was written is stored: a
// failed write-back of the PC file, of the card's records or of the image's
// entry fails it, and a replacement that checks the close keeps the old file.
int closeOpen(OpenFile& f) {
  const int fault = f.wrote ? mutationPoint(Change::Close) : 0;
  const int r = f.node.kind && f.node.kind->close ? f.node.kind->close(f) : 0;
  f.node.kind = nullptr;
  return fault < 0 ? fault : r;
}

int listMoreOpen(OpenFile& f) { return f.node.kind && f.node.kind->listMore ? f.node.kind->listMore(f) : 0; }

int devctlOpen(OpenFile& f, int request, const void* data, int size) {
  return f.node.kind && f.node.kind->devctl ? f.node.kind->devctl(f, request, data, size) : kFioErrInvalid;
}

namespace {

// Every change: refused on a read-only device, then a kill point, then the
// kind's own; a kind whose changes pass their own kill points goes straight
// to them.
int change(Node& node, int (*op)(Node&), Change what = Change::Other) {
  if (node.kind && node.kind->ownChanges) return op ? op(node) : kFioErrInvalid;
  if (node.readOnly) return kFioErrReadOnly;
  if (int fault = mutationPoint(what)) return fault;
  return op ? op(node) : kFioErrInvalid;
}

}  // namespace

int removeNode(Node& node) { return change(node, node.kind ? node.kind->remove : nullptr); }

int makeFolderNode(Node& node) { return change(node, node.kind ? node.kind->makeFolder : nullptr); }

int removeFolderNode(Node& node) { return change(node, node.kind ? node.kind->removeFolder : nullptr); }

int renameNodes(Node& from, Node& to) {
  if (from.kind != to.kind || from.root != to.root || !from.kind) return kFioErrInvalid;
  if (from.kind->ownChanges) return from.kind->rename ? from.kind->rename(from, to) : kFioErrInvalid;
  if (from.readOnly) return kFioErrReadOnly;
  if (int fault = mutationPoint(Change::Rename)) return fault;
  return from.kind->rename ? from.kind->rename(from, to) : kFioErrInvalid;
}

int listNode(Node& node, std::vector<DirItem>& items) {
  items.clear();
  return node.kind && node.kind->list ? node.kind->list(node, items) : kFioErrNotFolder;
}

}  // namespace storage
