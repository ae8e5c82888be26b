// One kind of device as the file services see it: what it does with a
// resolved entry and an open file. Each kind fills one of these in its own
// file of its family folder (files/, cards/, disks/, input/); the device
// table (device_table.cpp) maps each device name to the resolver that picks
// the kind. The services call through it and never ask which kind it is.
//
// An operation a kind leaves out answers as such a device does: no open is
// no device, no read, write or seek a bad descriptor, no listing not a
// folder, no change an invalid request. Results are kFioErr... codes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

struct Node;
struct OpenFile;
struct DirItem;

struct DeviceKind {
  const char* name;
  // What the services ask of a kind instead of which one it is.
  bool cardAttributes = false;   // listings carry the card's attribute words
  bool onHardDisk = false;       // a partition's files, or the partition list
  bool onMountPoint = false;     // the files of a pfs mount point
  bool listsPartitions = false;  // the records of "hdd0:" itself
  bool exclusiveCreate = false;  // honours kFioExclusive with kFioCreate
  bool pcFiles = false;          // each entry is the PC file at node.pcPath
  bool ownChanges = false;       // its changes pass their own kill points

  int (*open)(Node& node, int flags, OpenFile& out) = nullptr;
  int (*read)(OpenFile& f, void* buffer, int size) = nullptr;
  int (*write)(OpenFile& f, const void* buffer, int size) = nullptr;
  int64_t (*seek)(OpenFile& f, int64_t offset, int whence) = nullptr;
  int (*close)(OpenFile& f) = nullptr;
  // A folder's records ("." and ".." first); listMore the next batch of a
  // folder listed in batches (0 once there are no more).
  int (*list)(Node& node, std::vector<DirItem>& items) = nullptr;
  int (*listMore)(OpenFile& f) = nullptr;
  int (*remove)(Node& node) = nullptr;
  int (*makeFolder)(Node& node) = nullptr;
  int (*removeFolder)(Node& node) = nullptr;
  int (*rename)(Node& from, Node& to) = nullptr;
  int (*devctl)(OpenFile& f, int request, const void* data, int size) = nullptr;
};

// Resolves the device-relative part of a console path on one device: picks
// the kind and fills the node (node.device is set).
using DeviceResolver = int (*)(Node& node, std::string_view rel);
// Adds a device name ("name:") to the table: `extended` for the extended
// file service's devices, else the basic one's. A name already there is
// resolved by the new entry.
void registerDevice(const std::string& device, bool extended, DeviceResolver resolve);

}  // namespace storage
