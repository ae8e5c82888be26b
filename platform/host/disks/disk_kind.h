// One kind of hard disk as the hard-disk library, the extended file
// service's mount and partition calls and the game-information module see
// it. The folder disk (folder_disk_kind.cpp) and the disk image
// (image_disk_kind.cpp) each fill one; disk_kinds.cpp picks the kind, so
// that no service asks which kind the disk is.
//
// The partition calls come after the services' own checks (the disk is
// formatted, the partition is listed, whole and not the disk's own record,
// nothing on it is open); results are kFioErr... codes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/disks/disks.h"
#include "platform/host/files/device_kind.h"

namespace storage {

struct DiskKind {
  const char* name;
  // The partition table as it is now (present when there is a disk at all);
  // sectors is the disk's size in 512-byte sectors.
  Disk (*load)() = nullptr;
  // A fresh table with the system partitions; the mount points are dropped
  // once the disk has changed.
  int (*format)(const Disk& disk) = nullptr;
  // The new partition's size in MB, or an error.
  int (*addPartition)(Disk& disk, const std::string& name, uint32_t sizeMb) = nullptr;
  // The partition's new total in MB, or an error.
  int (*expandPartition)(Disk& disk, size_t index, uint32_t extraMb) = nullptr;
  int (*removePartition)(Disk& disk, size_t index) = nullptr;
  // Whether the name is taken by a partition or by what would hold one.
  bool (*nameTaken)(const Disk& disk, const std::string& name) = nullptr;
  int (*renamePartition)(Disk& disk, size_t index, const std::string& to) = nullptr;
  // Where a listed partition's files live: 0 ready, kFioErrNotFound not
  // made yet, kFioErrIo taken by something else.
  int (*partitionPlace)(const std::string& name) = nullptr;
  // Readies a partition for a mount point: an error when it holds no file
  // system that mounts.
  int (*preparePartition)(const std::string& name) = nullptr;
  int (*freeZones)(const std::string& name, uint32_t& zoneSize, uint64_t& freeZones) = nullptr;
  // The file services' entry at a path of a mount point (node.partition set).
  DeviceResolver resolveFiles = nullptr;
  // The game-information module's calls.
  int (*gameInfo)(const std::string& partition, std::string& title, std::string& startup,
                  uint32_t& dvd) = nullptr;
  int (*renameGame)(const std::string& oldTitle, const std::string& newTitle) = nullptr;
  int (*retitleGame)(const std::string& partition, const std::string& newTitle) = nullptr;
};

extern const DiskKind kFolderDisk;  // disks/folder_disk_kind.cpp
extern const DiskKind kImageDisk;   // disks/image_disk_kind.cpp

// The disk's kind: the last registered kind that claims the disk, else the
// image when console.cfg names a file, else the folder disk.
const DiskKind& diskKind();
using DiskKindClaim = bool (*)();
void registerDiskKind(const DiskKind& kind, DiskKindClaim claims);
void forgetDiskKind(const DiskKind& kind);

}  // namespace storage
