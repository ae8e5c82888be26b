// The disc services of the virtual console: the drive holds the cdrom0/
// folder as a disc of the type console.cfg names.
#include "platform/cdvd.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/host/system/iop_host.h"

using namespace storage;

namespace storage {
// Checks in order: the image opens, or else the cdrom0 folder exists and is a folder; then
// console.cfg's "disc" value picks the type. The folder path is built even when an image is used.
// Example: disc=ps2cd over an existing folder gives kCdTypePs2Cd, while disc=cd warns once and
// gives kCdTypePs2Dvd.
int configuredDiscType() {
  struct stat st;
  std::string folder = deviceFolder("cdrom0");
  if (discIsImage()) {
    if (!discImageUsable()) return kCdTypeNone;
  } else if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return kCdTypeNone;
  }
  std::string disc = hostConfig("disc", "ps2dvd");
  if (disc == "none") return kCdTypeNone;
  if (disc == "ps1cd") return kCdTypePs1Cd;
  if (disc == "ps2cd") return kCdTypePs2Cd;
  if (disc != "ps2dvd")
    warnOnce("disc", "console.cfg: disc must be none, ps1cd, ps2cd or ps2dvd; using ps2dvd");
  return kCdTypePs2Dvd;
}
}  // namespace storage

int cdInit() { return 0; }

int cdGetDiscType() { return configuredDiscType(); }

int cdStop() { return 0; }

// Answers at once from the configuration; it never waits for a disc.
int cdWaitReady() { return configuredDiscType() != kCdTypeNone ? 0 : kFioErrNoDevice; }

int cdFlushCache() { return iopDeviceReady(IopDevice::Cdfs) ? 0 : kFioErrNoDevice; }

int cdReadFolder(const char* path, CdFolderRecord* records, int maxCount) {
  // records may be null only when no record is asked for.
  if (!path || (!records && maxCount > 0)) return kFioErrInvalid;
  if (!iopDeviceReady(IopDevice::Cdfs)) return kFioErrNoDevice;
  Node node;
  int r = resolveNode(std::string("cdfs:") + path, false, node);
  if (r < 0) return r;
  std::vector<DirItem> items;
  r = listNode(node, items);
  if (r < 0) return r;
  // Returns how many records were filled, never more than maxCount; entries past that are dropped
  // without an error.
  int n = 0;
  for (const DirItem& d : items) {
    if (n >= maxCount) break;
    CdFolderRecord& rec = records[n++];
    // Zeroed first, so the name's padding and any field not set here read as zero.
    memset(&rec, 0, sizeof rec);
    // Sizes above 32 bits are truncated here.
    rec.size = (uint32_t)d.size;
    rec.property = d.folder ? kCdPropertyFolder : 0;
    snprintf(rec.name, sizeof rec.name, "%s", d.name.c_str());
  }
  return n;
}
