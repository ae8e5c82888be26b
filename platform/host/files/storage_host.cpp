// Reset, whole-file reads for the virtual IOP, and the mounts that travel
// with a program start.
#include "platform/host/files/storage_host.h"

#include <sys/stat.h>

#include <sstream>

#include "platform/host/disks/disk_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/kernel.h"

using namespace storage;

// The descriptor tables live here so that every use of a file service links
// this file, and with it the reset above the services.
namespace storage {
FileTable& basicFiles() {
  static FileTable t;
  return t;
}

FileTable& extendedFiles() {
  static FileTable t;
  return t;
}

}  // namespace storage

void storageHostReset() {
  basicFiles().closeAll();
  extendedFiles().closeAll();
  resetMounts();
  resetCardService();
  forgetIndexCache();
  forgetCardImages();
  forgetDiscImage();
  forgetImagePfs();
  resetWarnings();
  resetFaultCounts();
  registerHdlServer();
}

int storageHostReadFile(const std::string& consolePath, std::vector<uint8_t>& out) {
  out.clear();
  bool extended = consolePath.compare(0, 3, "pfs") == 0 || consolePath.compare(0, 3, "hdd") == 0;
  Node node;
  int r = resolveNode(consolePath, extended, node);
  if (r < 0) return r;
  OpenFile f;
  r = openNode(node, 1, f);
  if (r < 0) return r;
  int64_t size = seekOpen(f, 0, 2);
  // Program and module images: nothing larger than the console's memory.
  const bool fits = size >= 0 && size <= (int64_t)kMainMemorySize && seekOpen(f, 0, 0) >= 0;
  if (fits) out.resize((size_t)size);
  int n = out.empty() ? 0 : readOpen(f, out.data(), (int)out.size());
  closeOpen(f);
  if (!fits) return size < 0 ? (int)size : kFioErrNoSpace;
  if (n < 0) {
    out.clear();
    return n;
  }
  out.resize((size_t)n);
  return 0;
}

std::string storageHostPcPath(const std::string& consolePath) {
  bool extended = consolePath.compare(0, 3, "pfs") == 0 || consolePath.compare(0, 3, "hdd") == 0;
  Node node;
  if (resolveNode(consolePath, extended, node) < 0) return "";
  if (!node.kind->pcFiles) return "";
  // A PC path leaves the console's own checks behind: it must lie inside
  // the device now.
  if (!insideFolder(node.root, node.pcPath)) return "";
  struct stat st;
  if (stat(node.pcPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return node.pcPath;
}

std::string storageHostExportMounts() {
  std::string text;
  for (int i = 0; i < kMountPoints; ++i) {
    const Mount& m = mountAt(i);
    if (m.used) text += std::to_string(i) + (m.readOnly ? ":ro:" : ":rw:") + envEncode(m.partition) + "\n";
  }
  return text;
}

void storageHostImportMounts(const std::string& text) {
  resetMounts();
  Disk disk = loadDisk();
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) {
    // N:rw:NAME
    if (line.size() < 6 || line[1] != ':' || line[4] != ':') continue;
    int point = line[0] - '0';
    std::string name = envDecode(line.substr(5));
    // Checked again: the partition must still be on the disk, its files in place.
    if (point < 0 || point >= kMountPoints || !validPartitionName(name) || disk.find(name) < 0 ||
        diskKind().partitionPlace(name) != 0)
      continue;
    mountAt(point) = Mount{true, name, line.compare(2, 2, "ro") == 0};
  }
}

std::string storageHostDiscImage() { return discImageUsable() ? discImagePath() : ""; }
