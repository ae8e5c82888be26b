// The folder disk: hdd0/ holds the partition table as a text file
// (hdd_disk.cpp) and a folder of each partition's name with its files.
// Only the folders of partitions the table knows are ever cleared or
// moved; anything else a user keeps beside them stays.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/filexio.h"
#include "platform/host/disks/disk_kind.h"
#include "platform/host/disks/system_partitions.h"
#include "platform/host/files/storage_nodes.h"

namespace storage {

namespace {

bool folderHoldsFiles(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) || rmdir(path.c_str()) != 0;  // an empty one is simply removed
}

int formatFolderDisk(const Disk& disk) {
  Disk fresh;
  fresh.present = fresh.formatted = true;
  fresh.sizeMb = disk.sizeMb;
  for (const SystemPartition& s : kSystemPartitions) {
    Partition p;
    p.name = s.name;
    p.type = s.type;
    p.sizeMb = s.sizeMb;
    fresh.parts.push_back(p);
  }
  // Everything that can fail comes before the first change, so that a failed
  // format leaves the disk as it was.
  if (fresh.usedMb() > fresh.sizeMb) return kFioErrNoSpace;
  int r = saveDisk(fresh);
  if (r < 0) return r;
  resetMounts();
  for (const Partition& p : disk.parts) removePcTree(partitionFolder(p.name));
  for (const SystemPartition& s : kSystemPartitions)
    if (s.type == kHddTypeFileSystem) mkdir(partitionFolder(s.name).c_str(), 0777);
  return 0;
}

int addFolderPartition(Disk& disk, const std::string& name, uint32_t sizeMb) {
  if (disk.usedMb() + (uint64_t)sizeMb > disk.sizeMb) return kFioErrNoSpace;
  std::string folder = partitionFolder(name);
  if (folderHoldsFiles(folder)) {
    warnOnce("stale:" + folder, folder + " is not a partition of the disk table; left alone");
    return kFioErrExists;
  }
  if (mkdir(folder.c_str(), 0777) != 0) return errnoResult(errno);
  Partition p;
  p.name = name;
  p.type = kHddTypeFileSystem;
  p.sizeMb = sizeMb;
  disk.parts.push_back(p);
  int r = saveDisk(disk);
  return r < 0 ? r : (int)sizeMb;
}

int expandFolderPartition(Disk& disk, size_t index, uint32_t extraMb) {
  Partition& p = disk.parts[index];
  if ((int)p.subsMb.size() >= kMaxSubPartitions) return kFioErrNoSpace;
  if (disk.usedMb() + (uint64_t)extraMb > disk.sizeMb) return kFioErrNoSpace;
  p.subsMb.push_back(extraMb);
  uint64_t total = p.totalMb();
  int r = saveDisk(disk);
  return r < 0 ? r : (int)total;
}

int removeFolderPartition(Disk& disk, size_t index) {
  const std::string name = disk.parts[index].name;
  disk.parts.erase(disk.parts.begin() + (long)index);
  int r = saveDisk(disk);
  if (r < 0) return r;
  removePcTree(partitionFolder(name));
  return 0;
}

bool folderNameTaken(const Disk& disk, const std::string& name) {
  struct stat st;
  return disk.find(name) >= 0 || lstat(partitionFolder(name).c_str(), &st) == 0;
}

int renameFolderPartition(Disk& disk, size_t index, const std::string& to) {
  const std::string from = disk.parts[index].name;
  struct stat st;
  const bool moved = lstat(partitionFolder(from).c_str(), &st) == 0;
  if (moved && rename(partitionFolder(from).c_str(), partitionFolder(to).c_str()) != 0) return errnoResult(errno);
  disk.parts[index].name = to;
  int r = saveDisk(disk);
  // The table still names the partition as it was: its files go back under
  // that name, or they would be out of reach of every listing.
  if (r < 0 && moved && rename(partitionFolder(to).c_str(), partitionFolder(from).c_str()) != 0)
    warnOnce("rename-back:" + to, partitionFolder(to) + " could not be moved back to " + partitionFolder(from) +
                                      " after the partition table could not be written");
  return r;
}

int folderPartitionPlace(const std::string& name) {
  struct stat st;
  if (lstat(partitionFolder(name).c_str(), &st) != 0) return kFioErrNotFound;
  return S_ISDIR(st.st_mode) ? 0 : kFioErrIo;
}

int prepareFolderPartition(const std::string& name) {
  int r = folderPartitionPlace(name);
  if (r == kFioErrNotFound && mkdir(partitionFolder(name).c_str(), 0777) != 0) return errnoResult(errno);
  return r == kFioErrIo ? r : 0;
}

int folderFreeZones(const std::string& name, uint32_t& zoneSize, uint64_t& freeZones) {
  Disk disk = loadFolderDisk();
  int i = disk.find(name);
  if (i < 0) return kFioErrNoDevice;
  uint64_t cap = partitionCapacityBytes(disk.parts[(size_t)i]);
  uint64_t used = partitionUsedBytes(name);
  zoneSize = kPfsZoneSize;
  freeZones = used >= cap ? 0 : (cap - used) / kPfsZoneSize;
  return 0;
}

}  // namespace

const DiskKind kFolderDisk{
    .name = "folder disk",
    .load = loadFolderDisk,
    .format = formatFolderDisk,
    .addPartition = addFolderPartition,
    .expandPartition = expandFolderPartition,
    .removePartition = removeFolderPartition,
    .nameTaken = folderNameTaken,
    .renamePartition = renameFolderPartition,
    .partitionPlace = folderPartitionPlace,
    .preparePartition = prepareFolderPartition,
    .freeZones = folderFreeZones,
    .resolveFiles = resolvePartitionFolder,
    .gameInfo = folderGameInfo,
    .renameGame = folderRenameGame,
    .retitleGame = folderRetitleGame,
};

}  // namespace storage
