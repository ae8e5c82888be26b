// A partition of the folder disk mounted on a pfs mount point: its files
// are PC files in the partition's folder of hdd0/, which must be a folder
// and never a link; the partition's size bounds what they take (in zones).
#include <sys/stat.h>

#include "platform/host/files/device_kind.h"
#include "platform/host/files/pc_folder.h"

namespace storage {

namespace {

int64_t partitionSpaceLeft(const Node& n) {
  Disk disk = loadDisk();
  int i = disk.find(n.partition);
  if (i < 0) return 0;
  uint64_t cap = partitionCapacityBytes(disk.parts[(size_t)i]);
  uint64_t used = partitionUsedBytes(n.partition);
  return used >= cap ? 0 : (int64_t)(cap - used);
}

int openInPartition(Node& node, int flags, OpenFile& out) {
  const int r = pcBeginOpen(node, flags);
  return r < 0 ? r : pcOpenFile(node, flags, out, true, false);
}

int writeInPartition(OpenFile& f, const void* buffer, int size) {
  return pcWrite(f, buffer, size, partitionSpaceLeft, kPfsZoneSize);
}

int closeInPartition(OpenFile& f) { return pcClose(f, true); }
int makeFolderInPartition(Node& node) { return pcMakeFolder(node, partitionSpaceLeft, kPfsZoneSize); }

}  // namespace

const DeviceKind kPartitionFolderKind{
    .name = "folder-disk partition",
    .onHardDisk = true,
    .onMountPoint = true,
    .pcFiles = true,
    .open = openInPartition,
    .read = pcRead,
    .write = writeInPartition,
    .seek = pcSeek,
    .close = closeInPartition,
    .list = pcList,
    .remove = pcRemove,
    .makeFolder = makeFolderInPartition,
    .removeFolder = pcRemoveFolder,
    .rename = pcRename,
};

int resolvePartitionFolder(Node& node, std::string_view rel) {
  node.kind = &kPartitionFolderKind;
  node.root = partitionFolder(node.partition);
  struct stat st;
  if (stat(node.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kFioErrNoDevice;
  std::vector<std::string> names;
  int r = splitPath(rel, names);
  if (r < 0) return r;
  return joinNames(node.root, names, node.pcPath);
}

}  // namespace storage
