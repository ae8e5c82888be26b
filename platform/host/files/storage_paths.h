// The files family's part of the storage services: where the devices live
// on the PC, the console's clock as they stamp it, warnings, the safe
// mapping of console paths onto PC folders and the console folder's own
// files, and the listing record every service gives.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/card_types.h"
#include "platform/fileio.h"
#include "platform/host/files/mutation_point.h"

namespace storage {

// ---- console folder (device_folders.cpp), clock (storage_clock.cpp), warnings (warnings.cpp) ----

// The PC folder of a device: inside the console folder ("mc0", "hdd0"...),
// or the folder console.cfg names for a card slot or the drive.
std::string deviceFolder(const std::string& name);
// What console.cfg names for "mc0", "mc1" or "cdrom0" as a PC path
// (relative to the console folder), or "" when it keeps the default.
std::string configuredMedia(const std::string& name);
// A PC errno as a service error.
int errnoResult(int pcErrno);
// The console's wall clock in Unix seconds, and as the card shows it (Japan
// time).
int64_t nowUnix();
CardDateTime japanTime(int64_t unixSeconds);
// The folder card's time conversion: the card's fields read as UTC.
CardDateTime cardTimeFromStored(int64_t stored);
int64_t storedFromCardTime(const CardDateTime& t);
bool validCardTime(const CardDateTime& t);
// mutationPoint(): the kill and fault hooks (mutation_point.h).

// One warning line on stderr per distinct key until the next reset.
void warnOnce(const std::string& key, const std::string& message);
void resetWarnings();

// ---- safe paths (storage_paths.cpp) ----

constexpr size_t kMaxConsolePath = 1024;
constexpr size_t kMaxNameBytes = 255;

// Splits the device-relative part of a console path into names. "/" and "\"
// both separate; empty and "." names are dropped; ".." and over-long names
// or paths are refused with an error result.
int splitPath(std::string_view rel, std::vector<std::string>& names);
// True when pcPath (existing or not) stays inside root once every link in
// its existing part is followed.
bool insideFolder(const std::string& root, const std::string& pcPath);
// root + "/" + names, after the containment check (kFioErrAccess when it
// would leave root).
int joinInside(const std::string& root, const std::vector<std::string>& names, std::string& pcPath);
// root + "/" + names without the check: for nodes whose every operation
// goes through openBeneath / openParentBeneath, which refuse to leave root
// at the moment of the change (a check made beforehand could not).
int joinNames(const std::string& root, const std::vector<std::string>& names, std::string& pcPath);
// Like joinInside, but each name matches a PC name ignoring letter case when
// no exact one exists (the disc). A missing name is kept as written.
int joinInsideCaseless(const std::string& root, const std::vector<std::string>& names,
                       std::string& pcPath);

// ---- listing records shared by the services ----

struct DirItem {
  std::string name;  // as the device shows it
  bool folder = false;
  uint64_t size = 0;
  CardDateTime created{};
  CardDateTime modified{};
  uint16_t cardMode = 0;  // card attribute word (cards), else 0x8427/0x8497
  uint32_t attrWord = 0;  // card entry's 32-bit attribute field
  // Records of the partition folder "hdd0:".
  uint32_t partType = 0;
  bool subPartition = false;
  uint32_t subCount = 0;
};

// Reads a PC folder as device records (no "." / ".."), skipping links that
// leave root and entries that are neither files nor folders.
int listPcFolder(int rootFd, const std::string& rel, std::vector<DirItem>& out);
// A PC file's times as card time stamps (Japan time).
void pcTimes(const std::string& pcPath, CardDateTime& created, CardDateTime& modified);
// The virtual console's own files (card index and meta files, superblock,
// partition table, game headers, disc start file...) come with the console
// folder and are not trusted: they are opened without following a link in
// their folder or name, without blocking, only as regular files and only up
// to the size their format can hold. readOwnFile answers 0, kFioErrNotFound,
// kFioErrAccess (a link, a special file or a folder that is a link) or
// kFioErrNoSpace (larger than maxBytes).
int readOwnFile(const std::string& path, size_t maxBytes, std::string& out);
// The same in two steps: a descriptor (or an error) with the file's status,
// then its contents.
int openOwnFile(const std::string& path, struct stat& st);
int readOpenOwnFile(int fd, const struct stat& st, size_t maxBytes, std::string& out);
// Writes beside the file (an exclusive ".tmp", never through a link) and
// swaps it in when complete.
int replaceOwnFile(const std::string& path, std::string_view data);
// The folder holding path, opened (O_PATH) the same way; leaf gets the last
// name. For changes the card and disk make to their own entries.
int openOwnParent(const std::string& path, std::string& leaf);
// Removes a file in a folder that is not a link (the link itself, never what
// it points at).
int removeOwnFile(const std::string& path);
// Makes sure path is a real folder (made when missing); false when it is a
// link or anything else.
bool ensureOwnFolder(const std::string& path);
// Opens rel (relative to a device's folder, opened as rootFd) so that no link
// or rename can take it outside that folder. A descriptor or an error. Links
// inside the device are followed for reading; a change (`followLinks` false)
// never goes through a link, so a link cannot turn it against the files it
// points at.
int openBeneath(int rootFd, const std::string& rel, int flags, mode_t mode, bool followLinks = true);
// The folder that holds rel, opened the same way (O_PATH) and through no
// link, for a change to its entry; leaf gets the last name.
int openParentBeneath(int rootFd, const std::string& rel, std::string& leaf);
// pcPath relative to root ("" for root itself).
std::string relativeTo(const std::string& root, const std::string& pcPath);
// Deletes a PC folder tree without following links.
void removePcTree(const std::string& path);
// Stamps the console's clock as the modification time of a PC entry.
void stampPcTime(const std::string& pcPath);

}  // namespace storage
