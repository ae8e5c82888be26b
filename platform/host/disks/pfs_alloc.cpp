// The PFS free-space bitmaps and the journalled step that writes the file
// system's own blocks.
#include <algorithm>

#include "platform/fileio.h"
#include "platform/host/disks/pfs_blocks.h"

namespace storage::pfs {

namespace {

constexpr uint32_t kBitsPerBlock = 1024 * 8;

// Bitmap zones for n zones, as the console's driver sizes them.
uint32_t bitmapZones(uint64_t n, uint32_t zoneSectors) {
  uint64_t bytes = n / 8 + n % 8;
  uint64_t sectors = bytes / kSectorBytes + bytes % kSectorBytes;
  return (uint32_t)((sectors + zoneSectors - 1) / zoneSectors);
}

// The sector of the bitmap block holding a zone's bit.
uint32_t bitmapSector(const PfsVolume& v, uint16_t sub, uint32_t zone) {
  uint32_t start = sub == 0 ? kSuperSector + v.zoneSectors : v.zoneSectors;
  return start + (zone / kBitsPerBlock) * 2;
}

}  // namespace

bool holdsDescriptor(PfsVolume& v, uint16_t sub, uint32_t zone) {
  // The magic and the block's own place are in its first sector: a data zone
  // that happens to look like that is merely skipped.
  uint8_t b[kSectorBytes];
  if (readSectors(v, sub, zone * v.zoneSectors, 1, b) < 0) return true;
  uint32_t magic = get32(b + 4);
  if (magic != kSegdMagic && magic != kSegiMagic) return false;
  PfsRun self = getRun(b + kData);
  return self.zone == zone && self.sub == sub;
}

uint32_t zonesWithoutDescriptor(PfsVolume& v, uint16_t sub, uint32_t zone, uint32_t count) {
  // The zones are read together (they are about to be written anyway): far
  // fewer calls than a read per zone.
  constexpr uint32_t kBatch = 64;
  std::vector<uint8_t> buf;
  uint32_t done = 0;
  while (done < count) {
    uint32_t n = std::min(kBatch, count - done);
    buf.resize((size_t)n * v.zoneSize);
    if (readSectors(v, sub, (zone + done) * v.zoneSectors, (n - 1) * v.zoneSectors + 1, buf.data()) < 0) return done;
    for (uint32_t i = 0; i < n; ++i, ++done) {
      const uint8_t* b = buf.data() + (size_t)i * v.zoneSize;
      uint32_t magic = get32(b + 4);
      PfsRun self = getRun(b + kData);
      if ((magic == kSegdMagic || magic == kSegiMagic) && self.zone == zone + done && self.sub == sub) return done;
    }
  }
  return done;
}

uint32_t firstDataZone(const PfsVolume& v, uint16_t sub) {
  uint32_t bitmap = bitmapZones(zonesIn(v, sub), v.zoneSectors);
  if (sub != 0) return 1 + bitmap;
  // The attribute area, superblock, bitmap and journal, whatever the bitmap says.
  uint32_t afterSuper = kSuperSector / v.zoneSectors + 1 + bitmap;
  return std::max(afterSuper, v.log.zone + v.log.count);
}

int zoneUsed(PfsVolume& v, uint16_t sub, uint32_t zone, bool& used) {
  PfsBlock b;
  int r = getBlock(v, sub, bitmapSector(v, sub, zone), b);
  if (r < 0) return r;
  uint32_t bit = zone % kBitsPerBlock;
  used = b[bit / 8] >> (bit % 8) & 1;
  return 0;
}

int markZones(PfsVolume& v, const PfsRun& run, bool used) {
  if (!runInside(v, run)) return kFioErrIo;
  (used ? v.takes : v.frees) = true;
  PfsBlock b;
  uint32_t loaded = UINT32_MAX;
  for (uint32_t z = run.zone; z < run.zone + run.count; ++z) {
    uint32_t sector = bitmapSector(v, run.sub, z);
    if (sector != loaded) {
      if (loaded != UINT32_MAX) putBlock(v, run.sub, loaded, b);
      int r = getBlock(v, run.sub, sector, b);
      if (r < 0) return r;
      loaded = sector;
    }
    uint32_t bit = z % kBitsPerBlock;
    if (used)
      b[bit / 8] |= (uint8_t)(1u << (bit % 8));
    else
      b[bit / 8] &= (uint8_t)~(1u << (bit % 8));
  }
  if (loaded != UINT32_MAX) putBlock(v, run.sub, loaded, b);
  return 0;
}

int findFree(PfsVolume& v, uint16_t sub, uint32_t from, uint32_t want, PfsRun& out) {
  if (sub > v.numSubs || want == 0) return kFioErrInvalid;
  const uint64_t zones = zonesIn(v, sub);
  const uint32_t first = firstDataZone(v, sub);
  if (zones <= first) return kFioErrNoSpace;
  if (from < first || from >= zones) from = first;
  want = std::min<uint32_t>(want, 0xFFFF);
  PfsBlock b;
  uint32_t loaded = UINT32_MAX;
  auto freeAt = [&](uint32_t z, bool& isFree) {
    uint32_t sector = bitmapSector(v, sub, z);
    if (sector != loaded) {
      int r = getBlock(v, sub, sector, b);
      if (r < 0) return r;
      loaded = sector;
    }
    uint32_t bit = z % kBitsPerBlock;
    isFree = !(b[bit / 8] >> (bit % 8) & 1);
    return 0;
  };
  // From `from` to the end, then from the first zone up to `from`.
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t lo = pass == 0 ? from : first, hi = pass == 0 ? (uint32_t)zones : from;
    for (uint32_t z = lo; z < hi; ++z) {
      // Whole bytes of used zones are skipped at once.
      uint32_t bit = z % kBitsPerBlock;
      if (bit % 8 == 0 && z + 8 <= hi) {
        uint32_t sector = bitmapSector(v, sub, z);
        if (sector != loaded) {
          int r = getBlock(v, sub, sector, b);
          if (r < 0) return r;
          loaded = sector;
        }
        if (b[bit / 8] == 0xFF) {
          z += 7;
          continue;
        }
      }
      bool isFree;
      int r = freeAt(z, isFree);
      if (r < 0) return r;
      // A bitmap that disagrees with the zone never gets an inode overwritten.
      if (!isFree || holdsDescriptor(v, sub, z)) continue;
      out = PfsRun{z, sub, 1};
      while (out.count < want && z + out.count < zones) {
        if ((r = freeAt(z + out.count, isFree)) < 0) return r;
        if (!isFree) break;
        ++out.count;
      }
      if (out.count > 1) out.count = (uint16_t)(1 + zonesWithoutDescriptor(v, sub, z + 1, out.count - 1u));
      return 0;
    }
  }
  return kFioErrNoSpace;
}

int commit(PfsVolume& v) {
  if (v.pending.empty()) return 0;
  const uint32_t logSector = v.log.zone * v.zoneSectors;
  const uint32_t logSectors = (uint32_t)v.log.count * v.zoneSectors;
  const size_t n = v.pending.size();
  int r = 0;
  auto isBitmap = [&](const std::pair<uint16_t, uint32_t>& at) {
    uint32_t first = at.first == 0 ? kSuperSector + v.zoneSectors : v.zoneSectors;
    uint32_t end = at.first == 0 ? v.log.zone * v.zoneSectors : firstDataZone(v, at.first) * v.zoneSectors;
    return at.second >= first && at.second < end;
  };
  size_t others = 0;
  for (const auto& [at, b] : v.pending) others += !isBitmap(at);
  const bool ordered = n == 1 || (others == 1 && v.takes != v.frees);
  const bool taking = v.takes;
  v.takes = v.frees = false;
  if (ordered) {
    // One block besides the bitmaps needs no journal: a step that only takes
    // zones marks them before the block points at them, one that only frees
    // them drops the pointer first. A kill in between leaves zones taken
    // that nothing uses, never a pointer to a free zone. A 1 KiB block is
    // written whole or not at all.
    for (int pass = 0; pass < 2 && r >= 0; ++pass)
      for (auto it = v.pending.begin(); r >= 0 && it != v.pending.end(); ++it)
        if (isBitmap(it->first) == (taking == (pass == 0)))
          r = writeSectors(v, it->first.first, it->first.second, 2, it->second.data());
  } else if (n <= kLogEntries && 2 + 2 * n <= logSectors) {
    PfsBlock h{};
    put32(h.data(), kLogMagic);
    put16(h.data() + 4, (uint16_t)n);
    size_t i = 0;
    for (const auto& [at, b] : v.pending) {
      uint16_t copyAt = (uint16_t)(2 + 2 * i);
      if ((r = writeSectors(v, 0, logSector + copyAt, 2, b.data())) < 0) break;
      uint8_t* e = h.data() + 8 + 8 * i;
      put32(e, at.second);
      put16(e + 4, at.first);
      put16(e + 6, copyAt);
      ++i;
    }
    if (r >= 0) {
      uint32_t sum = 0;
      for (size_t off = 8; off < h.size(); off += 4) sum += get32(h.data() + off);
      put16(h.data() + 6, (uint16_t)sum);
      r = writeSectors(v, 0, logSector, 2, h.data());
    }
    for (auto it = v.pending.begin(); r >= 0 && it != v.pending.end(); ++it)
      r = writeSectors(v, it->first.first, it->first.second, 2, it->second.data());
    if (r >= 0) {
      PfsBlock empty{};
      put32(empty.data(), kLogMagic);
      r = writeSectors(v, 0, logSector, 2, empty.data());
    }
  } else {
    // More than the journal holds (a very long run list): the bitmaps first,
    // so that nothing ever points at a zone marked free.
    for (int pass = 0; pass < 2 && r >= 0; ++pass)
      for (auto it = v.pending.begin(); r >= 0 && it != v.pending.end(); ++it)
        if (isBitmap(it->first) == (pass == 0)) r = writeSectors(v, it->first.first, it->first.second, 2, it->second.data());
  }
  v.pending.clear();
  return r;
}

}  // namespace storage::pfs

namespace storage {

int pfsCountFree(PfsVolume& v, uint64_t& freeZones) {
  uint32_t zone;
  return pfsFreeZones(*v.img, v.spans, zone, freeZones);
}

}  // namespace storage
