// Create, Remove, Rename, Expand and Format on the disk and in gHdd.
#include "hddmanager/partition_ops.h"

#include <cstdio>
#include <cstring>

#include "platform/filexio.h"
#include "platform/hdd.h"
#include "storage/storage.h"
#include "ui/header.h"
#include "ui/messages.h"

namespace {

// A library entry whose device name is exactly "hdd0:" + fullName, so that
// "common" never finds "__common".
int findFileSystem(const char* fullName, HddFsEntry* out) {
  static HddFsEntry list[kHddMaxFsEntries];
  int n = hddGetFilesystemList(list, kHddMaxFsEntries);
  char device[kHddNameSize + 8];
  snprintf(device, sizeof device, "hdd0:%s", fullName);
  for (int i = 0; i < n; ++i) {
    list[i].filename[sizeof list[i].filename - 1] = 0;
    if (strcmp(list[i].filename, device) == 0) {
      *out = list[i];
      return 0;
    }
  }
  return -1;
}

void devicePath(char* out, size_t size, const char* name) { snprintf(out, size, "hdd0:%s", name); }

// Operations start with nothing mounted: no slot may keep a partition that
// is about to change or go.
void beginOperation(int messageId) {
  releaseAllMountSlots();
  showStatusMessage(messageText(messageId));
}

}  // namespace

bool partitionNameAcceptable(const char* name) {
  return name && *name && !strchr(name, ',') && !strchr(name, '/');
}

int uniquePartitionName(const char* prefix, const char* name, char* out, size_t outSize) {
  for (int n = 0; n <= kHddTableSize; ++n) {
    char candidate[kHddNameSize];
    int len = n == 0 ? snprintf(candidate, sizeof candidate, "%s%s", prefix, name)
                     : snprintf(candidate, sizeof candidate, "%s%s%d", prefix, name, n);
    if (len < 0 || len > kHddMaxPartitionName || (size_t)len >= outSize) return -1;
    if (findHddPartition(candidate) < 0) {
      memcpy(out, candidate, (size_t)len + 1);
      return 0;
    }
  }
  return -1;
}

int createPartition(const char* name, int sizeMb) {
  beginOperation(kMsgCreatingNewPartition);
  char full[kHddNameSize];
  int r = -1;
  if (partitionNameAcceptable(name) && sizeMb > 0 && uniquePartitionName("+", name, full, sizeof full) == 0) {
    const char* bare = full + 1;
    if (sizeMb <= kFirstFileSystemSizeMb) {
      r = hddMakeFilesystem(sizeMb, bare, kHddGroupCommon);
    } else if (hddMakeFilesystem(kFirstFileSystemSizeMb, bare, kHddGroupCommon) > 0) {
      HddFsEntry entry;
      r = findFileSystem(full, &entry) == 0 ? hddExpandFilesystem(&entry, sizeMb - kFirstFileSystemSizeMb) : -1;
      if (r <= 0) {
        // The partition made a moment ago is empty: taking it away again
        // leaves the disk as it was before the failed request. When even
        // that fails, the list is read again so that it shows what the disk
        // now holds.
        char path[kHddNameSize + 8];
        devicePath(path, sizeof path, full);
        if (xioRemove(path) != 0) scanHddInformation();
      }
    }
  }
  if (r > 0) {
    scanHddInformation();
    showHddResult(messageText(kMsgNewPartitionCreated));
  } else {
    showHddFailure(kMsgFailedCreatingNewPartition, r);
  }
  return r;
}

int removePartition(int index) {
  if (index < 0 || index >= gHdd.count) return -1;
  beginOperation(kMsgRemovingCurrentPartition);
  HddPartition& e = gHdd.parts[index];
  char path[kHddNameSize + 8];
  devicePath(path, sizeof path, e.name);
  int r = xioRemove(path);
  if (r != 0) {
    showHddFailure(kMsgFailedRemovingCurrentPartition, r);
    return r;
  }
  gHdd.usedMb -= e.rawSize;
  if (gHdd.usedMb < 0) gHdd.usedMb = 0;
  recomputeHddFree();
  memmove(&gHdd.parts[index], &gHdd.parts[index + 1], sizeof(HddPartition) * (size_t)(gHdd.count - index - 1));
  --gHdd.count;
  for (int i = index; i < gHdd.count; ++i) gHdd.parts[i].index = i;
  memset(&gHdd.parts[gHdd.count], 0, sizeof(HddPartition));
  showHddResult(messageText(kMsgPartitionRemoved));
  return 0;
}

int renamePartition(int index, const char* newName) {
  if (index < 0 || index >= gHdd.count) return -1;
  beginOperation(kMsgRenamingPartition);
  HddPartition& e = gHdd.parts[index];
  const char* prefix = e.group == kHddGroupApplication ? "" : "+";
  char wanted[kHddNameSize];
  snprintf(wanted, sizeof wanted, "%s%s", prefix, newName ? newName : "");
  if (strcmp(wanted, e.name) == 0) return 0;
  char candidate[kHddNameSize];
  int r = -1;
  if (partitionNameAcceptable(newName) && uniquePartitionName(prefix, newName, candidate, sizeof candidate) == 0) {
    char from[kHddNameSize + 8], to[kHddNameSize + 8];
    devicePath(from, sizeof from, e.name);
    devicePath(to, sizeof to, candidate);
    r = xioRename(from, to);
  }
  if (r != 0) {
    showHddFailure(kMsgFailedRenamingPartition, r);
    return r;
  }
  snprintf(e.name, sizeof e.name, "%s", candidate);
  e.group = hddGroupOf(e.name);
  showHddResult(messageText(kMsgPartitionRenamed));
  return 0;
}

int expandPartition(int index, int extraMb) {
  if (index < 0 || index >= gHdd.count || extraMb <= 0) return 0;  // nothing to grow by
  beginOperation(kMsgExpandingCurrentPartition);
  HddPartition& e = gHdd.parts[index];
  HddFsEntry entry;
  int r = findFileSystem(e.name, &entry) == 0 ? hddExpandFilesystem(&entry, extraMb) : -1;
  if (r < 1) {
    showHddFailure(kMsgFailedExpandingCurrentPartition, r);
    return r;
  }
  gHdd.usedMb += extraMb;
  recomputeHddFree();
  e.totalSize += extraMb;
  e.fsFree += extraMb;
  // The listed size grows too, so that a later Remove gives it all back.
  e.rawSize += extraMb;
  showHddResult(messageText(kMsgPartitionExpanded));
  return r;
}

int formatHdd() {
  beginOperation(kMsgFormatingHdd);
  int r = hddFormat();
  if (r == 0) showHddResult(messageText(kMsgHddFormated));
  else showHddFailure(kMsgHddFormatFailed, r);
  scanHddInformation();
  return r;
}
