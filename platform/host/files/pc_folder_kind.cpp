// PC folder devices: the USB stick, the host, rom0 and a disc kept as a
// folder. Each is a folder of the console folder (or one console.cfg names);
// the stick and the host may be given a size in console.cfg.
#include <cstdlib>
#include <filesystem>

#include "platform/host/files/device_kind.h"
#include "platform/host/files/pc_folder.h"
#include "platform/host/system/console.h"

namespace storage {

namespace {

// Space a written file may still take (bytes); -1 when the device has no limit.
// console.cfg may give the USB stick and the host a size in MB; without one
// they never fill up.
int64_t plainCapacity(const Node& n) {
  const char* key = n.root == deviceFolder("mass") ? "mass_size_mb" : n.root == deviceFolder("host") ? "host_size_mb" : nullptr;
  if (!key) return -1;
  const std::string v = hostConfig(key);
  if (v.empty()) return -1;
  char* end = nullptr;
  const long long mb = std::strtoll(v.c_str(), &end, 10);
  if (end == v.c_str() || mb < 0) return -1;
  return (int64_t)mb << 20;
}

int64_t plainUsedBytes(const std::string& root) {
  std::error_code ec;
  int64_t used = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) used += (int64_t)it->file_size(ec);
  return used;
}

int64_t plainSpaceLeft(const Node& n) {
  const int64_t cap = plainCapacity(n);
  if (cap < 0) return -1;
  const int64_t used = plainUsedBytes(n.root);
  return used >= cap ? 0 : cap - used;
}

int openPlain(Node& node, int flags, OpenFile& out) {
  const int r = pcBeginOpen(node, flags);
  return r < 0 ? r : pcOpenFile(node, flags, out, true, false);
}

// A device without a size skips the measuring: no fstat per write.
int writePlain(OpenFile& f, const void* buffer, int size) {
  return pcWrite(f, buffer, size, plainCapacity(f.node) >= 0 ? plainSpaceLeft : nullptr, 1);
}

int closePlain(OpenFile& f) { return pcClose(f, true); }
int makeFolderPlain(Node& node) { return pcMakeFolder(node, nullptr, 0); }

}  // namespace

const DeviceKind kPcFolderKind{
    .name = "PC folder",
    .exclusiveCreate = true,
    .pcFiles = true,
    .open = openPlain,
    .read = pcRead,
    .write = writePlain,
    .seek = pcSeek,
    .close = closePlain,
    .list = pcList,
    .remove = pcRemove,
    .makeFolder = makeFolderPlain,
    .removeFolder = pcRemoveFolder,
    .rename = pcRename,
};

int resolvePcFolder(Node& node, const std::string& folderName, std::string_view rel, bool readOnly) {
  node.kind = &kPcFolderKind;
  node.root = deviceFolder(folderName);
  node.readOnly = readOnly;
  std::vector<std::string> names;
  // A missing device folder is found by the operation itself.
  int r = splitPath(rel, names);
  if (r < 0) return r;
  return joinNames(node.root, names, node.pcPath);
}

}  // namespace storage
