// The hard-disk library of the virtual console: its checks, with the
// changes made by the disk's kind (disk_kind.h).
#include "platform/hdd.h"

#include <cstdio>
#include <cstring>

#include "platform/filexio.h"
#include "platform/host/disks/disk_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/iop_host.h"

using namespace storage;

namespace {

// The "__" test comes before the "+" test, so a name such as "__x" is always system. A name with
// neither prefix is application, for example "DATA".
int groupOf(const std::string& name) {
  if (name.compare(0, 2, "__") == 0) return kHddGroupSystem;
  if (name.compare(0, 1, "+") == 0) return kHddGroupCommon;
  return kHddGroupApplication;
}

// This inverts groupOf's prefixes. Any group other than system or common maps to "", so an
// out-of-range group adds no prefix.
const char* prefixOf(int group) {
  return group == kHddGroupSystem ? "__" : group == kHddGroupCommon ? "+" : "";
}

// The IOP device is checked before the disk is loaded. When the device is not ready, disk keeps
// its default value and false is returned.
bool ready(Disk& disk) {
  if (!iopDeviceReady(IopDevice::Hdd)) return false;
  disk = loadDisk();
  return disk.present;
}

// Both the extended and the basic open-file tables are searched. A file whose node has no kind
// does not count as open on the hard disk.
bool anyOpenOnDisk() {
  auto onDisk = [](const OpenFile& f) {
    return f.node.kind && f.node.kind->onHardDisk;
  };
  return extendedFiles().anyOpenOn(onDisk) || basicFiles().anyOpenOn(onDisk);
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

// Formatting is refused while any file on the hard disk is open. The disk kind does the actual
// work.
int hddFormat() {
  Disk disk;
  if (!ready(disk)) return kFioErrNoDevice;
  if (anyOpenOnDisk()) return kFioErrBusy;
  return diskKind().format(disk);
}

// Returns the number of entries filled. It is 0 for a null list, no disk, or an unformatted disk,
// and a maxCount of 0 or less fills none. Damaged and non-file-system partitions are skipped. For
// "+DATA", group is common, name is "DATA" and filename is "hdd0:+DATA".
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

// The group prefix is added first, then groupOf re-checks the full name. An application name "+X"
// becomes "+X", which reads as common, so it is rejected as invalid. Sizes must be 128 MB steps:
// 256 passes, while 0, 100 and 200 fail.
int hddMakeFilesystem(int sizeMb, const char* name, int group) {
  Disk disk;
  if (!name || !ready(disk) || !disk.formatted) return kFioErrNoDevice;
  if (group < kHddGroupSystem || group > kHddGroupApplication) return kFioErrInvalid;
  if (sizeMb < 128 || sizeMb % 128 != 0) return kFioErrInvalid;
  std::string full = std::string(prefixOf(group)) + name;
  if (!validPartitionName(full) || groupOf(full) != group) return kFioErrInvalid;
  if (disk.find(full) >= 0) return kFioErrExists;
  if ((int)disk.parts.size() >= kMaxPartitions) return kFioErrNoSpace;
  return diskKind().addPartition(disk, full, (uint32_t)sizeMb);
}

// The partition is found by the part of entry->filename after "hdd0:". A damaged file system
// reports an I/O error rather than being expanded.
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
  return diskKind().expandPartition(disk, (size_t)i, (uint32_t)extraMb);
}
