// What the PFS reader, allocator and writer share: bounded block access
// inside the partition, the on-disk field offsets and the codecs.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/fileio.h"
#include "platform/host/disks/pfs_image.h"
#include "platform/host/files/mutation_point.h"


namespace storage::pfs {

constexpr uint32_t kSuperMagic = 0x50465300;
constexpr uint32_t kLogMagic = 0x5046534C;
constexpr uint32_t kSegdMagic = 0x53454744;  // "SEGD": an inode
constexpr uint32_t kSegiMagic = 0x53454749;  // "SEGI": an extra descriptor block
constexpr uint32_t kSuperSector = 0x2000;
constexpr size_t kInodeSlots = 114;   // data[0..113] in an inode
constexpr size_t kSegiSlots = 123;    // data[0..122] in a descriptor block
constexpr uint16_t kAttrClosed = 0x0080;
constexpr uint16_t kAttrFolder = 0x00A0;
constexpr size_t kLogEntries = 127;

// Inode fields.
constexpr size_t kInodeBlock = 0x08, kNextSeg = 0x10, kLastSeg = 0x18, kData = 0x28, kMode = 0x3B8,
                 kAttr = 0x3BA, kUid = 0x3BC, kGid = 0x3BE, kAtime = 0x3C0, kCtime = 0x3C8, kMtime = 0x3D0,
                 kSize = 0x3D8, kNumBlocks = 0x3E0, kNumData = 0x3E4, kNumSegdesc = 0x3E8, kSubpart = 0x3EC;

inline PfsRun getRun(const uint8_t* p) { return PfsRun{loadLe32(p), loadLe16(p + 4), loadLe16(p + 6)}; }
inline void putRun(uint8_t* p, const PfsRun& r) {
  storeLe32(p, r.zone);
  storeLe16(p + 4, r.sub);
  storeLe16(p + 6, r.count);
}

// The number of zones of a sub-partition.
inline uint64_t zonesIn(const PfsVolume& v, uint16_t sub) { return v.spans[sub].length / v.zoneSectors; }
// A run that lies wholly inside its sub-partition of this file system.
inline bool runInside(const PfsVolume& v, const PfsRun& r) {
  return r.sub <= v.numSubs && r.count > 0 && (uint64_t)r.zone + r.count <= zonesIn(v, r.sub);
}

// Sectors relative to a sub-partition's start, refused past its end.
int readSectors(PfsVolume& v, uint16_t sub, uint32_t sector, uint32_t count, void* out);
// Refused below the file system's area too (the attribute area, a sub's
// APA header).
int writeSectors(PfsVolume& v, uint16_t sub, uint32_t sector, uint32_t count, const void* in);
// 1 KiB blocks at even sectors, as the step in progress has them.
int getBlock(PfsVolume& v, uint16_t sub, uint32_t sector, PfsBlock& out);
// The same in place, valid until the next block is read or put.
const PfsBlock* peekBlock(PfsVolume& v, uint16_t sub, uint32_t sector, int& error);
void putBlock(PfsVolume& v, uint16_t sub, uint32_t sector, const PfsBlock& b);
// Writes the step's blocks through the journal; the step is empty after.
int commit(PfsVolume& v);

// Walks the tree once per mount to learn the zones it holds (before a
// step's first change, so that it sees the file system as it is); held
// zones a bitmap calls free are marked taken in the step that follows.
int learnHeld(PfsVolume& v);
bool zoneHeld(const PfsVolume& v, uint16_t sub, uint32_t zone);
// An inode the walk met under more than one name (once learnt).
bool aliased(const PfsVolume& v, PfsRef ref);

// The bitmap (and the zones held, once learnt).
int zoneUsed(PfsVolume& v, uint16_t sub, uint32_t zone, bool& used);
int markZones(PfsVolume& v, const PfsRun& r, bool used);
// A free run of up to `want` zones in sub, searched from `from` onwards (and
// then from the start); never a zone the file system keeps for itself.
int findFree(PfsVolume& v, uint16_t sub, uint32_t from, uint32_t want, PfsRun& out);
// A zone whose first block is an inode or descriptor block of its own place
// (whatever the bitmap says of it).
bool holdsDescriptor(PfsVolume& v, uint16_t sub, uint32_t zone);
// How many of `count` zones from `zone` on hold no such block, in a row.
uint32_t zonesWithoutDescriptor(PfsVolume& v, uint16_t sub, uint32_t zone, uint32_t count);
// Zones below this are the file system's own in that sub.
uint32_t firstDataZone(const PfsVolume& v, uint16_t sub);

// Free zones of each sub-partition by its bitmap, as the step in progress
// has it.
int freeBySub(PfsVolume& v, std::vector<uint64_t>& freeZones);
// The sub-partition for a new folder, from its parent's cursor: the next one
// in turn, unless its free share is 11 points or more below the whole file
// system's; then the one with the largest free share (the first of equals).
uint16_t pickFolderSub(uint32_t cursor, const std::vector<uint64_t>& freeZones, const std::vector<uint64_t>& zones);

// A folder's records, 512-byte block by block: a zone and sub of the inode
// (4 + 1 bytes), the name's length (1), a 16-bit word of the entry's type
// (top 4 bits) and the record's length (low 12), then the name. A record is
// sound when its length is a multiple of 4, holds its head and name and ends
// inside its block, and the block's records end exactly at its end; every
// walk over a folder's records (reading, adding, removing, moving) holds
// them to that one rule.
constexpr uint32_t kRecordHead = 8;
inline uint32_t recordSpan(const uint8_t* rec) { return loadLe16(rec + 6) & 0x0FFFu; }
inline uint32_t recordLength(size_t nameLen) { return (uint32_t)((kRecordHead + nameLen + 3) & ~3u); }
// Writes a record: `typeAndLength` is the type and length word.
inline void putRecord(uint8_t* rec, PfsRef ref, std::string_view name, uint16_t typeAndLength) {
  storeLe32(rec, ref.zone);
  rec[4] = (uint8_t)ref.sub;
  rec[5] = (uint8_t)name.size();
  storeLe16(rec + 6, typeAndLength);
  memcpy(rec + kRecordHead, name.data(), name.size());
}
// visit(record, its offset in the block, its length) for each record until
// it answers true (then 1); 0 at the block's end; kFioErrIo at an unsound
// record, before it is visited.
template <typename Byte, typename Visit>
int eachBlockRecord(Byte* block, Visit&& visit) {
  for (uint32_t off = 0; off < kSectorBytes;) {
    if (off + kRecordHead > kSectorBytes) return kFioErrIo;
    Byte* rec = block + off;
    const uint32_t len = recordSpan(rec);
    if (len < kRecordHead || len % 4 || off + len > kSectorBytes || kRecordHead + rec[5] > len) return kFioErrIo;
    if (visit(rec, off, len)) return 1;
    off += len;
  }
  return 0;
}

// Calls visit(record, nameLength, offset of its sector) for each record of
// a folder in order from the sector at byte `from`, as the step in progress has them, one sector at a
// time (never the whole folder in memory), until it answers true (then 1); 0 at the end;
// kFioErrIo at a record whose length or name does not fit its sector.
int eachRecord(PfsVolume& v, const PfsInode& dir, const std::function<bool(const uint8_t*, uint8_t, uint64_t)>& visit,
               uint64_t from = 0);
// The same for the records in use (an inode and a name).
int eachEntry(PfsVolume& v, const PfsInode& dir, const std::function<bool(const PfsDirEntry&)>& visit,
              uint64_t from = 0);

// Inode codec: checksum over words 1..255, as the APA header's.
void sealBlock(PfsBlock& b);
bool blockSealed(const PfsBlock& b);

}  // namespace storage::pfs
