// The hard-disk library of the virtual console.
#include "platform/hdd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/filexio.h"
#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/disks/system_partitions.h"

using namespace storage;

namespace {

int groupOf(const std::string& name) {
  if (name.compare(0, 2, "__") == 0) return kHddGroupSystem;
  if (name.compare(0, 1, "+") == 0) return kHddGroupCommon;
  return kHddGroupApplication;
}

const char* prefixOf(int group) {
  return group == kHddGroupSystem ? "__" : group == kHddGroupCommon ? "+" : "";
}

bool ready(Disk& disk) {
  if (!iopDeviceReady(IopDevice::Hdd)) return false;
  disk = loadDisk();
  return disk.present;
}

bool anyOpenOnDisk() {
  auto onDisk = [](const OpenFile& f) {
    return f.node.kind && f.node.kind->onHardDisk;
  };
  return extendedFiles().anyOpenOn(onDisk) || basicFiles().anyOpenOn(onDisk);
}

bool folderHoldsFiles(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) || rmdir(path.c_str()) != 0;  // an empty one is simply removed
}

}  // namespace

int hddCheckPresent() {
  Disk disk;
  return ready(disk) ? 0 : -1;
}

int hddCheckFormatted() {
  Disk disk;
  return ready(disk) && disk.formatted ? 0 : -1;
}

int hddFormat() {
  Disk disk;
  if (!ready(disk)) return kFioErrNoDevice;
  if (anyOpenOnDisk()) return kFioErrBusy;
  if (disk.image) {
    int r = imageFormatDisk();
    resetMounts();
    return r;
  }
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
  // Only the folders of the partitions the disk knew are cleared; anything
  // else a user keeps beside them stays.
  for (const Partition& p : disk.parts) removePcTree(partitionFolder(p.name));
  for (const SystemPartition& s : kSystemPartitions)
    if (s.type == kHddTypeFileSystem) mkdir(partitionFolder(s.name).c_str(), 0777);
  return 0;
}

int hddGetFilesystemList(HddFsEntry* list, int maxCount) {
  Disk disk;
  if (!list || !ready(disk) || !disk.formatted) return 0;
  int n = 0;
  for (const Partition& p : disk.parts) {
    if (n >= maxCount) break;
    if (p.type != kHddTypeFileSystem || p.damaged) continue;
    HddFsEntry& e = list[n++];
    memset(&e, 0, sizeof e);
    e.group = groupOf(p.name);
    snprintf(e.name, sizeof e.name, "%s", p.name.c_str() + strlen(prefixOf(e.group)));
    snprintf(e.filename, sizeof e.filename, "hdd0:%s", p.name.c_str());
  }
  return n;
}

int hddMakeFilesystem(int sizeMb, const char* name, int group) {
  Disk disk;
  if (!name || !ready(disk) || !disk.formatted) return kFioErrNoDevice;
  if (group < kHddGroupSystem || group > kHddGroupApplication) return kFioErrInvalid;
  if (sizeMb < 128 || sizeMb % 128 != 0) return kFioErrInvalid;
  std::string full = std::string(prefixOf(group)) + name;
  if (!validPartitionName(full) || groupOf(full) != group) return kFioErrInvalid;
  if (disk.find(full) >= 0) return kFioErrExists;
  if ((int)disk.parts.size() >= kMaxPartitions) return kFioErrNoSpace;
  if (disk.image) return imageMakePartition(full, (uint32_t)sizeMb);
  if (disk.usedMb() + (uint64_t)sizeMb > disk.sizeMb) return kFioErrNoSpace;
  std::string folder = partitionFolder(full);
  if (folderHoldsFiles(folder)) {
    warnOnce("stale:" + folder, folder + " is not a partition of the disk table; left alone");
    return kFioErrExists;
  }
  if (mkdir(folder.c_str(), 0777) != 0) return errnoResult(errno);
  Partition p;
  p.name = full;
  p.type = kHddTypeFileSystem;
  p.sizeMb = (uint32_t)sizeMb;
  disk.parts.push_back(p);
  int r = saveDisk(disk);
  return r < 0 ? r : sizeMb;
}

int hddExpandFilesystem(const HddFsEntry* entry, int extraMb) {
  Disk disk;
  if (!entry || !ready(disk) || !disk.formatted) return kFioErrNoDevice;
  if (extraMb < 128 || extraMb % 128 != 0) return kFioErrInvalid;
  if (strncmp(entry->filename, "hdd0:", 5) != 0) return kFioErrInvalid;
  int i = disk.find(entry->filename + 5);
  if (i < 0) return kFioErrNotFound;
  Partition& p = disk.parts[(size_t)i];
  if (p.type != kHddTypeFileSystem) return kFioErrInvalid;
  if (p.damaged) return kFioErrIo;
  if (disk.image) return imageExpandPartition(p.name, (uint32_t)extraMb);
  if ((int)p.subsMb.size() >= kMaxSubPartitions) return kFioErrNoSpace;
  if (disk.usedMb() + (uint64_t)extraMb > disk.sizeMb) return kFioErrNoSpace;
  p.subsMb.push_back((uint32_t)extraMb);
  uint64_t total = p.totalMb();
  int r = saveDisk(disk);
  return r < 0 ? r : (int)total;
}
