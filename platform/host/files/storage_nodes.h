// Console paths resolved to device entries, the open files and the
// descriptor tables of the file services, the operations both services
// share, and the kinds of device with their resolvers (device_kind.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/cards/cards.h"
#include "platform/host/disks/disks.h"
#include "platform/host/files/storage_paths.h"

namespace storage {

// ---- resolved console paths and descriptors (storage_nodes.cpp) ----

struct DeviceKind;  // device_kind.h

struct Node {
  const DeviceKind* kind = nullptr;  // none: the path named no device
  std::string device;    // "mc0:", "pfs1:" ...
  std::string root;      // the device's PC folder
  std::string pcPath;    // the entry's PC path
  bool readOnly = false;
  int port = 0;          // card port, pfs mount point
  std::string partition; // the mount point's partition, or the one named after "hdd0:"
  CardLookup card;       // folder card
  ImageLookup image;     // card image
  DiscItem disc;         // disc image
  PfsLookup pfs;         // PFS in an image partition
  // Pfs on the image, a folder being listed: the byte of its records the
  // next batch starts at, kPfsListed once the last batch is out.
  uint64_t pfsNext = 0;
};

// Resolves a console path for the basic (extended = false) or the extended
// service, with device gating and the path checks. 0 or an error.
int resolveNode(const std::string& path, bool extended, Node& node);

struct OpenFile {
  bool used = false;
  bool folder = false;
  Node node;
  int pcFd = -1;
  int64_t pos = 0;  // image cards: the file position
  int flags = 0;
  bool wrote = false;
  int64_t spaceBudget = -2;  // bytes this file may still grow by; -2 not yet known, -1 no limit
  int64_t readErrorAt = -1;  // test hook: reads fail from this byte on
  int64_t lostWriteAt = -1;  // test hook: writes past this byte are lost
  std::vector<DirItem> items;
  size_t next = 0;
};

// A service's descriptor table (descriptors 1..kMaxOpen).
constexpr int kMaxOpen = 512;
struct FileTable {
  std::vector<OpenFile> slots;
  int add(OpenFile&& f);
  OpenFile* get(int fd);
  void release(int fd);
  void closeAll();
  bool anyOpenOn(const std::function<bool(const OpenFile&)>& match) const;
};
FileTable& basicFiles();
FileTable& extendedFiles();

// Operations on resolved nodes, shared by both services.
int openNode(Node& node, int flags, OpenFile& out);
int readOpen(OpenFile& f, void* buffer, int size);
int writeOpen(OpenFile& f, const void* buffer, int size);
int64_t seekOpen(OpenFile& f, int64_t offset, int whence);
int closeOpen(OpenFile& f);
int removeNode(Node& node);
int makeFolderNode(Node& node);
int removeFolderNode(Node& node);
int renameNodes(Node& from, Node& to);
int listNode(Node& node, std::vector<DirItem>& items);
// The next batch of a folder listed in batches: 0 once there are no more.
int listMoreOpen(OpenFile& f);
int devctlOpen(OpenFile& f, int request, const void* data, int size);

// ---- the kinds of device and their resolvers (device_kind.h) ----

extern const DeviceKind kPcFolderKind;         // files/pc_folder_kind.cpp
extern const DeviceKind kFolderCardKind;       // cards/folder_card_kind.cpp
extern const DeviceKind kCardImageKind;        // cards/card_image_nodes.cpp
extern const DeviceKind kPartitionFolderKind;  // disks/partition_folder_kind.cpp
extern const DeviceKind kPfsImageKind;         // disks/pfs_image_nodes.cpp
extern const DeviceKind kDiscImageKind;        // disks/disc_image_kind.cpp
extern const DeviceKind kPartitionListKind;    // disks/partition_list_kind.cpp
extern const DeviceKind kKeyboardKind;         // input/keyboard_kind.cpp
int resolvePcFolder(Node& node, const std::string& folderName, std::string_view rel, bool readOnly);
int resolveFolderCard(Node& node, std::string_view rel);
int resolvePartitionFolder(Node& node, std::string_view rel);
int resolveDiscImage(Node& node, const std::vector<std::string>& names);
int resolvePartitionList(Node& node, std::string_view rel);
int resolveKeyboard(Node& node, std::string_view rel);

}  // namespace storage
