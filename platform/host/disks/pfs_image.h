// The PFS file system inside a partition of a hard-disk image: reading and
// changing files and folders the way the console's driver lays them out.
// Nothing read from the image is trusted: a run past its sub-partition, a
// descriptor chain that loops or a folder record that lies gives kFioErrIo
// for that file or folder, never a read or a write outside the partition.
// A bitmap that calls zones free that a file or folder holds is not
// believed: before the first change the tree is walked once, and what it
// holds is never handed out (and is marked taken again).
//
// Changes to the file system's own blocks (bitmaps, inodes, folder blocks)
// go in one step through the journal the console's driver keeps: copies
// first, then the journal header naming them, then the blocks in place, then
// the header emptied. File data goes to its newly taken zones before the
// step that points at them. A killed writer leaves the old state or the new
// one, which the next mount (ours or the console's) completes.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/card_types.h"
#include "platform/host/disks/apa_image.h"

namespace storage {

constexpr uint16_t kPfsModeFolder = 0x1000;
constexpr uint16_t kPfsModeFile = 0x2000;
constexpr uint16_t kPfsModeLink = 0x4000;
constexpr size_t kPfsMaxName = 255;

// Where an inode lives: its zone in a sub-partition.
struct PfsRef {
  uint32_t zone = 0;
  uint16_t sub = 0;
  bool operator==(const PfsRef&) const = default;
};

struct PfsRun {
  uint32_t zone = 0;
  uint16_t sub = 0;
  uint16_t count = 0;
};

using PfsBlock = std::array<uint8_t, 1024>;

// A mounted file system: the partition's pieces and the superblock's facts,
// with the blocks of the change being made.
struct PfsVolume {
  HddImage* img = nullptr;
  std::vector<PfsSpan> spans;  // the main partition, then its subs
  uint32_t zoneSize = 0;
  uint32_t zoneSectors = 0;
  uint32_t numSubs = 0;
  PfsRun log;
  PfsRef root;
  // Changed blocks of the step in progress, by (sub, sector).
  std::map<std::pair<uint16_t, uint32_t>, PfsBlock> pending;
  // Whether the step takes zones, and whether it frees any.
  bool takes = false;
  bool frees = false;
  // Zones taken in this step: blocks inside them are new, nothing points at
  // them until the step's other blocks are written.
  std::vector<PfsRun> taken;
  // A step that adds one entry to a folder names the folder's inode: the
  // block that makes the entry count, written last.
  bool adds = false;
  std::pair<uint16_t, uint32_t> addsTo;
  // Zones the tree holds, learnt by one walk before the first change: a
  // bitmap that calls one of them free is not believed, and a zone two
  // inodes hold stays taken when one of them lets it go. One bit per zone,
  // by sub-partition; empty until learnt.
  struct Held {
    std::vector<uint64_t> bits, shared;
  };
  std::vector<Held> held;
  // Inodes the walk met under a second name: a change through one name
  // would reach the other's files, so every change to them, or inside
  // them when they are folders, is refused.
  std::set<std::pair<uint16_t, uint32_t>> aliased;
  bool heldWhole = false;     // the walk read every inode and folder it met
  uint64_t heldButFree = 0;   // zones held that the bitmaps call free
  // Forgets the step in progress; zones it took are free again.
  void dropStep();
  // Blocks as last read or written, so that a walk does not read them again.
  std::map<std::pair<uint16_t, uint32_t>, PfsBlock> clean;
  // Zones taken in this step (the bitmap in pending already says so).
  uint64_t zonesOf(uint16_t sub) const;
};

// A decoded inode with its whole run list (data[0] included, the descriptor
// blocks' own entries left out) and its extra descriptor blocks.
struct PfsInode {
  PfsRef self;
  PfsBlock raw{};
  uint16_t mode = 0;
  uint16_t attr = 0;
  uint64_t size = 0;
  std::vector<PfsRun> runs;   // file or folder zones in order (without the inode zone)
  std::vector<PfsRef> segis;  // extra descriptor blocks in chain order
  bool folder() const { return (mode & 0xF000) == kPfsModeFolder; }
  CardDateTime created() const;
  CardDateTime modified() const;
};

struct PfsDirEntry {
  std::string name;
  PfsRef ref;
  uint16_t type = 0;  // kPfsMode... nibble from the record
  uint64_t at = 0;    // the folder's byte where the record's sector starts
};

// Reads the superblock (and checks its copy) and finishes a journalled step
// a killed writer left, when the image is writable. kFioErrIo when the
// partition holds no file system the console would mount.
int pfsMount(HddImage& img, const std::vector<PfsSpan>& spans, PfsVolume& vol);

int pfsReadInode(PfsVolume& vol, PfsRef ref, PfsInode& out);
// A folder's entries in the order of its blocks, "." and ".." included.
int pfsReadDir(PfsVolume& vol, const PfsInode& dir, std::vector<PfsDirEntry>& out);
// The entry of `name` in a folder; kFioErrNotFound when there is none.
int pfsFindEntry(PfsVolume& vol, const PfsInode& dir, const std::string& name, PfsDirEntry& out);
// Bytes of a file from offset; 0 at or past its end.
int pfsReadFile(PfsVolume& vol, const PfsInode& file, uint64_t offset, void* out, uint32_t size);

// A path below the root: the entry (when it exists) and the folder holding it.
struct PfsLookup {
  bool exists = false;
  bool isRoot = false;
  PfsRef ref;
  PfsRef parent;
  std::string name;  // the last name as written
  uint16_t mode = 0; // from the inode, when it exists
};
int pfsResolve(PfsVolume& vol, const std::vector<std::string>& names, PfsLookup& out);

// Changes. Each is one journalled step; kFioErr... on failure with the file
// system as it was. `now` is the console's clock in Unix seconds.
int pfsCreate(PfsVolume& vol, PfsRef parent, const std::string& name, bool folder, int64_t now, PfsRef& made);
int pfsWriteFile(PfsVolume& vol, PfsRef file, uint64_t offset, const void* data, uint32_t size);
int pfsTruncate(PfsVolume& vol, PfsRef file);
// Removes a file (folder false), or a folder holding only "." and "..".
int pfsRemove(PfsVolume& vol, PfsRef parent, const std::string& name, bool folder, int64_t now);
// Moves an entry to a name (in the same or another folder) that is free.
int pfsRename(PfsVolume& vol, PfsRef fromParent, const std::string& fromName, PfsRef toParent,
              const std::string& toName, int64_t now);
// Times (any left null stays) and the closed mark after writing.
int pfsStamp(PfsVolume& vol, PfsRef ref, const CardDateTime* created, const CardDateTime* modified,
             bool closed);
// Zones free over every sub-partition.
int pfsCountFree(PfsVolume& vol, uint64_t& freeZones);

}  // namespace storage
