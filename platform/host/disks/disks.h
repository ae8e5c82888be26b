// The disks family's part of the storage services: the folder disk and its
// partitions, the disk as an image with the PFS inside its partitions, the
// HDLoader game records, and the disc.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/disks/disc_image.h"
#include "platform/host/disks/hdl_game_header.h"
#include "platform/host/disks/pfs_image.h"
#include "platform/host/files/storage_paths.h"

namespace storage {

struct Node;
struct OpenFile;

// ---- files inside the image's partitions (pfs_image_nodes.cpp) ----

int pfsImageResolveNode(Node& node, std::string_view rel);
// A folder's entries a batch at a time (its first with "." and ".."), from
// node.pfsNext on, which moves past them: a folder of any size is listed
// in bounded memory.
constexpr uint64_t kPfsListed = UINT64_MAX;
int pfsImageListNode(Node& node, std::vector<DirItem>& items);
// The next batch of an open folder's entries into its items: 0 once there
// are no more.
int pfsImageListMore(OpenFile& f);
int pfsImageOpenNode(Node& node, int flags, OpenFile& out);
int pfsImageReadOpen(OpenFile& f, void* buffer, int size);
int pfsImageWriteOpen(OpenFile& f, const void* buffer, int size);
int64_t pfsImageSeekOpen(OpenFile& f, int64_t offset, int whence);
int pfsImageCloseOpen(OpenFile& f);
int pfsImageRemoveNode(Node& node, bool folder);
int pfsImageMakeFolderNode(Node& node);
int pfsImageRenameNode(Node& from, Node& to);

// ---- the virtual hard disk (hdd_disk.cpp) ----

struct Partition {
  std::string name;
  uint32_t type = 0x0100;
  uint32_t sizeMb = 0;
  std::vector<uint32_t> subsMb;
  // A partition whose record cannot be read whole: listed, but it cannot be
  // opened, mounted, renamed or removed. The folder disk keeps its line as is.
  bool damaged = false;
  std::string rawLine;
  uint64_t totalMb() const;
};
struct Disk {
  bool present = false;
  bool formatted = false;
  bool image = false;  // a raw image file, not the folder disk
  uint64_t sizeMb = 0;
  uint64_t sectors = 0;
  std::vector<Partition> parts;
  // Folder disk lines that name no partition at all, written back unchanged.
  std::vector<std::string> keptLines;
  int find(const std::string& name) const;
  uint64_t usedMb() const;
};
constexpr size_t kMaxPartitionName = 32;
constexpr int kMaxPartitions = 500;
constexpr int kMaxSubPartitions = 64;
constexpr uint32_t kPfsZoneSize = 8192;

// Reads the disk, whichever kind it is (drivers loaded or not: callers gate).
Disk loadDisk();
Disk loadFolderDisk();
int saveDisk(const Disk& disk);
std::string diskFolder();
bool validPartitionName(std::string_view name);
std::string partitionFolder(const std::string& name);

// pfs mount points 0..3.
constexpr int kMountPoints = 4;
struct Mount {
  bool used = false;
  std::string partition;  // without "hdd0:"
  bool readOnly = false;
};
Mount& mountAt(int point);
int mountPointNumber(std::string_view device);  // "pfs0:" -> 0, else -1
void resetMounts();
// Space used inside a partition folder, in bytes (files rounded to zones).
uint64_t partitionUsedBytes(const std::string& name);
uint64_t partitionCapacityBytes(const Partition& p);

// ---- the disk as a raw image (hdd_image_host.cpp) ----

// console.cfg's "hdd0" names a file (existing or not), not a folder.
bool hddIsImage();
std::string hddImagePath();
// The image's table as a Disk (present when the file is there).
Disk imageDisk();
int imageFormatDisk();
int imageMakePartition(const std::string& name, uint32_t sizeMb);
int imageExpandPartition(const std::string& name, uint32_t extraMb);
int imageRemovePartition(const std::string& name);
int imageRenamePartition(const std::string& from, const std::string& to);
// Zone size and free zones of the PFS inside a partition; kFioErrIo when it
// holds none that mounts.
int imageFreeZones(const std::string& name, uint32_t& zoneSize, uint64_t& freeZones);
// The PFS inside a partition of the image, kept mounted between requests
// while the image file stays as it was: another tool writing it makes the
// next request read the table and mount afresh. Null, with the error in
// `error`, when the partition holds no file system that mounts.
PfsVolume* imagePfs(const std::string& partition, int& error);
// After a change made through imagePfs: the image as it is now is the one
// the mounted file systems know.
void imagePfsChanged();
void forgetImagePfs();
// The game-information module's calls on an image.
int imageGameInfo(const std::string& partition, std::string& title, std::string& startup, uint32_t& dvd);
int imageRenameGame(const std::string& oldTitle, const std::string& newTitle);
// The game in `partition` takes the new title (titles need not be unique).
int imageRetitleGame(const std::string& partition, const std::string& newTitle);

// HDLoader game records, and the game-information module's calls on the
// folder disk (hdl_server.cpp).
int folderGameInfo(const std::string& partition, std::string& title, std::string& startup, uint32_t& dvd);
int folderRenameGame(const std::string& oldTitle, const std::string& newTitle);
int folderRetitleGame(const std::string& partition, const std::string& newTitle);
std::string hdlHeaderPath(const std::string& partition);
int writeHdlHeader(const std::string& partition, const std::string& game, const std::string& startup,
                   int discType);
void registerHdlServer();

// ---- the disc (cdvd.cpp) ----

// The disc type that console.cfg puts in the drive (0 when there is none).
int configuredDiscType();

}  // namespace storage
