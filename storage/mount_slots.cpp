// The two partition mount slots, "pfs0:" and "pfs1:".
#include "platform/filexio.h"
#include "storage/storage.h"

namespace {
// Each slot holds the name of the partition mounted there, or is empty when the slot is free.
char gSlots[2][kPartitionNameSize];
// The slot mounted or reused most recently, or -1 when there is none.
int gLatest = -1;

void mountPoint(int k, char* out) { snprintf(out, 8, "pfs%d:", k); }
}  // namespace

// The unmount is issued for any slot number, but the records are cleared only for slots 0 and 1.
void releaseMountSlot(int slot) {
  char point[8];
  mountPoint(slot, point);
  xioUmount(point);
  if (slot == 0 || slot == 1) {
    gSlots[slot][0] = 0;
    if (gLatest == slot) gLatest = -1;
  }
}

void releaseAllMountSlots() {
  for (int k = 0; k < 2; ++k)
    if (gSlots[k][0]) {
      char point[8];
      mountPoint(k, point);
      xioUmount(point);
      gSlots[k][0] = 0;
    }
  gLatest = -1;
}

int mountPartitionSlot(const char* mountName) {
  // The name must fit in kPartitionNameSize bytes, NUL included.
  if (!mountName || strnlen(mountName, kPartitionNameSize) >= kPartitionNameSize) return -1;
  // A partition that is already mounted is reused and becomes the latest.
  for (int k = 0; k < 2; ++k)
    if (gSlots[k][0] && strcmp(gSlots[k], mountName) == 0) {
      gLatest = k;
      return k;
    }
  // A free slot 0 comes first, then a free slot 1; with both taken, the one not used last is
  // evicted: gLatest 0 gives slot 1.
  int slot = !gSlots[0][0] ? 0 : !gSlots[1][0] ? 1 : (gLatest == 0 ? 1 : 0);
  if (gSlots[slot][0]) releaseMountSlot(slot);
  for (int attempt = 0; attempt < 5; ++attempt) {
    char point[8];
    mountPoint(slot, point);
    if (xioMount(point, mountName, kXioMountReadWrite) >= 0) {
      snprintf(gSlots[slot], kPartitionNameSize, "%s", mountName);
      gLatest = slot;
      return slot;
    }
    // Up to five mounts are tried, and releaseMountSlot is called with the attempt number between
    // them.
    if (attempt < 4) releaseMountSlot(attempt);
  }
  return -1;
}

// Any slot other than 0 or 1 reads as empty.
const char* mountSlotName(int slot) { return slot == 0 || slot == 1 ? gSlots[slot] : ""; }
int latestMountSlot() { return gLatest; }
