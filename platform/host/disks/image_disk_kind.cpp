// The disk as a raw image: the APA partition table and the PFS inside each
// partition, changed through the image's own calls (hdd_image_host.cpp).
#include "platform/host/disks/disk_kind.h"
#include "platform/host/files/storage_nodes.h"

namespace storage {

namespace {

// The image may have changed half-way: the mount points go whatever happened.
int formatImageDisk(const Disk&) {
  int r = imageFormatDisk();
  resetMounts();
  return r;
}

int addImagePartition(Disk&, const std::string& name, uint32_t sizeMb) { return imageMakePartition(name, sizeMb); }

int expandImagePartition(Disk& disk, size_t index, uint32_t extraMb) {
  return imageExpandPartition(disk.parts[index].name, extraMb);
}

int removeImagePartition(Disk& disk, size_t index) { return imageRemovePartition(disk.parts[index].name); }

bool imageNameTaken(const Disk& disk, const std::string& name) { return disk.find(name) >= 0; }

int renameImagePartition(Disk& disk, size_t index, const std::string& to) {
  return imageRenamePartition(disk.parts[index].name, to);
}

// Partitions of the image have no place outside it.
int imagePartitionPlace(const std::string&) { return 0; }

// Only a file system that the console's driver would mount.
int prepareImagePartition(const std::string& name) {
  uint32_t zone;
  uint64_t freeZones;
  int r = imageFreeZones(name, zone, freeZones);
  return r < 0 ? r : 0;
}

}  // namespace

const DiskKind kImageDisk{
    .name = "disk image",
    .load = imageDisk,
    .format = formatImageDisk,
    .addPartition = addImagePartition,
    .expandPartition = expandImagePartition,
    .removePartition = removeImagePartition,
    .nameTaken = imageNameTaken,
    .renamePartition = renameImagePartition,
    .partitionPlace = imagePartitionPlace,
    .preparePartition = prepareImagePartition,
    .freeZones = imageFreeZones,
    .resolveFiles = pfsImageResolveNode,
    .gameInfo = imageGameInfo,
    .renameGame = imageRenameGame,
    .retitleGame = imageRetitleGame,
};

}  // namespace storage
