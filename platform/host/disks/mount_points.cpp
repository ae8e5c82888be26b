// The pfs mount points 0..3: which partition each holds.
#include "platform/host/disks/disks.h"

namespace storage {

namespace {
Mount gMounts[kMountPoints];
}  // namespace

Mount& mountAt(int point) { return gMounts[point]; }

int mountPointNumber(std::string_view device) {
  if (device.size() == 5 && device.compare(0, 3, "pfs") == 0 && device[4] == ':' &&
      device[3] >= '0' && device[3] < '0' + kMountPoints)
    return device[3] - '0';
  return -1;
}

void resetMounts() {
  for (Mount& m : gMounts) m = Mount{};
}

}  // namespace storage
