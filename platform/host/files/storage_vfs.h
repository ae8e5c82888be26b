// Internals shared by the virtual console's storage services (basic and
// extended file services, memory-card service, hard-disk library, disc
// services): safe mapping of console paths onto the console folder, the
// folder-card format, the virtual disk and the open-descriptor tables.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/card_types.h"
#include "platform/fileio.h"
#include "platform/host/files/mutation_point.h"
#include "platform/host/cards/card_image.h"
#include "platform/host/disks/disc_image.h"
#include "platform/host/disks/hdl_game_header.h"
#include "platform/host/disks/pfs_image.h"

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

// ---- folder cards (card_folder.cpp, card_index.cpp) ----

constexpr uint32_t kCardSuperblockSize = 8192;
constexpr uint32_t kCardClusterBytes = 1024;
constexpr uint32_t kCardDefaultAllocEnd = 8135;
constexpr uint16_t kCardDefaultFolderMode = 0x8427;
constexpr uint16_t kCardDefaultFileMode = 0x8497;
constexpr size_t kCardMaxName = 32;
// The emulator's folder card: 7999 clusters of 1 KiB for folders and data.
// Each folder's entries take ceil(entries / 2) of them ("." and ".."
// counted), each file ceil(size / 1024); the root holding nothing yet takes
// none, so an empty card has all 7999 free.
constexpr uint32_t kCardDataClusters = 7999;
// Two 512-byte entries per cluster: no card folder holds more than this.
constexpr size_t kCardMaxFolderEntries = 16000;
// Generous for that many records with long quoted keys and unknown fields.
constexpr size_t kCardMaxIndexBytes = 4u << 20;

// The emulator's per-folder index: times and order of each file, the
// folder's own under "$ROOT".
struct IndexRecord {
  bool hasOrder = false;
  // Fields this program does not use (name, YAML text), and a record that is
  // not a map, kept for the next write.
  std::vector<std::pair<std::string, std::string>> other;
  std::string rawValue;
  uint32_t order = 0;
  bool hasCreated = false;
  int64_t created = 0;
  bool hasModified = false;
  int64_t modified = 0;
};
struct FolderIndex {
  IndexRecord root;
  bool hasRoot = false;
  bool truncated = false;   // more records than a folder can hold: not written back
  bool unreadable = false;  // present but not a readable index
  std::vector<std::pair<std::string, IndexRecord>> files;  // in the index's order
  std::unordered_map<std::string, size_t> where;          // key -> position in files
  IndexRecord* find(const std::string& pcName);
  IndexRecord& at(const std::string& pcName);
  void erase(const std::string& pcName);
};
// Parses index text; false when it is not a valid index.
bool parseIndex(const std::string& text, FolderIndex& index);
// The two readers parseIndex tries: the emulator's one-line form only (false:
// declined, read it with the library), and the YAML library for any index.
bool readFlowIndex(const std::string& text, FolderIndex& index);
bool parseIndexWithLibrary(const std::string& text, FolderIndex& index);
std::string formatIndex(const FolderIndex& index);
// True when the first YAML document of the text holds an anchor or an alias:
// the emulator writes neither, and nested aliases make a walk exponential.
bool indexHasAnchorsOrAliases(const std::string& text);
// Reads "<folder>/_pcsx2_index" (missing: empty; corrupt: warning, empty).
FolderIndex readIndex(const std::string& pcFolder);
int writeIndex(const std::string& pcFolder, const FolderIndex& index);
void forgetIndexCache();


struct CardEntry {
  std::string cardName;
  std::string pcName;
  bool folder = false;
  uint32_t size = 0;  // bytes, or entries ("." and ".." included) of a folder
  CardDateTime created{};
  CardDateTime modified{};
  uint16_t mode = 0;
  uint32_t attrWord = 0;
  bool hasOrder = false;
  uint32_t order = 0;
  bool indexed = true;  // times, order and folder size taken from the index
};

// A card entry as the record a directory listing gives, under `name`.
DirItem dirItemOf(const CardEntry& e, const std::string& name);

// The PC name the emulator gives an entry of that card name.
std::string cardPcName(const std::string& cardName);

bool cardPresent(int port);
bool cardFormatted(int port);
std::string cardFolder(int port);
bool isCardRoot(const std::string& pcFolder);
int cardType(int port);
// Writes an empty formatted card (superblock and root index).
int cardFormat(const std::string& pcFolder, int64_t unixNow);

// Lists one card folder in the card's order.
int cardList(const std::string& pcFolder, std::vector<CardEntry>& out);
// The folder's own record (for "." and the folder's entry in its parent).
CardEntry cardFolderSelf(const std::string& pcFolder, const std::string& name);

struct CardLookup {
  std::string parentPc;  // PC folder that holds (or would hold) the entry
  std::string pcPath;    // the entry's PC path (a fresh PC name when missing)
  std::string cardName;  // the last name as the card stores it
  bool exists = false;
  bool isRoot = false;
  int port = -1;  // the slot the lookup was made on
  CardEntry entry;
};
// Finds the card entry at `names` (kFioErr... when a folder on the way is
// missing). A missing last name is not an error: lookup.exists is false.
int cardResolve(int port, const std::vector<std::string>& names, CardLookup& lookup);
// Adds what the folder's index says to a found entry (times, order, folder
// size); resolving leaves it out when not needed.
void cardComplete(CardLookup& at);

// A rename that swaps a replaced file's new content in (from "X.~KXN" to X,
// or the folder's long-name swap set) answers the card name of the old file
// it set aside, whose place the renamed file takes; "" for any other rename.
// swapOwner reads the swap set's name file (see swapOwnerName) on demand.
std::string replacedEntryName(const std::string& from, const std::string& to,
                              const std::function<std::string()>& swapOwner);
std::string swapOwnerName();

// Creating, changing and removing card entries (keep index and meta files
// in step). Results are kFioErr... codes.
int cardCreateFile(const CardLookup& at);
int cardMakeFolder(const CardLookup& at);
int cardRemove(const CardLookup& at);  // files, and folders once empty
int cardRename(const CardLookup& at, const std::string& newCardName);
// Stores times/mode of an existing entry (flags of the card service).
int cardSetInfo(const CardLookup& at, const CardFileInfo& info, unsigned flags);
// Marks a file as changed now (after writes); an error when its records
// could not be written.
int cardTouch(const CardLookup& at);
// Free space in 1024-byte clusters (or 8192-byte blocks for type 1 cards).
int64_t cardFreeUnits(int port);
// Bytes a file on the card may still grow by.
int64_t cardFreeBytes(int port);

// Forgets the card service's pending result and "seen" cards (mcserv.cpp).
void resetCardService();

// ---- image cards (card_image_host.cpp, card_image_nodes.cpp) ----

struct Node;
struct OpenFile;
// console.cfg's "mc0"/"mc1" name a file for this slot (existing or not).
bool cardIsImage(int port);
// The slot's image, read when it changed; null (with a warning) when the file
// is missing, unreadable or not 8 MB.
CardImage* cardImage(int port);
void forgetCardImages();
// Drops one slot's image: a change that failed half-way may be in memory only.
void forgetCardImage(int port);
CardDateTime imageNow();
CardEntry imageCardEntry(const ImageEntry& e, const std::string& name);
int imageResolveNode(Node& node, std::string_view rel);
// A folder's entries with "." and ".." first.
int imageCardListing(int port, const ImageLookup& at, std::vector<CardEntry>& out);
int imageListNode(Node& node, std::vector<DirItem>& items);
int imageOpenNode(Node& node, int flags, OpenFile& out);
int imageReadOpen(OpenFile& f, void* buffer, int size);
int imageWriteOpen(OpenFile& f, const void* buffer, int size);
int64_t imageSeekOpen(OpenFile& f, int64_t offset, int whence);
int imageCloseOpen(OpenFile& f);
int imageRemoveNode(Node& node, bool folder);
int imageRemoveAny(Node& node);
int imageMakeFolderNode(Node& node);
int imageSetInfo(Node& node, const CardFileInfo& info, unsigned flags);
int imageRenameNode(Node& from, Node& to);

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

// Reads the disk (drivers loaded or not: callers gate).
Disk loadDisk();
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
// The game-information module's two calls on an image.
int imageGameInfo(const std::string& partition, std::string& title, std::string& startup, uint32_t& dvd);
int imageRenameGame(const std::string& oldTitle, const std::string& newTitle);
// The game in `partition` takes the new title (titles need not be unique).
int imageRetitleGame(const std::string& partition, const std::string& newTitle);

// HDLoader game records.
std::string hdlHeaderPath(const std::string& partition);
int writeHdlHeader(const std::string& partition, const std::string& game, const std::string& startup,
                   int discType);
void registerHdlServer();

// ---- the disc (cdvd.cpp) ----

// The disc type that console.cfg puts in the drive (0 when there is none).
int configuredDiscType();

// ---- resolved console paths and descriptors (storage_nodes.cpp) ----

enum class NodeKind { None, Plain, Card, CardImage, DiscImage, HddRoot, Pfs, Keyboard };

struct Node {
  NodeKind kind = NodeKind::None;
  std::string device;    // "mc0:", "pfs1:" ...
  std::string root;      // the device's PC folder
  std::string pcPath;    // the entry's PC path
  bool readOnly = false;
  int port = 0;          // card port, pfs mount point
  std::string partition; // HddRoot: the partition named after "hdd0:"
  CardLookup card;       // Card
  ImageLookup image;     // CardImage
  DiscItem disc;         // DiscImage
  bool pfsImage = false; // Pfs: a partition of the disk image
  PfsLookup pfs;         // Pfs on the image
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

}  // namespace storage
