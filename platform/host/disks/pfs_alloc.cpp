// The PFS free-space bitmaps and the journalled step that writes the file
// system's own blocks.
#include <algorithm>
#include <cstring>
#include <set>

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

namespace {

// Marks a run held; zones already held are held twice (shared).
void holdRun(PfsVolume& v, const PfsRun& r) {
  PfsVolume::Held& h = v.held[r.sub];
  for (uint64_t z = r.zone, end = (uint64_t)r.zone + r.count; z < end;) {
    uint64_t w = z / 64, bit = z % 64, n = std::min<uint64_t>(64 - bit, end - z);
    uint64_t mask = (n == 64 ? ~0ull : (1ull << n) - 1) << bit;
    h.shared[w] |= h.bits[w] & mask;
    h.bits[w] |= mask;
    z += n;
  }
}

}  // namespace

int learnHeld(PfsVolume& v) {
  if (!v.held.empty()) return 0;
  v.held.resize(v.numSubs + 1);
  for (uint16_t s = 0; s <= v.numSubs; ++s) {
    size_t words = (size_t)((zonesIn(v, s) + 63) / 64);
    v.held[s].bits.assign(words, 0);
    v.held[s].shared.assign(words, 0);
  }
  v.heldWhole = true;
  v.heldButFree = 0;
  // Every inode reachable from the root once, whatever links and loops the
  // folders hold; one that does not read right holds nothing we can know.
  // An inode met under a second name is aliased. A record naming the root
  // is not counted: every path to it goes round through the root, which a
  // lookup refuses.
  v.aliased.clear();
  std::set<std::pair<uint16_t, uint32_t>> seen{{v.root.sub, v.root.zone}};
  std::vector<PfsRef> todo{v.root};
  while (!todo.empty()) {
    PfsRef ref = todo.back();
    todo.pop_back();
    PfsInode n;
    if (pfsReadInode(v, ref, n) < 0) {
      // The zone a record names is never handed out, inode or not: a new
      // file or folder there would become that record's second name.
      if (runInside(v, PfsRun{ref.zone, ref.sub, 1})) holdRun(v, PfsRun{ref.zone, ref.sub, 1});
      v.heldWhole = false;
      continue;
    }
    holdRun(v, PfsRun{ref.zone, ref.sub, 1});
    for (const PfsRun& run : n.runs) holdRun(v, run);
    for (const PfsRef& s : n.segis) holdRun(v, PfsRun{s.zone, s.sub, 1});
    if (!n.folder()) continue;
    int r = eachEntry(v, n, [&](const PfsDirEntry& e) {
      if (e.name == "." || e.name == ".." || e.ref == v.root) return false;
      if (seen.insert({e.ref.sub, e.ref.zone}).second)
        todo.push_back(e.ref);
      else
        v.aliased.insert({e.ref.sub, e.ref.zone});
      return false;
    });
    if (r < 0) v.heldWhole = false;
  }
  // Zones held that a bitmap calls free are marked taken with the step
  // that follows (the walk runs before its first change), so that the
  // console's driver does not hand them out either.
  for (uint16_t s = 0; s <= v.numSubs; ++s) {
    const std::vector<uint64_t>& bits = v.held[s].bits;
    for (size_t w = 0; w < bits.size(); ++w) {
      if (!bits[w]) continue;
      uint32_t zone = (uint32_t)(w * 64);
      uint32_t sector = bitmapSector(v, s, zone);
      PfsBlock b;
      if (getBlock(v, s, sector, b) < 0) continue;
      uint8_t* p = b.data() + (zone % kBitsPerBlock) / 8;
      uint64_t marked = loadLe32(p) | (uint64_t)loadLe32(p + 4) << 32;
      uint64_t missing = bits[w] & ~marked;
      if (!missing) continue;
      v.heldButFree += (uint64_t)__builtin_popcountll(missing);
      storeLe32(p, (uint32_t)(marked | missing));
      storeLe32(p + 4, (uint32_t)((marked | missing) >> 32));
      putBlock(v, s, sector, b);
      v.takes = true;
    }
  }
  return 0;
}

}  // namespace storage::pfs

namespace storage {

void PfsVolume::dropStep() {
  // Taken zones were only ever marked in this step's blocks; a zone two
  // inodes hold stays held.
  for (const PfsRun& run : taken) {
    if (run.sub >= held.size()) continue;
    Held& h = held[run.sub];
    for (uint32_t z = run.zone; z < run.zone + run.count; ++z)
      if (z / 64 < h.bits.size() && !(h.shared[z / 64] >> (z % 64) & 1)) h.bits[z / 64] &= ~(1ull << (z % 64));
  }
  pending.clear();
  taken.clear();
  takes = frees = adds = false;
}

}  // namespace storage

namespace storage::pfs {

bool aliased(const PfsVolume& v, PfsRef ref) { return v.aliased.count({ref.sub, ref.zone}) != 0; }

bool zoneHeld(const PfsVolume& v, uint16_t sub, uint32_t zone) {
  if (sub >= v.held.size()) return false;
  const std::vector<uint64_t>& bits = v.held[sub].bits;
  return zone / 64 < bits.size() && (bits[zone / 64] >> (zone % 64) & 1);
}

bool holdsDescriptor(PfsVolume& v, uint16_t sub, uint32_t zone) {
  // The magic and the block's own place are in its first sector: a data zone
  // that happens to look like that is merely skipped.
  uint8_t b[kSectorBytes];
  if (readSectors(v, sub, zone * v.zoneSectors, 1, b) < 0) return true;
  uint32_t magic = loadLe32(b + 4);
  if (magic != kSegdMagic && magic != kSegiMagic) return false;
  PfsRun self = getRun(b + kData);
  return self.zone == zone && self.sub == sub;
}

uint32_t zonesWithoutDescriptor(PfsVolume& v, uint16_t sub, uint32_t zone, uint32_t count) {
  // Every inode and descriptor the tree holds is known to be held.
  if (v.heldWhole) return count;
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
      uint32_t magic = loadLe32(b + 4);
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
  used = (b[bit / 8] >> (bit % 8) & 1) || zoneHeld(v, sub, zone);
  return 0;
}

int markZones(PfsVolume& v, const PfsRun& run, bool used) {
  if (!runInside(v, run)) return kFioErrIo;
  (used ? v.takes : v.frees) = true;
  if (used) v.taken.push_back(run);
  PfsVolume::Held* h = run.sub < v.held.size() ? &v.held[run.sub] : nullptr;
  PfsBlock b;
  uint32_t loaded = UINT32_MAX;
  for (uint32_t z = run.zone; z < run.zone + run.count; ++z) {
    const uint64_t one = 1ull << (z % 64);
    if (h) {
      // A zone another inode holds too stays taken.
      if (!used && (h->shared[z / 64] & one)) continue;
      if (used)
        h->bits[z / 64] |= one;
      else
        h->bits[z / 64] &= ~one;
    }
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
    isFree = !(b[bit / 8] >> (bit % 8) & 1) && !zoneHeld(v, sub, z);
    return 0;
  };
  const std::vector<uint64_t>* held = sub < v.held.size() ? &v.held[sub].bits : nullptr;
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
        uint8_t heldByte = held ? (uint8_t)((*held)[z / 64] >> (z % 64)) : 0;
        if ((b[bit / 8] | heldByte) == 0xFF) {
          z += 7;
          continue;
        }
      }
      bool isFree;
      int r = freeAt(z, isFree);
      if (r < 0) return r;
      // A bitmap that disagrees with the zone never gets an inode overwritten
      // (the walk knows them all, unless it met something unreadable).
      if (!isFree || (!v.heldWhole && holdsDescriptor(v, sub, z))) continue;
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

int freeBySub(PfsVolume& v, std::vector<uint64_t>& freeZones) {
  freeZones.assign(v.numSubs + 1, 0);
  for (uint16_t s = 0; s <= v.numSubs; ++s) {
    const uint64_t zones = zonesIn(v, s);
    uint64_t used = 0;
    for (uint64_t z = 0; z < zones; z += kBitsPerBlock) {
      int r = 0;
      const PfsBlock* b = peekBlock(v, s, bitmapSector(v, s, (uint32_t)z), r);
      if (!b) return r;
      // Bits past the last zone do not count.
      uint64_t bits = std::min<uint64_t>(kBitsPerBlock, zones - z);
      for (uint64_t i = 0; i < bits / 8; ++i) used += (uint64_t)__builtin_popcount((*b)[i]);
      if (bits % 8) used += (uint64_t)__builtin_popcount((*b)[bits / 8] & ((1u << (bits % 8)) - 1));
    }
    freeZones[s] = zones - std::min(used, zones);
  }
  return 0;
}

uint16_t pickFolderSub(uint32_t cursor, const std::vector<uint64_t>& freeZones, const std::vector<uint64_t>& zones) {
  const size_t subs = std::min(freeZones.size(), zones.size());
  if (subs == 0) return 0;
  const uint16_t next = (uint16_t)((cursor + 1ull) % subs);
  uint64_t allFree = 0, all = 0;
  for (size_t s = 0; s < subs; ++s) {
    allFree += freeZones[s];
    all += zones[s];
  }
  auto share = [](uint64_t f, uint64_t z) { return z ? f * 100 / z : 0; };
  if (share(freeZones[next], zones[next]) + 11 > share(allFree, all)) return next;
  uint16_t best = 0;
  for (size_t s = 1; s < subs; ++s)
    if (share(freeZones[s], zones[s]) > share(freeZones[best], zones[best])) best = (uint16_t)s;
  return best;
}

namespace {

using BlockKey = std::pair<uint16_t, uint32_t>;

// Writes the blocks in the order given, blocks next to each other in one
// call, and keeps what was written as the image now has it.
int writeBlocks(PfsVolume& v, const std::vector<BlockKey>& keys) {
  std::vector<uint8_t> buf;
  for (size_t i = 0; i < keys.size();) {
    size_t j = i + 1;
    while (j < keys.size() && keys[j].first == keys[i].first && keys[j].second == keys[j - 1].second + 2) ++j;
    buf.resize((j - i) * 1024);
    for (size_t k = i; k < j; ++k) memcpy(buf.data() + (k - i) * 1024, v.pending[keys[k]].data(), 1024);
    int r = writeSectors(v, keys[i].first, keys[i].second, (uint32_t)(2 * (j - i)), buf.data());
    if (r < 0) return r;
    if (v.clean.size() + (j - i) >= 4096) v.clean.clear();
    for (size_t k = i; k < j; ++k) v.clean[keys[k]] = v.pending[keys[k]];
    i = j;
  }
  return 0;
}

}  // namespace

int commit(PfsVolume& v) {
  // Blocks the step leaves as they were need no write.
  for (auto it = v.pending.begin(); it != v.pending.end();) {
    auto c = v.clean.find(it->first);
    if (c != v.clean.end() && c->second == it->second)
      it = v.pending.erase(it);
    else
      ++it;
  }
  const bool takes = v.takes, frees = v.frees, adds = v.adds;
  const BlockKey addsTo = v.addsTo;
  const std::vector<PfsRun> taken = std::move(v.taken);
  v.taken.clear();
  std::map<BlockKey, PfsBlock> pending = std::move(v.pending);
  v.dropStep();
  v.pending = std::move(pending);
  if (v.pending.empty()) return 0;
  const uint32_t logSector = v.log.zone * v.zoneSectors;
  const uint32_t logSectors = (uint32_t)v.log.count * v.zoneSectors;
  const size_t n = v.pending.size();
  int r = 0;
  auto isBitmap = [&](const BlockKey& at) {
    uint32_t first = at.first == 0 ? kSuperSector + v.zoneSectors : v.zoneSectors;
    uint32_t end = at.first == 0 ? v.log.zone * v.zoneSectors : firstDataZone(v, at.first) * v.zoneSectors;
    return at.second >= first && at.second < end;
  };
  auto isNew = [&](const BlockKey& at) {
    uint32_t zone = at.second / v.zoneSectors;
    for (const PfsRun& t : taken)
      if (t.sub == at.first && zone >= t.zone && zone < t.zone + t.count) return true;
    return false;
  };
  std::vector<BlockKey> bitmaps, fresh, others;
  for (const auto& [at, b] : v.pending) (isBitmap(at) ? bitmaps : isNew(at) ? fresh : others).push_back(at);
  auto finish = [&](int result) {
    v.pending.clear();
    return result;
  };

  if (adds && !frees && others.size() <= 2 &&
      (others.size() < 2 || std::find(others.begin(), others.end(), addsTo) != others.end())) {
    // A new entry needs no journal either: its zones are marked taken, then
    // its inode and blocks (in those zones, unseen), then the folder block
    // that holds the entry or the folder's extra descriptor with the new
    // run, and last the folder's inode. A kill in between leaves zones taken
    // that nothing uses, or the entry in place with the folder's old times;
    // an entry in a block past the folder's old size is unseen until the
    // folder's inode counts it.
    std::stable_partition(others.begin(), others.end(), [&](const BlockKey& k) { return !(k == addsTo); });
    if ((r = writeBlocks(v, bitmaps)) >= 0 && (r = writeBlocks(v, fresh)) >= 0) r = writeBlocks(v, others);
    return finish(r);
  }
  const bool ordered = n == 1 || (others.size() + fresh.size() == 1 && takes != frees);
  if (ordered) {
    // One block besides the bitmaps needs no journal: a step that only takes
    // zones marks them before the block points at them, one that only frees
    // them drops the pointer first. A kill in between leaves zones taken
    // that nothing uses, never a pointer to a free zone. A 1 KiB block is
    // written whole or not at all.
    others.insert(others.end(), fresh.begin(), fresh.end());
    if (takes) {
      if ((r = writeBlocks(v, bitmaps)) >= 0) r = writeBlocks(v, others);
    } else {
      if ((r = writeBlocks(v, others)) >= 0) r = writeBlocks(v, bitmaps);
    }
    return finish(r);
  }
  std::vector<BlockKey> all;
  for (const auto& [at, b] : v.pending) all.push_back(at);
  if (n <= kLogEntries && 2 + 2 * n <= logSectors) {
    // The copies side by side after the header, in one write; then the
    // header that names them, the blocks in place, and the header emptied.
    std::vector<uint8_t> copies(n * 1024);
    PfsBlock h{};
    storeLe32(h.data(), kLogMagic);
    storeLe16(h.data() + 4, (uint16_t)n);
    size_t i = 0;
    for (const auto& [at, b] : v.pending) {
      memcpy(copies.data() + i * 1024, b.data(), 1024);
      uint8_t* e = h.data() + 8 + 8 * i;
      storeLe32(e, at.second);
      storeLe16(e + 4, at.first);
      storeLe16(e + 6, (uint16_t)(2 + 2 * i));
      ++i;
    }
    uint32_t sum = 0;
    for (size_t off = 8; off < h.size(); off += 4) sum += loadLe32(h.data() + off);
    storeLe16(h.data() + 6, (uint16_t)sum);
    if ((r = writeSectors(v, 0, logSector + 2, (uint32_t)(2 * n), copies.data())) >= 0 &&
        (r = writeSectors(v, 0, logSector, 2, h.data())) >= 0 && (r = writeBlocks(v, all)) >= 0) {
      PfsBlock empty{};
      storeLe32(empty.data(), kLogMagic);
      r = writeSectors(v, 0, logSector, 2, empty.data());
    }
    return finish(r);
  }
  // More than the journal holds (a very long run list): the bitmaps first,
  // so that nothing ever points at a zone marked free.
  others.insert(others.end(), fresh.begin(), fresh.end());
  std::sort(others.begin(), others.end());
  if ((r = writeBlocks(v, bitmaps)) >= 0) r = writeBlocks(v, others);
  return finish(r);
}

}  // namespace storage::pfs

namespace storage {

int pfsCountFree(PfsVolume& v, uint64_t& freeZones) {
  uint32_t zone;
  return pfsFreeZones(*v.img, v.spans, zone, freeZones);
}

}  // namespace storage
