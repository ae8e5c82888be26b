// The extended file service (the "IOX/File_Manager_Rpc" module with the
// hard-disk drivers): the hard disk's partition folder "hdd0:" and the files
// of partitions mounted on "pfs0:" to "pfs3:". It answers kFioErrNoDevice
// until the extended service and the hard-disk drivers are loaded ("pfs"
// paths also need the partition file-system driver). Error codes are those
// of platform/fileio.h.
#pragma once
#include <cstdint>

#include "platform/card_types.h"
#include "platform/fileio.h"

// File-creation permission passed with every open, and the folder mode.
constexpr int kXioPermission = 0x1FF;

// Folder records: mode kXioModeFolder / kXioModeFile inside a partition.
constexpr uint32_t kXioModeFolder = 0x1000;
constexpr uint32_t kXioModeFile = 0x2000;

struct XioStat {
  uint32_t mode;
  uint32_t attr;
  uint32_t size;
  CardDateTime created;
  CardDateTime accessed;
  CardDateTime modified;
  uint32_t sizeHigh;
  uint32_t privateData[6];
};

// Records of the folder "hdd0:" describe partitions:
//   stat.mode            the type word (kHddType...)
//   stat.attr            1 for a sub-partition, 0 for a main partition
//   stat.privateData[0]  the number of sub-partitions (main records)
//   stat.size/sizeHigh   the 64-bit size in bytes
struct XioDirent {
  XioStat stat;
  char name[256];
};

constexpr uint32_t kHddTypeDisk = 0x0001;        // the disk's own record ("__mbr")
constexpr uint32_t kHddTypeFileSystem = 0x0100;  // a mountable file system
constexpr uint32_t kHddTypeGame = 0x1337;        // an HDLoader game

// Mount flags.
constexpr int kXioMountReadWrite = 0;
constexpr int kXioMountReadOnly = 1;

// Device-control requests on a mounted file system ("pfs0:"): answered as
// the result.
constexpr int kXioDevctlZoneSize = 0x5001;
constexpr int kXioDevctlFreeZones = 0x5002;

// Files and folders inside mounted partitions ("pfs0:/dir/file"); "hdd0:NAME"
// opens a partition itself (read-only is enough to test that it exists).
// Called by the storage layer (devOpen...), the browser's HDD listing,
// delete, rename, new folder and size, the launcher's loader program and the
// hard-disk manager.
int xioOpen(const char* path, int flags, int permission = kXioPermission);
int xioClose(int fd);
int xioRead(int fd, void* buffer, int size);
int xioWrite(int fd, const void* buffer, int size);
int64_t xioLseek(int fd, int64_t offset, int whence);
// "hdd0:NAME" removes and renames partitions (hard-disk manager); "pfsN:"
// paths remove and rename entries inside a partition.
int xioRemove(const char* path);
int xioRename(const char* oldPath, const char* newPath);
int xioMkdir(const char* path, int mode = kXioPermission);
int xioRmdir(const char* path);
int xioDopen(const char* path);
int xioDread(int fd, XioDirent* record);  // 1 per record, 0 at the end
int xioDclose(int fd);

// Mounts "hdd0:NAME" on "pfs0:" .. "pfs3:" (storage layer's mount slots,
// launcher hand-off, settings reader); unmounts a mount point.
int xioMount(const char* mountPoint, const char* partition, int flags);
int xioUmount(const char* mountPoint);

// kXioDevctlZoneSize / kXioDevctlFreeZones on a mount point (browser's free
// space, hard-disk manager).
int xioDevctl(const char* device, int request, const void* data = nullptr, int dataSize = 0,
              void* answer = nullptr, int answerSize = 0);

// The disk's total number of 512-byte sectors ("hdd0:"), or an error; and the
// size in sectors of sub-partition `index` (0 is the main partition) of a
// partition opened as "hdd0:NAME". Called by the hard-disk manager's scan.
int64_t xioHddTotalSectors(const char* device);
int64_t xioSubPartitionSectors(int fd, int index);
