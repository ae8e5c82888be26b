// The disc services: the console's CD/DVD command service (initialisation,
// disc type, motor stop, ready wait) and the remote service of the disc
// file-system driver (cache flush, folder reading). Disc files are read
// through the basic file service with "cdrom0:\FILE;1" or "cdfs:/FILE".
#pragma once
#include <cstdint>

// Disc types.
constexpr int kCdTypeNone = 0;
constexpr int kCdTypePs1Cd = 0x10;
constexpr int kCdTypePs2Cd = 0x12;
constexpr int kCdTypePs2Dvd = 0x14;

// Initialises the command service (disc group of the driver loader); 0 or more.
int cdInit();
// The type of the disc in the drive (kCdTypeNone when empty). Called every
// frame by the launcher's disc watch.
int cdGetDiscType();
// Stops the motor: the disc watch, the browser and the viewer when they leave
// the disc alone.
int cdStop();
// Blocks until the drive is ready; 0 when a disc is readable, negative when
// not. Called before every disc path is used.
int cdWaitReady();
// Drops the disc file-system driver's cached folders; negative when its
// driver is not loaded.
int cdFlushCache();

// A record of the disc file-system driver's folder read.
constexpr uint8_t kCdPropertyFolder = 0x02;
struct CdFolderRecord {
  uint32_t sector;
  uint32_t size;
  uint8_t property;  // kCdPropertyFolder for a folder
  char name[256];
};

// Reads the folder `path` ("/", "/DIR/SUB") of the disc: at most maxCount
// records, folders and files, "." and ".." included; answers the count or a
// negative error. Called by the browser's disc listing.
int cdReadFolder(const char* path, CdFolderRecord* records, int maxCount);
