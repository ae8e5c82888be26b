// The list of visible hard-disk partitions.
#include "platform/filexio.h"
#include "storage/storage.h"

namespace {
char gNames[kMaxPartitions][kPartitionNameSize];
int gCount = 0;

// Hides names of the form "PP.….PCB" and every name starting with "__" except the five listed.
bool hidden(const char* name) {
  size_t n = strlen(name);
  if (strncmp(name, "PP.", 3) == 0 && n >= 4 && strcmp(name + n - 4, ".PCB") == 0) return true;
  if (strncmp(name, "__", 2) == 0) {
    for (const char* shown : {"__boot", "__net", "__system", "__sysconf", "__common"})
      if (strcmp(name, shown) == 0) return false;
    return true;
  }
  return false;
}
}  // namespace

int listHddPartitions() {
  // The count is reset before the open, so a failed open leaves an empty list.
  gCount = 0;
  int fd = xioDopen("hdd0:");
  if (fd < 0) return fd;
  XioDirent d;
  // Listing stops silently once kMaxPartitions names are kept.
  while (gCount < kMaxPartitions && xioDread(fd, &d) > 0) {
    d.name[sizeof d.name - 1] = 0;
    // Only entries with no attributes and the file-system type are listed.
    if (d.stat.attr != 0 || d.stat.mode != kHddTypeFileSystem || hidden(d.name)) continue;
    snprintf(gNames[gCount++], kPartitionNameSize, "%s", d.name);
  }
  // The answer is the close's result, not the number of names.
  return xioDclose(fd);
}

int hddPartitionCount() { return gCount; }
const char* hddPartitionName(int index) { return index >= 0 && index < gCount ? gNames[index] : ""; }
void forgetHddPartitions() { gCount = 0; }
