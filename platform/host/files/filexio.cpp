// The extended file service of the virtual console: the partition folder
// "hdd0:", partition mounts and the files inside mounted partitions.
#include "platform/filexio.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/system/iop_host.h"
#include "platform/host/files/storage_vfs.h"

using namespace storage;

namespace {

OpenFile* fileAt(int fd) {
  OpenFile* f = extendedFiles().get(fd);
  return f && !f->folder ? f : nullptr;
}

bool filesOpenOn(const std::string& partition) {
  auto match = [&](const OpenFile& f) {
    return (f.node.kind == NodeKind::Pfs && f.node.partition == partition) ||
           (f.node.kind == NodeKind::HddRoot && f.node.partition == partition);
  };
  return extendedFiles().anyOpenOn(match) || basicFiles().anyOpenOn(match);
}

// A partition that changes name or goes away is unmounted first; refused
// while files on it are open.
int releasePartition(const std::string& partition) {
  if (filesOpenOn(partition)) return kFioErrBusy;
  for (int i = 0; i < kMountPoints; ++i)
    if (mountAt(i).used && mountAt(i).partition == partition) mountAt(i) = Mount{};
  return 0;
}

int hddListing(std::vector<DirItem>& items) {
  Disk disk = loadDisk();
  if (!disk.present) return kFioErrNoDevice;
  if (!disk.formatted) return kFioErrIo;
  for (const Partition& p : disk.parts) {
    DirItem main;
    main.name = p.name;
    main.partType = p.type;
    main.size = (uint64_t)p.sizeMb << 20;
    main.subCount = (uint32_t)p.subsMb.size();
    items.push_back(main);
    for (uint32_t s : p.subsMb) {
      DirItem sub;
      sub.name = p.name;
      sub.partType = p.type;
      sub.subPartition = true;
      sub.size = (uint64_t)s << 20;
      items.push_back(sub);
    }
  }
  return 0;
}

int removePartition(const std::string& name) {
  Disk disk = loadDisk();
  if (!disk.present) return kFioErrNoDevice;
  int i = disk.find(name);
  if (!disk.formatted || i < 0) return kFioErrNotFound;
  if (disk.parts[(size_t)i].type == kHddTypeDisk) return kFioErrAccess;
  if (disk.parts[(size_t)i].damaged) return kFioErrIo;
  int r = releasePartition(name);
  if (r < 0) return r;
  if (disk.image) return imageRemovePartition(name);
  disk.parts.erase(disk.parts.begin() + i);
  r = saveDisk(disk);
  if (r < 0) return r;
  removePcTree(partitionFolder(name));
  return 0;
}

int renamePartition(const std::string& from, const std::string& to) {
  if (!validPartitionName(to)) return kFioErrInvalid;
  Disk disk = loadDisk();
  if (!disk.present) return kFioErrNoDevice;
  int i = disk.find(from);
  if (!disk.formatted || i < 0) return kFioErrNotFound;
  if (disk.parts[(size_t)i].type == kHddTypeDisk) return kFioErrAccess;
  if (disk.parts[(size_t)i].damaged) return kFioErrIo;
  if (from == to) return 0;
  if (disk.image) {
    if (disk.find(to) >= 0) return kFioErrExists;
    int r = releasePartition(from);
    return r < 0 ? r : imageRenamePartition(from, to);
  }
  struct stat st;
  if (disk.find(to) >= 0 || lstat(partitionFolder(to).c_str(), &st) == 0) return kFioErrExists;
  int r = releasePartition(from);
  if (r < 0) return r;
  const bool moved = lstat(partitionFolder(from).c_str(), &st) == 0;
  if (moved && rename(partitionFolder(from).c_str(), partitionFolder(to).c_str()) != 0) return errnoResult(errno);
  disk.parts[(size_t)i].name = to;
  r = saveDisk(disk);
  // The table still names the partition as it was: its files go back under
  // that name, or they would be out of reach of every listing.
  if (r < 0 && moved && rename(partitionFolder(to).c_str(), partitionFolder(from).c_str()) != 0)
    warnOnce("rename-back:" + to, partitionFolder(to) + " could not be moved back to " + partitionFolder(from) +
                                      " after the partition table could not be written");
  return r;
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
  if (fd < 0 && pcFd >= 0) close(pcFd);
  return fd;
}

int xioClose(int fd) {
  OpenFile* f = fileAt(fd);
  if (!f) return kFioErrBadDescriptor;
  int r = closeOpen(*f);
  extendedFiles().release(fd);
  return r;
}

int xioRead(int fd, void* buffer, int size) {
  OpenFile* f = fileAt(fd);
  if (!f) return kFioErrBadDescriptor;
  if (f->node.kind == NodeKind::HddRoot) return 0;
  return readOpen(*f, buffer, size);
}

int xioWrite(int fd, const void* buffer, int size) {
  OpenFile* f = fileAt(fd);
  if (!f) return kFioErrBadDescriptor;
  if (f->node.kind == NodeKind::HddRoot) return kFioErrInvalid;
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
  if (node.kind == NodeKind::HddRoot)
    return node.partition.empty() ? kFioErrInvalid : removePartition(node.partition);
  return removeNode(node);
}

int xioRename(const char* oldPath, const char* newPath) {
  if (!oldPath || !newPath) return kFioErrInvalid;
  Node from, to;
  int r = resolveNode(oldPath, true, from);
  if (r < 0) return r;
  r = resolveNode(newPath, true, to);
  if (r < 0) return r;
  if (from.kind == NodeKind::HddRoot && to.kind == NodeKind::HddRoot) {
    if (from.partition.empty() || to.partition.empty()) return kFioErrInvalid;
    return renamePartition(from.partition, to.partition);
  }
  if (from.kind != NodeKind::Pfs || to.kind != NodeKind::Pfs || from.port != to.port)
    return kFioErrInvalid;
  return renameNodes(from, to);
}

int xioMkdir(const char* path, int) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, true, node);
  if (r < 0) return r;
  return node.kind == NodeKind::Pfs ? makeFolderNode(node) : kFioErrInvalid;
}

int xioRmdir(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, true, node);
  if (r < 0) return r;
  return node.kind == NodeKind::Pfs ? removeFolderNode(node) : kFioErrInvalid;
}

int xioDopen(const char* path) {
  if (!path) return kFioErrInvalid;
  Node node;
  int r = resolveNode(path, true, node);
  if (r < 0) return r;
  OpenFile f;
  if (node.kind == NodeKind::HddRoot) {
    if (!node.partition.empty()) return kFioErrNotFolder;
    r = hddListing(f.items);
  } else {
    r = listNode(node, f.items);
  }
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
    const int more = pfsImageListMore(*f);
    if (more <= 0) return more;
  }
  const DirItem& d = f->items[f->next++];
  memset(record, 0, sizeof *record);
  if (f->node.kind == NodeKind::HddRoot) {
    record->stat.mode = d.partType;
    record->stat.attr = d.subPartition ? 1 : 0;
    record->stat.privateData[0] = d.subCount;
  } else {
    record->stat.mode = (d.folder ? kXioModeFolder : kXioModeFile) | kXioPermission;
    record->stat.created = d.created;
    record->stat.accessed = d.modified;
    record->stat.modified = d.modified;
  }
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

int xioMount(const char* mountPoint, const char* partition, int flags) {
  if (!mountPoint || !partition) return kFioErrInvalid;
  if (!iopDeviceReady(IopDevice::Pfs)) return kFioErrNoDevice;
  int point = mountPointNumber(mountPoint);
  if (point < 0) return kFioErrNoDevice;
  if (strncmp(partition, "hdd0:", 5) != 0) return kFioErrNoDevice;
  std::string name = partition + 5;
  if (!validPartitionName(name)) return kFioErrInvalid;
  if (mountAt(point).used) return kFioErrBusy;
  Disk disk = loadDisk();
  if (!disk.present) return kFioErrNoDevice;
  int i = disk.find(name);
  if (!disk.formatted || i < 0) return kFioErrNotFound;
  if (disk.parts[(size_t)i].type != kHddTypeFileSystem) return kFioErrInvalid;  // no file system
  if (disk.parts[(size_t)i].damaged) return kFioErrIo;
  if (disk.image) {
    // Only a file system that the console's driver would mount.
    uint32_t zone;
    uint64_t freeZones;
    int r = imageFreeZones(name, zone, freeZones);
    if (r < 0) return r;
    mountAt(point) = Mount{true, name, (flags & kXioMountReadOnly) != 0};
    return 0;
  }
  struct stat st;
  std::string folder = partitionFolder(name);
  if (lstat(folder.c_str(), &st) != 0) {
    if (mkdir(folder.c_str(), 0777) != 0) return errnoResult(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    return kFioErrIo;
  }
  mountAt(point) = Mount{true, name, (flags & kXioMountReadOnly) != 0};
  return 0;
}

int xioUmount(const char* mountPoint) {
  if (!mountPoint) return kFioErrInvalid;
  if (!iopDeviceReady(IopDevice::Pfs)) return kFioErrNoDevice;
  int point = mountPointNumber(mountPoint);
  if (point < 0 || !mountAt(point).used) return kFioErrNoDevice;
  auto onPoint = [point](const OpenFile& f) { return f.node.kind == NodeKind::Pfs && f.node.port == point; };
  if (extendedFiles().anyOpenOn(onPoint) || basicFiles().anyOpenOn(onPoint)) return kFioErrBusy;
  mountAt(point) = Mount{};
  return 0;
}

int xioDevctl(const char* device, int request, const void*, int, void*, int) {
  if (!device) return kFioErrInvalid;
  if (!iopDeviceReady(IopDevice::Pfs)) return kFioErrNoDevice;
  int point = mountPointNumber(device);
  if (point < 0 || !mountAt(point).used) return kFioErrNoDevice;
  if (hddIsImage()) {
    uint32_t zone;
    uint64_t freeZones;
    int r = imageFreeZones(mountAt(point).partition, zone, freeZones);
    if (r < 0) return r;
    if (request == kXioDevctlZoneSize) return (int)zone;
    if (request == kXioDevctlFreeZones) return (int)std::min<uint64_t>(freeZones, 0x7FFFFFFF);
    return kFioErrInvalid;
  }
  if (request == kXioDevctlFreeZones) {
    Disk disk = loadDisk();
    int i = disk.find(mountAt(point).partition);
    if (i < 0) return kFioErrNoDevice;
    uint64_t cap = partitionCapacityBytes(disk.parts[(size_t)i]);
    uint64_t used = partitionUsedBytes(mountAt(point).partition);
    uint64_t zones = used >= cap ? 0 : (cap - used) / kPfsZoneSize;
    return (int)std::min<uint64_t>(zones, 0x7FFFFFFF);
  }
  if (request == kXioDevctlZoneSize) return (int)kPfsZoneSize;
  return kFioErrInvalid;
}

int64_t xioHddTotalSectors(const char* device) {
  if (!device || (strcmp(device, "hdd0:") != 0 && strcmp(device, "hdd:") != 0)) return kFioErrNoDevice;
  if (!iopDeviceReady(IopDevice::Hdd)) return kFioErrNoDevice;
  Disk disk = loadDisk();
  if (!disk.present) return kFioErrNoDevice;
  return disk.image ? (int64_t)disk.sectors : (int64_t)disk.sizeMb * 2048;
}

int64_t xioSubPartitionSectors(int fd, int index) {
  OpenFile* f = fileAt(fd);
  if (!f || f->node.kind != NodeKind::HddRoot) return kFioErrBadDescriptor;
  Disk disk = loadDisk();
  int i = disk.find(f->node.partition);
  if (i < 0) return kFioErrNotFound;
  const Partition& p = disk.parts[(size_t)i];
  if (index < 0 || index > (int)p.subsMb.size()) return kFioErrInvalid;
  uint64_t mb = index == 0 ? p.sizeMb : p.subsMb[(size_t)index - 1];
  return (int64_t)mb * 2048;
}
