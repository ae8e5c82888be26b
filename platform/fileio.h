// The basic file service: files and folders on "mc0:", "mc1:", "mass:",
// "mass0:", "host:", "cdrom0:", "cdfs:", "rom0:", and the USB keyboard device
// "usbkbd:dev". A device whose driver module is not loaded answers
// kFioErrNoDevice. Results below 0 are errors (the negative codes below) and
// are passed on unchanged by the storage layer.
#pragma once
#include <cstdint>

#include "platform/card_types.h"

// Error results shared by the basic and the extended file service.
constexpr int kFioErrNotFound = -2;
constexpr int kFioErrIo = -5;
constexpr int kFioErrBadDescriptor = -9;
constexpr int kFioErrAccess = -13;
constexpr int kFioErrBusy = -16;
constexpr int kFioErrExists = -17;
constexpr int kFioErrNoDevice = -19;
constexpr int kFioErrNotFolder = -20;
constexpr int kFioErrIsFolder = -21;
constexpr int kFioErrInvalid = -22;
constexpr int kFioErrTooManyOpen = -24;
constexpr int kFioErrNoSpace = -28;
constexpr int kFioErrReadOnly = -30;
constexpr int kFioErrNotEmpty = -90;
constexpr int kFioErrNameTooLong = -91;

// Open flags.
constexpr int kFioRead = 1;
constexpr int kFioWrite = 2;
constexpr int kFioReadWrite = 3;
constexpr int kFioAppend = 0x100;
constexpr int kFioCreate = 0x200;
constexpr int kFioTruncate = 0x400;
// With kFioCreate: kFioErrExists when anything is there already. Folder
// devices only (the stick, the host); other devices refuse it.
constexpr int kFioExclusive = 0x800;

// Seek origins.
constexpr int kFioSeekSet = 0;
constexpr int kFioSeekCur = 1;
constexpr int kFioSeekEnd = 2;

// Folder records of the basic service. mode & kFioModeKindMask tells the kind.
constexpr uint32_t kFioModeKindMask = 0x38;
constexpr uint32_t kFioModeFolder = 0x20;
constexpr uint32_t kFioModeFile = 0x10;

struct FioStat {
  uint32_t mode;
  uint32_t attr;  // the card's attribute word on memory cards, else 0
  uint32_t size;
  CardDateTime created;
  CardDateTime accessed;
  CardDateTime modified;
  uint32_t sizeHigh;
};

struct FioDirent {
  FioStat stat;
  char name[256];
};

// The host's rename request (control call on an open "host:" file or folder
// with the new host path, NUL-terminated, as data), used by the browser's
// rename on the network host.
constexpr int kFioHostRename = (int)0xFEEDC0DE;

// Files. Called by the storage layer (devOpen and friends), the launcher's
// disc start (SYSTEM.CNF), the settings and network settings readers, the
// kanji font loader, the USB keyboard start and the browser's host probes.
// fioOpen answers a descriptor (1 or more) or an error.
int fioOpen(const char* path, int flags);
int fioClose(int fd);
int fioRead(int fd, void* buffer, int size);
int fioWrite(int fd, const void* buffer, int size);
// The new position (64-bit), or an error.
int64_t fioLseek(int fd, int64_t offset, int whence);

// Entries. Called by the browser's delete, new folder and paste, and by the
// storage layer's devRemove. fioRmdir removes empty folders only.
int fioRemove(const char* path);
int fioMkdir(const char* path);
int fioRmdir(const char* path);

// Folder reading: fioDread answers 1 per record, 0 when none is left, or an
// error. Called by the browser's USB and host listings and its host probes.
int fioDopen(const char* path);
int fioDread(int fd, FioDirent* record);
int fioDclose(int fd);

// Control calls: kFioHostRename on a "host:" descriptor; requests 4 to 7 on
// "usbkbd:dev" carry the key-map blocks of the USB keyboard start.
int fioIoctl(int fd, int request, const void* data, int size);
