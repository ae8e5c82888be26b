// The storage access layer: one path syntax for every device, translation to
// the device path that can be opened (drivers loaded and hard-disk partitions
// mounted on demand), the two partition mount slots, the partition list and
// the 256-entry handle table over the basic and extended file services.
#pragma once
#include <cstdint>

constexpr int kMaxPath = 1024;        // user and device paths, without the NUL
constexpr int kHandleCount = 256;
constexpr int kMaxPartitions = 500;
constexpr int kPartitionNameSize = 256;
constexpr int kResolveOther = 99;     // resolveDevicePath: not a hard-disk path

// Open flags of the file services.
constexpr int kOpenRead = 1;
constexpr int kOpenWrite = 2;
constexpr int kOpenReadWrite = 3;
constexpr int kOpenAppend = 0x100;
constexpr int kOpenCreate = 0x200;
constexpr int kOpenTruncate = 0x400;
constexpr int kOpenExclusive = 0x800;  // with kOpenCreate: kFioErrExists when something is there (the stick and the host)

struct FileEntry;  // browser/file_entry.h

void initHandleTable();

// devicePath must hold kMaxPath + 1 bytes. Answers the mount slot (0/1) for
// hard-disk paths, a negative value when the partition could not be mounted,
// kResolveOther for every other path.
int resolveDevicePath(const char* userPath, char* devicePath);
int splitHddPath(const char* path, const FileEntry* entry, char* mountName, char* pfsPath);
int mountPartitionSlot(const char* mountName);
void releaseMountSlot(int slot);
void releaseAllMountSlots();
const char* mountSlotName(int slot);  // "" when free
int latestMountSlot();
int listHddPartitions();
int hddPartitionCount();
const char* hddPartitionName(int index);
void forgetHddPartitions();  // count := 0, the next hard-disk path reads the list again

int devOpen(const char* devicePath, int flags);
int devRead(int handle, void* buffer, int size);
int devWrite(int handle, const void* buffer, int size);
int64_t devSeek(int handle, int64_t offset, int whence);
int devClose(int handle);
int devRemove(const char* devicePath);
