// The hard disk's partition list as the extended file service shows it
// ("hdd0:"): its records list the partitions, "hdd0:NAME" opens one, and a
// remove or a rename changes the partition table (never while a file on
// the partition is open).
#include "platform/filexio.h"
#include "platform/host/disks/disk_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/iop_host.h"

namespace storage {

namespace {

bool filesOpenOn(const std::string& partition) {
  auto match = [&](const OpenFile& f) {
    return f.node.kind && f.node.kind->onHardDisk && f.node.partition == partition;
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
  return diskKind().removePartition(disk, (size_t)i);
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
  if (diskKind().nameTaken(disk, to)) return kFioErrExists;
  int r = releasePartition(from);
  return r < 0 ? r : diskKind().renamePartition(disk, (size_t)i, to);
}

int openPartition(Node& node, int flags, OpenFile& out) {
  if (node.partition.empty()) return kFioErrIsFolder;
  Disk disk = loadDisk();
  if (!disk.present) return kFioErrNoDevice;
  int at = disk.find(node.partition);
  if (!disk.formatted || at < 0) return kFioErrNotFound;
  if (disk.parts[(size_t)at].damaged) return kFioErrIo;
  // A partition whose place is taken by something else is a damaged
  // partition: it cannot be opened.
  if (diskKind().partitionPlace(node.partition) == kFioErrIo) return kFioErrIo;
  out.node = node;
  out.flags = flags;
  return 0;
}

// An open partition has no data of its own to read or write.
int readPartition(OpenFile&, void*, int) { return 0; }
int writePartition(OpenFile&, const void*, int) { return kFioErrInvalid; }

int listPartitions(Node& node, std::vector<DirItem>& items) {
  if (!node.partition.empty()) return kFioErrNotFolder;
  return hddListing(items);
}

int removeListed(Node& node) {
  return node.partition.empty() ? kFioErrInvalid : removePartition(node.partition);
}

int renameListed(Node& from, Node& to) {
  if (from.partition.empty() || to.partition.empty()) return kFioErrInvalid;
  return renamePartition(from.partition, to.partition);
}

}  // namespace

const DeviceKind kPartitionListKind{
    .name = "partition list",
    .onHardDisk = true,
    .listsPartitions = true,
    .ownChanges = true,
    .open = openPartition,
    .read = readPartition,
    .write = writePartition,
    .list = listPartitions,
    .remove = removeListed,
    .rename = renameListed,
};

int resolvePartitionList(Node& node, std::string_view rel) {
  if (!iopDeviceReady(IopDevice::Hdd)) return kFioErrNoDevice;
  node.kind = &kPartitionListKind;
  node.partition = std::string(rel);
  if (!node.partition.empty() && !validPartitionName(node.partition)) return kFioErrInvalid;
  return 0;
}

}  // namespace storage
