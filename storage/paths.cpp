// Path translation: user paths to the device paths that can be opened.
#include "browser/file_entry.h"
#include "launcher/modules.h"
#include "platform/cdvd.h"
#include "storage/storage.h"
#include "platform/starts_with.h"

int resolveDevicePath(const char* userPath, char* devicePath) {
  // The output is empty when the earliest check fails.
  devicePath[0] = 0;
  if (!userPath || strnlen(userPath, kMaxPath + 1) > kMaxPath) return -1;
  // Unless a case below rewrites it, the device path equals the user path.
  snprintf(devicePath, kMaxPath + 1, "%s", userPath);
  if (startsWith(userPath, "cdfs")) {
    loadDiscDrivers();
    cdFlushCache();
    cdWaitReady();
    return kResolveOther;
  }
  if (startsWith(userPath, "mass")) {
    loadUsbMass();
    // "mass:/dir/f" becomes "mass:dir/f"; other "mass" forms stay as given.
    if (userPath[4] == ':' && userPath[5] == '/') snprintf(devicePath, kMaxPath + 1, "mass:%s", userPath + 6);
    return kResolveOther;
  }
  if (startsWith(userPath, "hdd0:/")) {
    const char* part = userPath + 6;
    const char* slash = strchr(part, '/');
    size_t nameLen = slash ? (size_t)(slash - part) : strlen(part);
    // This keeps "hdd0:" (5 bytes), the name and its NUL within kPartitionNameSize.
    if (nameLen >= kPartitionNameSize - 5) return -1;
    char mountName[kPartitionNameSize];
    snprintf(mountName, sizeof mountName, "hdd0:%.*s", (int)nameLen, part);
    // "hdd0:/PART/a/b" gives the mount name "hdd0:PART" and "pfs0:/a/b"; "hdd0:/PART" alone gives
    // "pfs0:/".
    snprintf(devicePath, kMaxPath + 1, "pfs0:%s", slash ? slash : "/");
    // Partitions are listed (after loading the HDD modules) only while the list is empty.
    if (hddPartitionCount() == 0) {
      loadHddModules();
      listHddPartitions();
    }
    int slot = mountPartitionSlot(mountName);
    if (slot < 0) return slot;
    // The digit is set to the mounted slot, so slot 1 yields "pfs1:/a/b"; the answer is that slot.
    devicePath[3] = (char)('0' + slot);
    return slot;
  }
  return kResolveOther;
}

// Mounts nothing: joins the path with the entry's name, plus "/" for a folder, then splits the
// result.
int splitHddPath(const char* path, const FileEntry* entry, char* mountName, char* pfsPath) {
  if (!path || strncmp(path, "hdd", 3) != 0) return -1;
  char full[kMaxPath + 1];
  int n = snprintf(full, sizeof full, "%s%s%s", path, entry ? entry->name : "",
                   entry && (entry->info.attributes & kAttrFolder) ? "/" : "");
  if (n < 0 || n > kMaxPath) return -1;
  if (strncmp(full, "hdd0:/", 6) != 0) return -1;
  const char* part = full + 6;
  const char* slash = strchr(part, '/');
  // A slash must follow the partition name, so a bare "hdd0:/PART" fails unless a folder entry
  // adds one.
  if (!slash) return -1;
  if (mountName) {
    if (slash - part >= kPartitionNameSize - 5) return -1;
    snprintf(mountName, kPartitionNameSize, "hdd0:%.*s", (int)(slash - part), part);
  }
  // The pfs path always starts with "pfs0:", whatever slot the partition may later be mounted in.
  if (pfsPath) snprintf(pfsPath, kMaxPath + 1, "pfs0:%s", slash);
  return 0;
}
