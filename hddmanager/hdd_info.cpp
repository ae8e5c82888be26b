/*
 * Reads the hard disk's state and partition table into the global gHdd and reports progress and
 * results on the status line. scanHddInformation clears gHdd, checks that a disk is present and
 * formatted, then readPartitions walks the disk's directory. It merges repeated names into one
 * entry and classifies each new one. File-system entries also get their sub-partition total and
 * free space through a temporary mount. Free space and its percentage are derived from the totals
 * last, and each result is held on screen for the result time.
 */
#include "hddmanager/hdd_info.h"

#include <cstdio>
#include <cstring>

#include "platform/filexio.h"
#include "platform/hdd.h"
#include "storage/storage.h"
#include "ui/clock.h"
#include "ui/header.h"
#include "ui/messages.h"

HddInfo gHdd;

namespace {

void fileSystemSizes(HddPartition& e, int subCount) {
  char path[kHddNameSize + 8];
  snprintf(path, sizeof path, "hdd0:%s", e.name);
  int fd = xioOpen(path, kFioRead);
  if (fd >= 0) {
    for (int i = 0; i <= subCount; ++i) {
      int64_t sectors = xioSubPartitionSectors(fd, i);
      // Sub-partitions are counted from 0, the main one, up to subCount inclusive. Each sector
      // count is turned into MB by dividing by 2048, as the size fields expect.
      if (sectors > 0) e.totalSize += sectors / 2048;  // a failed query adds nothing
    }
    xioClose(fd);
  }
  int slot = mountPartitionSlot(path);
  if (slot < 0) return;  // no file system to ask: its sizes stay 0
  // Builds "pfs0:" or "pfs1:" from the lowest bit of the slot; the free-zone queries go to that
  // mount point.
  const char point[] = {'p', 'f', 's', (char)('0' + (slot & 1)), ':', 0};
  int zone = xioDevctl(point, kXioDevctlZoneSize);
  int zones = xioDevctl(point, kXioDevctlFreeZones);
  // Zone size in bytes times the number of free zones, shifted down by 20 to get MB: 8192-byte
  // zones with 1280 free give 10 MB.
  if (zone > 0 && zones >= 0) e.fsFree = (int64_t)zone * zones >> 20;
  // Used space is clamped, so a file system that reports more free space than its total shows 0
  // used.
  e.fsUsed = e.totalSize > e.fsFree ? e.totalSize - e.fsFree : 0;
}

int kindOf(const XioDirent& d) {
  // The order matters. The disk's own record is caught before the name and type tests, and only an
  // entry that is neither is opened, to tell a file system from an inaccessible partition.
  if (d.stat.mode == kHddTypeDisk) return kKindReserved;
  // Games the PC injector installs are named after their disc ("PP.SLUS-...");
  // their type tells them apart.
  if (strncmp(d.name, "PP.HDL.", 7) == 0 || d.stat.mode == kHddTypeGame) return kKindGame;
  char path[kHddNameSize + 8];
  snprintf(path, sizeof path, "hdd0:%s", d.name);
  int fd = xioOpen(path, kFioRead);
  if (fd < 0) return kKindInaccessible;
  xioClose(fd);
  return kKindFileSystem;
}

void readPartitions() {
  int64_t sectors = xioHddTotalSectors("hdd0:");
  gHdd.totalMb = sectors > 0 ? sectors / 2048 : 0;
  int dir = xioDopen("hdd0:");
  if (dir < 0) return;
  XioDirent d;
  // The scan stops at kHddTableSize entries even if the directory holds more, and entries with
  // mode 0 are skipped.
  while (gHdd.count < kHddTableSize && xioDread(dir, &d) > 0) {
    if (d.stat.mode == 0) continue;
    d.name[sizeof d.name - 1] = 0;
    // Joins the high and low 32-bit size words and shifts by 20 to get MB. Every listed entry adds
    // to usedMb, repeated names included.
    int64_t mb = (int64_t)(((uint64_t)d.stat.sizeHigh << 32 | d.stat.size) >> 20);
    gHdd.usedMb += mb;
    int known = findHddPartition(d.name);
    // A name already in the table only adds its size to that entry's rawSize, so sub-partitions
    // listed under one name make a single row.
    if (known >= 0) {
      gHdd.parts[known].rawSize += mb;
      continue;
    }
    char found[kHddNameSize + 80];
    snprintf(found, sizeof found, "%s \"%s\"", messageText(kMsgFound), d.name);
    showStatusMessage(found);
    HddPartition& e = gHdd.parts[gHdd.count];
    memset(&e, 0, sizeof e);
    snprintf(e.name, sizeof e.name, "%s", d.name);
    e.index = gHdd.count;
    e.rawSize = mb;
    e.kind = kindOf(d);
    e.group = hddGroupOf(e.name);
    if (e.kind == kKindFileSystem) fileSystemSizes(e, (int)d.stat.privateData[0]);
    ++gHdd.count;
  }
  // Every slot the scan may have used, so that no partition stays mounted.
  releaseAllMountSlots();
  xioDclose(dir);
}

}  // namespace

// Rounds down in 128 MB steps: a total of 1000 with 100 used gives 900, shown as 896. Using more
// than the total gives 0.
int64_t roundedFreeMb(int64_t totalMb, int64_t usedMb) {
  int64_t free = totalMb - usedMb;
  return free > 0 ? free / 128 * 128 : 0;
}

int percentOf(int64_t part, int64_t total) {
  // Integer division truncates: 896 of 1000 gives 89.
  if (total <= 0 || part <= 0) return 0;
  return (int)(part * 100 / total);
}

void recomputeHddFree() {
  gHdd.freeMb = roundedFreeMb(gHdd.totalMb, gHdd.usedMb);
  gHdd.freePercent = percentOf(gHdd.freeMb, gHdd.totalMb);
}

int hddGroupOf(const char* name) {
  if (strncmp(name, "__", 2) == 0) return kHddGroupSystem;
  if (name[0] == '+') return kHddGroupCommon;
  return kHddGroupApplication;
}

int findHddPartition(const char* name) {
  for (int i = 0; i < gHdd.count; ++i)
    if (strcmp(gHdd.parts[i].name, name) == 0) return i;
  return -1;
}

void waitHddResultTime() {
  // Without a running millisecond clock there is no wait at all.
  if (!millisecondClockRunning()) return;
  uint64_t start = millisecondsNow();
  // Frames go on meanwhile so that the screen and the window stay alive.
  while (millisecondsNow() - start < kHddResultWaitMs) refreshStatusMessage();
}

void showHddResult(const char* message) {
  showStatusMessage(message);
  waitHddResultTime();
}

void showHddFailure(int messageId, int result) {
  int reason = -1;
  // Only these result codes add a reason; any other code shows the bare message.
  if (result == kFioErrReadOnly || result == kFioErrAccess) reason = kMsgReadOnly;
  else if (result == kFioErrNoSpace) reason = kMsgNoRoom;
  else if (result == kFioErrNameTooLong) reason = kMsgNameNotAllowed;
  if (reason < 0) {
    showHddResult(messageText(messageId));
    return;
  }
  char text[256];
  snprintf(text, sizeof text, "%s: %s", messageText(messageId), messageText(reason));
  showHddResult(text);
}

int scanHddInformation() {
  // Everything is zeroed first, count included. findHddPartition therefore sees only entries found
  // in this scan, and a missing or unformatted disk leaves an empty table.
  memset(&gHdd, 0, sizeof gHdd);
  showStatusMessage(messageText(kMsgReadingHddInformation));
  if (hddCheckPresent() >= 0) {
    gHdd.connected = 1;
    if (hddCheckFormatted() >= 0) {
      gHdd.formatted = 1;
      readPartitions();
      recomputeHddFree();
    }
  }
  showHddResult(messageText(kMsgHddInformationRead));
  return gHdd.count;
}
