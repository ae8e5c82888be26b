// Reading a PFS file system: the superblock, inodes with their run lists,
// folders and file contents, every structure checked against the partition.
#include <algorithm>
#include <functional>
#include <set>

#include "platform/fileio.h"
#include "platform/host/disks/pfs_blocks.h"

namespace storage {

using namespace pfs;

namespace {

// A superblock passes only with the magic, a version from 1 to 3, and a zone size that is a power
// of two from 2048 to 128 KiB (8192 passes because 8192 & 8191 is 0). The sub-partition count it
// claims, plus one for sub 0, must not exceed the spans given.
bool superValid(const uint8_t* s, size_t subsAvailable) {
  uint32_t zone = loadLe32(s + 0x10), version = loadLe32(s + 4);
  bool zoneOk = zone >= 2048 && zone <= 128 * 1024 && !(zone & (zone - 1));
  return loadLe32(s) == kSuperMagic && version >= 1 && version <= 3 && zoneOk && loadLe32(s + 0x14) + 1 <= subsAvailable;
}

// Finishes a step a killed writer left in the journal: copies named by a
// header with a count are complete, so they go in place.
int replayLog(PfsVolume& v) {
  // The journal's first sector is its zone times sectors per zone. With 8192-byte zones (16
  // sectors), zone 10 gives sector 160.
  const uint32_t logSector = v.log.zone * v.zoneSectors;
  const uint32_t logSectors = (uint32_t)v.log.count * v.zoneSectors;
  PfsBlock h;
  int r = readSectors(v, 0, logSector, 2, h.data());
  if (r < 0) return r;
  if (loadLe32(h.data()) != kLogMagic) return 0;
  uint16_t num = loadLe16(h.data() + 4);
  // An empty journal has nothing to finish. On a read-only image the journal is left as it is, and
  // the mount still succeeds.
  if (num == 0) return 0;
  if (!v.img->writable) return 0;
  uint32_t sum = 0;
  // The header sum adds every 32-bit word from offset 8 to the block's end. Only its low 16 bits
  // are compared with the field at offset 6.
  for (size_t off = 8; off < h.size(); off += 4) sum += loadLe32(h.data() + off);
  bool valid = num <= kLogEntries && loadLe16(h.data() + 6) == (uint16_t)sum;
  std::vector<std::pair<std::pair<uint16_t, uint32_t>, PfsBlock>> copies;
  for (uint16_t i = 0; valid && i < num; ++i) {
    // Each 8-byte entry holds a target sector (32 bits), a sub-partition (16) and the copy's
    // sector within the journal (16).
    const uint8_t* e = h.data() + 8 + 8 * i;
    uint32_t sector = loadLe32(e);
    uint16_t sub = loadLe16(e + 4), copyAt = loadLe16(e + 6);
    // A copy from inside the journal, going to a place in the file system
    // that is not the journal.
    valid = sub <= v.numSubs && copyAt >= 2 && copyAt + 2u <= logSectors && (uint64_t)sector + 2 <= v.spans[sub].length &&
            !(sub == 0 && sector + 2 > logSector && sector < logSector + logSectors);
    PfsBlock b;
    // Every copy is read and kept before any write. One bad entry or failed read means nothing is
    // written at all.
    if (valid) valid = readSectors(v, 0, logSector + copyAt, 2, b.data()) >= 0;
    if (valid) copies.push_back({{sub, sector}, b});
  }
  if (valid)
    for (const auto& [at, b] : copies)
      if ((r = writeSectors(v, at.first, at.second, 2, b.data())) < 0) return r;
  // The header is cleared to the magic with a zero count even when it failed its checks, so the
  // same step is never tried again.
  PfsBlock empty{};
  storeLe32(empty.data(), kLogMagic);
  return writeSectors(v, 0, logSector, 2, empty.data());
}

}  // namespace

uint64_t PfsVolume::zonesOf(uint16_t sub) const { return zonesIn(*this, sub); }

CardDateTime PfsInode::created() const {
  CardDateTime t;
  // The raw inode bytes at kCtime are taken as they stand, so CardDateTime must have the on-disk
  // layout.
  memcpy(&t, raw.data() + kCtime, sizeof t);
  return t;
}

CardDateTime PfsInode::modified() const {
  CardDateTime t;
  memcpy(&t, raw.data() + kMtime, sizeof t);
  return t;
}

namespace pfs {

int readSectors(PfsVolume& v, uint16_t sub, uint32_t sector, uint32_t count, void* out) {
  // The 64-bit sum keeps sector + count from wrapping. Sectors are relative to the span's start.
  if (sub >= v.spans.size() || (uint64_t)sector + count > v.spans[sub].length) return kFioErrIo;
  return sectorRead(*v.img, (uint64_t)v.spans[sub].start + sector, count, out);
}

int writeSectors(PfsVolume& v, uint16_t sub, uint32_t sector, uint32_t count, const void* in) {
  if (sub >= v.spans.size() || (uint64_t)sector + count > v.spans[sub].length) return kFioErrIo;
  // Sub 0 is never written below the superblock, and the other subs never below sector 2.
  if (sector < (sub == 0 ? kSuperSector : 2)) return kFioErrIo;
  // What is written is read from the image again.
  v.clean.erase(v.clean.lower_bound({sub, sector & ~1u}), v.clean.lower_bound({sub, sector + count}));
  // A nonzero result from mutationPoint stops the write and is returned in its place.
  if (int fault = mutationPoint(Change::Write)) return fault;
  return sectorWrite(*v.img, (uint64_t)v.spans[sub].start + sector, count, in);
}

const PfsBlock* peekBlock(PfsVolume& v, uint16_t sub, uint32_t sector, int& error) {
  // Staged blocks come first, so a change put but not yet written reads back as changed.
  auto it = v.pending.find({sub, sector});
  if (it != v.pending.end()) return &it->second;
  it = v.clean.find({sub, sector});
  if (it != v.clean.end()) return &it->second;
  PfsBlock b;
  if ((error = readSectors(v, sub, sector, 2, b.data())) < 0) return nullptr;
  // The whole cache is dropped at 4096 blocks. This bounds memory but leaves any pointer returned
  // earlier dangling.
  if (v.clean.size() >= 4096) v.clean.clear();
  return &v.clean.emplace(std::make_pair(sub, sector), b).first->second;
}

int getBlock(PfsVolume& v, uint16_t sub, uint32_t sector, PfsBlock& out) {
  int r = 0;
  const PfsBlock* b = peekBlock(v, sub, sector, r);
  if (!b) return r;
  // The block is copied out so the caller's copy outlives a later cache clear.
  out = *b;
  return 0;
}

// The block only goes into pending; nothing reaches the image here.
void putBlock(PfsVolume& v, uint16_t sub, uint32_t sector, const PfsBlock& b) { v.pending[{sub, sector}] = b; }

void sealBlock(PfsBlock& b) { storeLe32(b.data(), apaChecksum(b.data())); }
bool blockSealed(const PfsBlock& b) { return loadLe32(b.data()) == apaChecksum(b.data()); }

}  // namespace pfs

int pfsMount(HddImage& img, const std::vector<PfsSpan>& spans, PfsVolume& vol) {
  vol = PfsVolume{};
  vol.img = &img;
  vol.spans = spans;
  // Span 0 must reach past the superblock sector and its copy, which sits in the next sector.
  if (spans.empty() || spans[0].length <= kSuperSector + 2) return kFioErrIo;
  uint8_t both[1024];
  int r = sectorRead(img, (uint64_t)spans[0].start + kSuperSector, 2, both);
  if (r < 0) return r;
  // The copy stands in for a superblock that no longer reads right.
  const uint8_t* s = superValid(both, spans.size()) ? both : superValid(both + 512, spans.size()) ? both + 512 : nullptr;
  if (!s) return kFioErrIo;
  vol.zoneSize = loadLe32(s + 0x10);
  vol.zoneSectors = vol.zoneSize / kSectorBytes;
  vol.numSubs = loadLe32(s + 0x14);
  vol.log = getRun(s + 0x18);
  PfsRun root = getRun(s + 0x20);
  vol.root = PfsRef{root.zone, root.sub};
  // The journal must lie in sub 0 and hold at least the 2-sector header. The root must be one zone
  // inside its sub.
  if (vol.log.sub != 0 || !runInside(vol, vol.log) || (uint64_t)vol.log.count * vol.zoneSectors < 2 ||
      !runInside(vol, PfsRun{root.zone, root.sub, 1}))
    return kFioErrIo;
  // superValid already kept numSubs + 1 within spans.size(), so each index here is in range.
  for (uint32_t i = 0; i <= vol.numSubs; ++i)
    if (spans[i].length < vol.zoneSectors * 2u) return kFioErrIo;
  // The mount's result is the replay's: a half-done step is finished before anything is read.
  return replayLog(vol);
}

int pfsReadInode(PfsVolume& v, PfsRef ref, PfsInode& out) {
  out = PfsInode{};
  out.self = ref;
  if (!runInside(v, PfsRun{ref.zone, ref.sub, 1})) return kFioErrIo;
  int r = getBlock(v, ref.sub, ref.zone * v.zoneSectors, out.raw);
  if (r < 0) return r;
  const uint8_t* in = out.raw.data();
  PfsRun self = getRun(in + kInodeBlock);
  // The block must carry the inode magic at offset 4 and a valid checksum, and name itself as the
  // inode at ref.
  if (loadLe32(in + 4) != kSegdMagic || !blockSealed(out.raw) || self.zone != ref.zone || self.sub != ref.sub)
    return kFioErrIo;
  out.mode = loadLe16(in + kMode);
  out.attr = loadLe16(in + kAttr);
  out.size = loadLe64(in + kSize);
  uint32_t numData = loadLe32(in + kNumData);
  uint32_t numSeg = loadLe32(in + kNumSegdesc);
  // Every descriptor holds at least one entry: a count past what the chain
  // could hold is a lie.
  if (numData == 0 || numSeg == 0 || numSeg > 1 + numData / kSegiSlots + 1) return kFioErrIo;
  const uint8_t* block = in;
  PfsBlock segi;
  // Descriptor blocks already used are recorded as (sub, zone) pairs, so a chain that points back
  // is refused instead of looped.
  std::set<std::pair<uint16_t, uint32_t>> seen{{ref.sub, ref.zone}};
  // Slot 0 of the inode holds the inode's own entry, so data starts at slot 1. Entry counter i
  // also counts each SEGI's own slot 0 through the continue below.
  size_t slot = 1, slots = kInodeSlots;
  uint64_t zones = 0;
  for (uint32_t i = 1; i < numData; ++i, ++slot) {
    if (slot == slots) {
      // The next descriptor block: a SEGI of this inode, seen once only.
      PfsRun next = getRun(block + kNextSeg);
      if (!runInside(v, next) || next.count != 1 || !seen.insert({next.sub, next.zone}).second ||
          out.segis.size() + 2 > numSeg)
        return kFioErrIo;
      if ((r = getBlock(v, next.sub, next.zone * v.zoneSectors, segi)) < 0) return r;
      PfsRun owner = getRun(segi.data() + kInodeBlock);
      if (loadLe32(segi.data() + 4) != kSegiMagic || !blockSealed(segi) || owner.zone != ref.zone || owner.sub != ref.sub)
        return kFioErrIo;
      out.segis.push_back(PfsRef{next.zone, next.sub});
      block = segi.data();
      slot = 0;
      slots = kSegiSlots;
      continue;  // its own entry
    }
    PfsRun run = getRun(block + kData + 8 * slot);
    if (!runInside(v, run)) return kFioErrIo;
    zones += run.count;
    out.runs.push_back(run);
  }
  if (out.segis.size() + 1 != numSeg) return kFioErrIo;
  // The runs must cover the size. With 8192-byte zones, a size of 20000 needs 3 zones.
  if (zones * v.zoneSize < out.size) return kFioErrIo;
  // Runs that go over each other (or over the inode's own blocks) would let
  // a small partition claim any size: what a size sets is read and kept in
  // memory, so such an inode is refused.
  std::vector<PfsRun> all = out.runs;
  all.push_back(PfsRun{ref.zone, ref.sub, 1});
  for (const PfsRef& s : out.segis) all.push_back(PfsRun{s.zone, s.sub, 1});
  std::sort(all.begin(), all.end(), [](const PfsRun& a, const PfsRun& b) {
    return a.sub != b.sub ? a.sub < b.sub : a.zone < b.zone;
  });
  for (size_t i = 1; i < all.size(); ++i)
    if (all[i].sub == all[i - 1].sub && (uint64_t)all[i - 1].zone + all[i - 1].count > all[i].zone) return kFioErrIo;
  return 0;
}

namespace {

// The sector holding byte `offset` of an inode's data.
int locate(const PfsVolume& v, const PfsInode& n, uint64_t offset, uint16_t& sub, uint32_t& sector, uint32_t& sectorsLeft) {
  // The runs are walked in order, subtracting each count. With 16-sector zones and runs {100, 2}
  // and {300, 5}, offset 20000 is zone 2, which becomes zone 0 of the second run. Sector 4800 +
  // 3616/512 = 4807, and sectorsLeft is 305*16 − 4807 = 73.
  uint64_t zone = offset / v.zoneSize;
  for (const PfsRun& run : n.runs) {
    if (zone < run.count) {
      sub = run.sub;
      uint64_t s = ((uint64_t)run.zone + zone) * v.zoneSectors + (offset % v.zoneSize) / kSectorBytes;
      sector = (uint32_t)s;
      sectorsLeft = (uint32_t)(((uint64_t)run.zone + run.count) * v.zoneSectors - s);
      return 0;
    }
    zone -= run.count;
  }
  return kFioErrIo;
}

}  // namespace

int pfsReadFile(PfsVolume& v, const PfsInode& n, uint64_t offset, void* out, uint32_t size) {
  // Reading at or past the end gives 0 bytes. Otherwise size is clipped to the file's end, and the
  // count read is returned.
  if (offset >= n.size) return 0;
  size = (uint32_t)std::min<uint64_t>(size, n.size - offset);
  uint8_t* o = static_cast<uint8_t*>(out);
  uint32_t done = 0;
  std::vector<uint8_t> buf;
  uint8_t sector[kSectorBytes];
  while (done < size) {
    uint64_t at = offset + done;
    uint16_t sub;
    uint32_t s, left;
    int r = locate(v, n, at, sub, s, left);
    if (r < 0) return r;
    uint32_t within = (uint32_t)(at % kSectorBytes);
    // An unaligned start or a short tail goes through a one-sector buffer. Whole sectors are read
    // straight into the caller's buffer, up to the end of the current run.
    if (within || size - done < kSectorBytes) {
      if ((r = readSectors(v, sub, s, 1, sector)) < 0) return r;
      uint32_t take = std::min<uint32_t>(kSectorBytes - within, size - done);
      memcpy(o + done, sector + within, take);
      done += take;
      continue;
    }
    uint32_t whole = std::min<uint32_t>((size - done) / kSectorBytes, left);
    if ((r = readSectors(v, sub, s, whole, o + done)) < 0) return r;
    done += whole * kSectorBytes;
  }
  return (int)done;
}

namespace pfs {

int eachRecord(PfsVolume& v, const PfsInode& dir, const std::function<bool(const uint8_t*, uint8_t, uint64_t)>& visit,
               uint64_t from) {
  // A folder's size must be whole sectors.
  if (!dir.folder() || dir.size % kSectorBytes) return kFioErrIo;
  // Sector by sector through the cache, never the whole folder at once:
  // memory stays the same whatever size the folder claims.
  uint64_t at = 0;
  uint8_t block[kSectorBytes];
  for (const PfsRun& run : dir.runs) {
    const uint64_t sectors = (uint64_t)run.count * v.zoneSectors;
    // Runs that lie wholly before `from` are stepped over without any reads.
    if (at + sectors * kSectorBytes <= from) {
      at += sectors * kSectorBytes;
      continue;
    }
    for (uint64_t i = 0; i < sectors && at < dir.size; ++i, at += kSectorBytes) {
      if (at < from) continue;
      const uint32_t s = (uint32_t)((uint64_t)run.zone * v.zoneSectors + i);
      int r = 0;
      // The cache holds 1 KiB blocks at even sectors. s & 1 picks the half: sector 4807 is the
      // second half of block 4806.
      const PfsBlock* b = peekBlock(v, run.sub, s & ~1u, r);
      if (!b) return r;
      // The sector is copied before visit runs, because visit may read other blocks and clear the
      // cache under b.
      memcpy(block, b->data() + (s & 1u) * kSectorBytes, kSectorBytes);
      // rec[5] is the name length. `at` is the sector's byte offset in the folder, so a caller can
      // come back to it.
      r = eachBlockRecord(block, [&](const uint8_t* rec, uint32_t, uint32_t) { return visit(rec, rec[5], at); });
      if (r != 0) return r;
    }
  }
  // Runs that end before the stated size reach the end make the folder unreadable.
  return at < dir.size ? kFioErrIo : 0;
}

int eachEntry(PfsVolume& v, const PfsInode& dir, const std::function<bool(const PfsDirEntry&)>& visit,
              uint64_t from) {
  PfsDirEntry e;
  return eachRecord(v, dir, [&](const uint8_t* rec, uint8_t nameLen, uint64_t at) {
    // Records with a zero inode zone or no name are empty slots. Returning false keeps the walk
    // going.
    if (loadLe32(rec) == 0 || nameLen == 0) return false;
    e.name.assign(reinterpret_cast<const char*>(rec + 8), nameLen);
    e.ref = PfsRef{loadLe32(rec), rec[4]};
    // Only the top four bits of the field at offset 6 are the type; the rest is the record length.
    e.type = loadLe16(rec + 6) & 0xF000;
    e.at = at;
    return visit(e);
  }, from);
}

}  // namespace pfs

int pfsReadDir(PfsVolume& v, const PfsInode& dir, std::vector<PfsDirEntry>& out) {
  out.clear();
  int r = eachEntry(v, dir, [&](const PfsDirEntry& e) {
    out.push_back(e);
    // Never stopping the walk gathers every entry.
    return false;
  });
  return r < 0 ? r : 0;
}

int pfsFindEntry(PfsVolume& v, const PfsInode& dir, const std::string& name, PfsDirEntry& out) {
  int r = eachRecord(v, dir, [&](const uint8_t* rec, uint8_t nameLen, uint64_t) {
    // The match is on exact length and bytes. The first match stops the walk.
    if (loadLe32(rec) == 0 || nameLen != name.size() || memcmp(rec + 8, name.data(), nameLen) != 0) return false;
    out.name = name;
    out.ref = PfsRef{loadLe32(rec), rec[4]};
    out.type = loadLe16(rec + 6) & 0xF000;
    return true;
  });
  // A walk stopped by a match returns 1, meaning found; a walk that ends normally means not found.
  return r < 0 ? r : r == 1 ? 0 : kFioErrNotFound;
}

int pfsResolve(PfsVolume& v, const std::vector<std::string>& names, PfsLookup& out) {
  out = PfsLookup{};
  // The walk starts at the root, and each name is looked up in the folder reached so far.
  out.ref = out.parent = v.root;
  PfsInode n;
  int r = pfsReadInode(v, v.root, n);
  if (r < 0) return r;
  if (!n.folder()) return kFioErrIo;
  out.exists = true;
  out.isRoot = names.empty();
  out.mode = n.mode;
  std::vector<PfsRef> onPath{v.root};
  for (size_t i = 0; i < names.size(); ++i) {
    if (!n.folder()) return kFioErrNotFolder;
    out.parent = out.ref;
    out.name = names[i];
    PfsDirEntry e;
    // "." and ".." are treated as absent, so a path can never step upward.
    r = names[i] == "." || names[i] == ".." ? kFioErrNotFound : pfsFindEntry(v, n, names[i], e);
    if (r == kFioErrNotFound) {
      // Only the last name may be missing. That case returns success with exists false, with
      // parent and name set for a create.
      if (i + 1 < names.size()) return kFioErrNotFound;
      out.exists = false;
      out.mode = 0;
      return 0;
    }
    if (r < 0) return r;
    // A record naming a folder the path already went through (the root, or
    // the folder itself) leads round in a loop: a walk below it never ends.
    if (std::find(onPath.begin(), onPath.end(), e.ref) != onPath.end()) return kFioErrIo;
    out.ref = e.ref;
    onPath.push_back(e.ref);
    if ((r = pfsReadInode(v, e.ref, n)) < 0) return r;
    out.mode = n.mode;
  }
  return 0;
}

}  // namespace storage
