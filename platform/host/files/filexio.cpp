// The extended file service of the virtual console: the partition folder
// "hdd0:", partition mounts and the files inside mounted partitions.
#include "platform/filexio.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/disks/disk_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/iop_host.h"

using namespace storage;

namespace {

// Only file descriptors of the extended table; folder descriptors are refused as bad.
OpenFile* fileAt(int fd) {
  OpenFile* f = extendedFiles().get(fd);
  return f && !f->folder ? f : nullptr;
}

}  // namespace

int xioOpen(const char* path, int flags, int permission) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, true, node);
  if (r < 0) return r;
  OpenFile f;
  r = openNode(node, flags, f);
  if (r < 0) return r;
  int pcFd = f.pcFd;
  int fd = extendedFiles().add(std::move(f));
  // If the table has no room, the PC descriptor from the open is closed directly so it does not
  // stay open.
  if (fd < 0 && pcFd >= 0) close(pcFd);
  return fd;
}

int xioClose(int fd) {
  OpenFile* f = fileAt(fd);
  if (!f) return kFioErrBadDescriptor;
  int r = closeOpen(*f);
  // The slot is freed whatever closeOpen returns.
  extendedFiles().release(fd);
  return r;
}

int xioRead(int fd, void* buffer, int size) {
  OpenFile* f = fileAt(fd);
  if (!f) return kFioErrBadDescriptor;
  return readOpen(*f, buffer, size);
}

int xioWrite(int fd, const void* buffer, int size) {
  OpenFile* f = fileAt(fd);
  if (!f) return kFioErrBadDescriptor;
  return writeOpen(*f, buffer, size);
}

int64_t xioLseek(int fd, int64_t offset, int whence) {
  OpenFile* f = fileAt(fd);
  return f ? seekOpen(*f, offset, whence) : kFioErrBadDescriptor;
}

int xioRemove(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, true, node);
  if (r < 0) return r;
  return removeNode(node);
}

// Both paths are resolved on the extended service before the mount points are compared.
int xioRename(const char* oldPath, const char* newPath) {
  if (!oldPath || !newPath) return kFioErrInvalid;
  Node from, to;
  int r = resolveNode(oldPath, true, from);
  if (r < 0) return r;
  r = resolveNode(newPath, true, to);
  if (r < 0) return r;
  // Only within one mount point (or within the partition list).
  if (from.port != to.port) return kFioErrInvalid;
  return renameNodes(from, to);
}

int xioMkdir(const char* path, int) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, true, node);
  if (r < 0) return r;
  return makeFolderNode(node);
}

int xioRmdir(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, true, node);
  if (r < 0) return r;
  return removeFolderNode(node);
}

// As with the basic service, the first batch of records is listed now and xioDread walks f.items.
int xioDopen(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, true, node);
  if (r < 0) return r;
  OpenFile f;
  r = listNode(node, f.items);
  if (r < 0) return r;
  f.node = node;
  f.folder = true;
  return extendedFiles().add(std::move(f));
}

int xioDread(int fd, XioDirent* record) {
  OpenFile* f = extendedFiles().get(fd);
  if (!f || !f->folder) return kFioErrBadDescriptor;
  if (!record) return kFioErrInvalid;
  while (f->next >= f->items.size()) {
    const int more = listMoreOpen(*f);
    if (more <= 0) return more;
  }
  const DirItem& d = f->items[f->next++];
  memset(record, 0, sizeof *record);
  // Partition-list records carry the partition type in mode, a sub-partition flag in attr and the
  // count of sub-partitions in the first private word. File records get a folder or file mode with
  // permission bits and times instead.
  if (f->node.kind->listsPartitions) {
    record->stat.mode = d.partType;
    record->stat.attr = d.subPartition ? 1 : 0;
    record->stat.privateData[0] = d.subCount;
  } else {
    record->stat.mode = (d.folder ? kXioModeFolder : kXioModeFile) | kXioPermission;
    record->stat.created = d.created;
    record->stat.accessed = d.modified;
    record->stat.modified = d.modified;
  }
  // The size is split into low and high words the same way as the basic service's records.
  record->stat.size = (uint32_t)d.size;
  record->stat.sizeHigh = (uint32_t)(d.size >> 32);
  snprintf(record->name, sizeof record->name, "%s", d.name.c_str());
  return 1;
}

int xioDclose(int fd) {
  OpenFile* f = extendedFiles().get(fd);
  if (!f || !f->folder) return kFioErrBadDescriptor;
  extendedFiles().release(fd);
  return 0;
}

// The checks run in order: driver, mount point, "hdd0:" prefix, name, busy point, then the disk.
// The point is recorded as used only after preparePartition succeeds, so a failure leaves it free.
int xioMount(const char* mountPoint, const char* partition, int flags) {
  if (!mountPoint || !partition) return kFioErrInvalid;
  if (!iopDeviceReady(IopDevice::Pfs)) return kFioErrNoDevice;
  int point = mountPointNumber(mountPoint);
  if (point < 0) return kFioErrNoDevice;
  if (strncmp(partition, "hdd0:", 5) != 0) return kFioErrNoDevice;
  // Skips the five characters of "hdd0:"; "hdd0:__system" gives "__system".
  std::string name = partition + 5;
  if (!validPartitionName(name)) return kFioErrInvalid;
  if (mountAt(point).used) return kFioErrBusy;
  Disk disk = loadDisk();
  if (!disk.present) return kFioErrNoDevice;
  int i = disk.find(name);
  // An unformatted disk reports not found, like a missing partition.
  if (!disk.formatted || i < 0) return kFioErrNotFound;
  if (disk.parts[(size_t)i].type != kHddTypeFileSystem) return kFioErrInvalid;  // no file system
  if (disk.parts[(size_t)i].damaged) return kFioErrIo;
  int r = diskKind().preparePartition(name);
  if (r < 0) return r;
  mountAt(point) = Mount{true, name, (flags & kXioMountReadOnly) != 0};
  return 0;
}

int xioUmount(const char* mountPoint) {
  if (!mountPoint) return kFioErrInvalid;
  if (!iopDeviceReady(IopDevice::Pfs)) return kFioErrNoDevice;
  int point = mountPointNumber(mountPoint);
  if (point < 0 || !mountAt(point).used) return kFioErrNoDevice;
  // Matches open files of either service that belong to this mount point, so an unmount with
  // anything still open there is refused as busy.
  auto onPoint = [point](const OpenFile& f) { return f.node.kind && f.node.kind->onMountPoint && f.node.port == point; };
  if (extendedFiles().anyOpenOn(onPoint) || basicFiles().anyOpenOn(onPoint)) return kFioErrBusy;
  // Resetting to an empty Mount frees the point for a new xioMount.
  mountAt(point) = Mount{};
  return 0;
}

int xioDevctl(const char* device, int request, const void*, int, void*, int) {
  if (!device) return kFioErrInvalid;
  if (!iopDeviceReady(IopDevice::Pfs)) return kFioErrNoDevice;
  int point = mountPointNumber(device);
  if (point < 0 || !mountAt(point).used) return kFioErrNoDevice;
  uint32_t zone;
  uint64_t freeZones;
  // Zone size and free zones come from one call, before the request is looked at, so an unknown
  // request still fails with the disk's error if that call fails.
  int r = diskKind().freeZones(mountAt(point).partition, zone, freeZones);
  if (r < 0) return r;
  if (request == kXioDevctlZoneSize) return (int)zone;
  // Clamped so the count fits the positive int range.
  if (request == kXioDevctlFreeZones) return (int)std::min<uint64_t>(freeZones, 0x7FFFFFFF);
  return kFioErrInvalid;
}

int64_t xioHddTotalSectors(const char* device) {
  if (!device || (strcmp(device, "hdd0:") != 0 && strcmp(device, "hdd:") != 0)) return kFioErrNoDevice;
  if (!iopDeviceReady(IopDevice::Hdd)) return kFioErrNoDevice;
  Disk disk = loadDisk();
  if (!disk.present) return kFioErrNoDevice;
  return (int64_t)disk.sectors;
}

// Index 0 is the main partition and 1 to n its sub-partitions, each given in MB and converted at
// 2048 sectors per MB, so 128 MB gives 262144.
int64_t xioSubPartitionSectors(int fd, int index) {
  OpenFile* f = fileAt(fd);
  if (!f || !f->node.kind->listsPartitions) return kFioErrBadDescriptor;
  Disk disk = loadDisk();
  int i = disk.find(f->node.partition);
  if (i < 0) return kFioErrNotFound;
  const Partition& p = disk.parts[(size_t)i];
  // index may equal the number of sub-partitions because index - 1 is then the last one.
  if (index < 0 || index > (int)p.subsMb.size()) return kFioErrInvalid;
  uint64_t mb = index == 0 ? p.sizeMb : p.subsMb[(size_t)index - 1];
  return (int64_t)mb * 2048;
}
