// A paste that cannot fit is refused before it writes: otherwise it fills
// the device, fails part way and leaves the user to wonder what was kept.
#include "browser/paste_room.h"

#include <cstdio>
#include <cstring>

#include "browser/browse_call.h"
#include "browser/browser_state.h"
#include "browser/device_path.h"
#include "browser/file_ops.h"
#include "platform/filexio.h"
#include "platform/mcserv.h"
#include "storage/storage.h"
#include "ui/messages.h"

namespace {
// "668.0MB", as the free-space figure writes sizes.
void formatSize(char* out, size_t size, int64_t v) {
  if (v > 1048575) std::snprintf(out, size, "%.1fMB", (double)v / 1024 / 1024);
  else if (v >= 1024) std::snprintf(out, size, "%.1fKB", (double)v / 1024);
  else std::snprintf(out, size, "%lldB", (long long)v);
}
}  // namespace

bool folderFreeSpace(const char* path, int64_t& bytes) {
  if (startsWith(path, "mc")) {
    const int port = cardPort(path);
    int type = 0, freeCount = 0, formatted = 0, r = -1;
    if (port >= 0 && mcGetInfo(port, 0, &type, &freeCount, &formatted) >= 0) mcSync(&r);
    if (port < 0 || r < -1) return false;
    bytes = (int64_t)freeCount << (type == kMcTypeFirstGeneration ? 13 : 10);
    return true;
  }
  if (startsWith(path, "hdd") && std::strcmp(path, "hdd0:/") != 0) {
    // The folder listed last is the partition mounted last.
    const int slot = latestMountSlot();
    if (slot != 0 && slot != 1) return false;
    char device[8];
    std::snprintf(device, sizeof device, "pfs%d:", slot);
    const int zones = xioDevctl(device, kXioDevctlFreeZones);
    const int zoneSize = xioDevctl(device, kXioDevctlZoneSize);
    if (zones < 0 || zoneSize < 0) return false;
    bytes = (int64_t)zones * zoneSize;
    return true;
  }
  return false;
}

int checkPasteRoom(const char* path, char* message, size_t messageSize) {
  int64_t room = 0;
  if (!folderFreeSpace(path, room)) return 0;
  // The files' bytes alone: what the file system adds on top only makes the
  // need larger, so a paste refused here could never have fitted.
  int64_t need = 0;
  for (int i = 0; i < gBrowser.clipboardCount; ++i) {
    const int64_t size = entrySize(gBrowser.clipboardFolder, gBrowser.clipboard[i]);
    if (size > 0) need += size;
  }
  if (need <= room) return 0;
  char needText[32], roomText[32];
  formatSize(needText, sizeof needText, need);
  formatSize(roomText, sizeof roomText, room);
  std::snprintf(message, messageSize, "%s: %s (%s %s, %s %s)", messageText(kMsgPasteFailed), messageText(kMsgNoRoom), needText,
                messageText(kMsgNeeded), roomText, messageText(kMsgFree));
  return -1;
}
