// The device table: each console device name and the resolver that finds
// an entry on it and picks its kind. A new kind of device is one file of
// its family folder (with its DeviceKind) and one line here.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/host/cards/card_kind.h"
#include "platform/host/disks/disk_kind.h"
#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/iop_host.h"

namespace storage {

namespace {

// Card devices go to the kind chosen for their slot, and only once the memory-card driver is
// ready.
int resolveCard(Node& node, std::string_view rel) {
  if (!iopDeviceReady(IopDevice::MemoryCard)) return kFioErrNoDevice;
  // The third character of "mc0:" or "mc1:" is the slot digit, giving port 0 or 1.
  node.port = node.device[2] - '0';
  return cardKindAt(node.port).resolve(node, rel);
}

int resolveMass(Node& node, std::string_view rel) {
  if (!iopDeviceReady(IopDevice::Mass)) return kFioErrNoDevice;
  return resolvePcFolder(node, "mass", rel, false);
}

int resolveRom(Node& node, std::string_view rel) { return resolvePcFolder(node, "rom0", rel, true); }

// Shared by the pfsN: devices and by the host redirection, which differ only in how they get the
// mount-point number.
int resolveMountPoint(Node& node, int point, std::string_view rel) {
  if (!iopDeviceReady(IopDevice::Pfs)) return kFioErrNoDevice;
  const Mount& m = mountAt(point);
  if (!m.used) return kFioErrNoDevice;
  // The port holds the mount-point number; xioRename compares it and xioUmount matches open files
  // by it.
  node.port = point;
  node.partition = m.partition;
  node.readOnly = m.readOnly;
  return diskKind().resolveFiles(node, rel);
}

int resolvePfs(Node& node, std::string_view rel) { return resolveMountPoint(node, mountPointNumber(node.device), rel); }

int resolveHost(Node& node, std::string_view rel) {
  const std::string& fake = iopFakeHostRoot();
  if (!fake.empty()) {
    // The host-redirection driver: "host:" is a folder of a mounted partition.
    std::string target = fake;
    // Adds a separator unless the root already ends in one or in a device colon. With root
    // "pfs0:/data" and rel "x.txt" the target is "pfs0:/data/x.txt"; "pfs0:" goes to
    // mountPointNumber and "/data/x.txt" is resolved on that mount.
    if (!target.empty() && target.back() != '/' && target.back() != ':') target += '/';
    target += std::string(rel);
    size_t c = target.find(':');
    int point = c == std::string::npos ? -1 : mountPointNumber(target.substr(0, c + 1));
    if (point < 0) return kFioErrNoDevice;
    return resolveMountPoint(node, point, std::string_view(target).substr(c + 1));
  }
  if (!iopDeviceReady(IopDevice::Host)) return kFioErrNoDevice;
  return resolvePcFolder(node, "host", rel, false);
}

int resolveDisc(Node& node, std::string_view rel) {
  // The disc is read-only whatever the outcome, including when the node goes on to resolve.
  node.readOnly = true;
  if (configuredDiscType() == 0) return kFioErrNoDevice;
  const bool image = discIsImage();
  std::vector<std::string> names;
  const std::string folder = deviceFolder("cdrom0");
  struct stat st;
  // Without an image, the drive's folder must exist and be a folder; otherwise the drive has no
  // device.
  int r = !image && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ? kFioErrNoDevice
                                                                           : splitPath(rel, names);
  if (r < 0) return r;
  // "FILE.EXT;1": the version suffix of the disc's file system.
  if (!names.empty()) {
    std::string& last = names.back();
    size_t semi = last.rfind(';');
    // "SYSTEM.CNF;1" becomes "SYSTEM.CNF". A ';' that is last, or is followed by any non-digit, is
    // left in place.
    if (semi != std::string::npos && semi + 1 < last.size() &&
        std::all_of(last.begin() + (long)semi + 1, last.end(), ::isdigit))
      last.resize(semi);
    // A component that was only ";1" is empty now and is dropped.
    if (last.empty()) names.pop_back();
  }
  if (image) return resolveDiscImage(node, names);
  // Resolving the empty path fills node.root with the drive folder. The names are then matched
  // under it without regard to case, and the result goes into pcPath.
  r = resolvePcFolder(node, "cdrom0", "", true);
  if (r < 0) return r;
  return joinInsideCaseless(node.root, names, node.pcPath);
}

int resolveCdfs(Node& node, std::string_view rel) {
  if (!iopDeviceReady(IopDevice::Cdfs)) return kFioErrNoDevice;
  return resolveDisc(node, rel);
}

int resolveUsbKeyboard(Node& node, std::string_view rel) {
  if (!iopDeviceReady(IopDevice::UsbKbd)) return kFioErrNoDevice;
  return resolveKeyboard(node, rel);
}

struct Device {
  std::string name;
  bool extended;
  DeviceResolver resolve;
};

// Built on the first call. registerDevice edits this same vector, so entries added later are seen
// by resolveNode.
std::vector<Device>& devices() {
  static std::vector<Device> table = {
      {"mc0:", false, resolveCard},         {"mc1:", false, resolveCard},
      {"mass:", false, resolveMass},        {"mass0:", false, resolveMass},
      {"host:", false, resolveHost},        {"host0:", false, resolveHost},
      {"cdrom0:", false, resolveDisc},      {"cdrom:", false, resolveDisc},
      {"cdfs:", false, resolveCdfs},        {"rom0:", false, resolveRom},
      {"usbkbd:", false, resolveUsbKeyboard},
      {"pfs0:", true, resolvePfs},          {"pfs1:", true, resolvePfs},
      {"pfs2:", true, resolvePfs},          {"pfs3:", true, resolvePfs},
      {"hdd0:", true, resolvePartitionList}, {"hdd:", true, resolvePartitionList},
  };
  return table;
}

}  // namespace

// Any entry with the same name on the same service is erased before the new one is appended, so a
// name never has two resolvers on one service.
void registerDevice(const std::string& device, bool extended, DeviceResolver resolve) {
  std::vector<Device>& table = devices();
  table.erase(std::remove_if(table.begin(), table.end(),
                             [&](const Device& d) { return d.name == device && d.extended == extended; }),
              table.end());
  table.push_back(Device{device, extended, resolve});
}

int resolveNode(const std::string& path, bool extended, Node& node) {
  node = Node{};
  // The length check comes before anything else, so an over-long path fails even on an unknown
  // device.
  if (path.size() > kMaxConsolePath) return kFioErrNameTooLong;
  size_t colon = path.find(':');
  if (colon == std::string::npos) return kFioErrNoDevice;
  // The device part keeps its colon ("mc0:"), which is the form the table is keyed by.
  node.device = path.substr(0, colon + 1);
  std::string_view rel = std::string_view(path).substr(colon + 1);
  // Only entries of the requested service are matched, so "hdd0:" is no device to the basic
  // service.
  for (const Device& d : devices())
    if (d.extended == extended && d.name == node.device) return d.resolve(node, rel);
  return kFioErrNoDevice;
}

}  // namespace storage
