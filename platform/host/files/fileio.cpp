// The basic file service of the virtual console.
#include "platform/fileio.h"

#include <cstdio>
#include <cstring>

#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/usbkbd.h"

using namespace storage;

namespace {
// The whole first batch of records is listed at open time into f.items; fioDread then hands them
// out one at a time through f.next.
int openFolder(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, false, node);
  if (r < 0) return r;
  OpenFile f;
  r = listNode(node, f.items);
  if (r < 0) return r;
  f.node = node;
  f.folder = true;
  return basicFiles().add(std::move(f));
}

// Folder descriptors share this table but are refused here, so file calls on them report a bad
// descriptor.
OpenFile* fileAt(int fd) {
  OpenFile* f = basicFiles().get(fd);
  return f && !f->folder ? f : nullptr;
}
}  // namespace

int fioOpen(const char* path, int flags) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, false, node);
  if (r < 0) return r;
  OpenFile f;
  r = openNode(node, flags, f);
  if (r < 0) return r;
  int pcFd = f.pcFd;
  int fd = basicFiles().add(std::move(f));
  // When the table refuses the file, the PC descriptor the open produced is closed through a bare
  // OpenFile that holds only that descriptor.
  if (fd < 0 && pcFd >= 0) {
    OpenFile undo;
    undo.pcFd = pcFd;
    closeOpen(undo);
  }
  return fd;
}

int fioClose(int fd) {
  OpenFile* f = fileAt(fd);
  if (!f) return kFioErrBadDescriptor;
  int r = closeOpen(*f);
  // The slot is released even when the close fails, and the close result is still returned.
  basicFiles().release(fd);
  return r;
}

int fioRead(int fd, void* buffer, int size) {
  OpenFile* f = fileAt(fd);
  return f ? readOpen(*f, buffer, size) : kFioErrBadDescriptor;
}

int fioWrite(int fd, const void* buffer, int size) {
  OpenFile* f = fileAt(fd);
  return f ? writeOpen(*f, buffer, size) : kFioErrBadDescriptor;
}

int64_t fioLseek(int fd, int64_t offset, int whence) {
  OpenFile* f = fileAt(fd);
  return f ? seekOpen(*f, offset, whence) : kFioErrBadDescriptor;
}

int fioRemove(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, false, node);
  return r < 0 ? r : removeNode(node);
}

int fioMkdir(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, false, node);
  return r < 0 ? r : makeFolderNode(node);
}

int fioRmdir(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, false, node);
  return r < 0 ? r : removeFolderNode(node);
}

int fioDopen(const char* path) { return openFolder(path); }

int fioDread(int fd, FioDirent* record) {
  OpenFile* f = basicFiles().get(fd);
  if (!f || !f->folder) return kFioErrBadDescriptor;
  if (!record) return kFioErrInvalid;
  // Once the buffered records are used up, the kind is asked for another batch. Zero ends the
  // listing and a negative code is passed back; more than one batch may be fetched before a record
  // is ready.
  while (f->next >= f->items.size()) {
    const int more = listMoreOpen(*f);
    if (more <= 0) return more;
  }
  const DirItem& d = f->items[f->next++];
  memset(record, 0, sizeof *record);
  record->stat.mode = d.folder ? kFioModeFolder : kFioModeFile;
  // Attribute words are reported only for kinds that carry them, such as cards; other kinds report
  // zero.
  record->stat.attr = f->node.kind->cardAttributes ? d.cardMode : 0;
  record->stat.size = (uint32_t)d.size;
  // The 64-bit size is split in two: 5 GiB (0x140000000) gives size 0x40000000 and sizeHigh 1.
  record->stat.sizeHigh = (uint32_t)(d.size >> 32);
  record->stat.created = d.created;
  // The access time reported is the modified time.
  record->stat.accessed = d.modified;
  record->stat.modified = d.modified;
  // Over-long names are cut to fit the record and stay terminated.
  snprintf(record->name, sizeof record->name, "%s", d.name.c_str());
  return 1;
}

int fioDclose(int fd) {
  OpenFile* f = basicFiles().get(fd);
  if (!f || !f->folder) return kFioErrBadDescriptor;
  basicFiles().release(fd);
  return 0;
}

int fioIoctl(int fd, int request, const void* data, int size) {
  OpenFile* f = basicFiles().get(fd);
  if (!f) return kFioErrBadDescriptor;
  // A kind with its own devctl takes every request, including a host rename.
  if (f->node.kind && f->node.kind->devctl) return devctlOpen(*f, request, data, size);
  if (request == kFioHostRename && (f->node.device == "host:" || f->node.device == "host0:")) {
    if (!data || size <= 0) return kFioErrInvalid;
    // strnlen bounds the scan by size, so data without a terminator is read no further than size
    // bytes.
    std::string target(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), (size_t)size));
    // A bare name stays on the host; the device part is optional.
    if (target.find(':') == std::string::npos) target = f->node.device + target;
    Node to;
    int r = resolveNode(target, false, to);
    if (r < 0) return r;
    // The target must resolve to a host device too, so a rename cannot move a file onto another
    // device.
    if (to.device != "host:" && to.device != "host0:") return kFioErrInvalid;
    return renameNodes(f->node, to);
  }
  return kFioErrInvalid;
}
