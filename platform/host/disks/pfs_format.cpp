// An empty PFS file system inside a partition, laid out the way the
// console's formatter does it, so that the console and its PC tools mount it;
// and the free space of one, counted from its bitmaps.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/fileio.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/pfs_blocks.h"

namespace storage {

namespace {

constexpr uint32_t kPfsMagic = 0x50465300;
constexpr uint32_t kPfsLogMagic = 0x5046534C;
constexpr uint32_t kInodeMagic = 0x53454744;  // "SEGD"
constexpr uint32_t kZone = 8192;
constexpr uint32_t kZoneSectors = kZone / kSectorBytes;
constexpr uint32_t kSuperSector = 0x2000;  // 4 MB in: after the attribute area
constexpr uint32_t kLogZones = 16;         // 128 KB of journal


void putRun(uint8_t* p, uint32_t zone, uint16_t sub, uint16_t count) {
  storeLe32(p, zone);
  storeLe16(p + 4, sub);
  storeLe16(p + 6, count);
}

// Bitmap zones for n zones, as the console's driver sizes them.
uint32_t bitmapZones(uint32_t n, uint32_t zoneSectors) {
  uint32_t bytes = n / 8 + n % 8;
  uint32_t sectors = bytes / kSectorBytes + bytes % kSectorBytes;
  return (sectors + zoneSectors - 1) / zoneSectors;
}

// A sub-partition's bitmap with its first `used` zones taken.
int writeBitmap(HddImage& img, uint64_t lba, uint32_t zones, uint32_t used) {
  std::vector<uint8_t> bits((size_t)zones * kZone, 0);
  for (uint32_t z = 0; z < used; ++z) bits[z / 8] |= (uint8_t)(1u << (z % 8));
  return sectorWrite(img, lba, zones * kZoneSectors, bits.data());
}

// Zones of sub i: zone 0 of a sub holds its APA header.
int formatSub(HddImage& img, const PfsSpan& s) {
  uint32_t n = s.length / kZoneSectors;
  uint32_t b = bitmapZones(n, kZoneSectors);
  return writeBitmap(img, (uint64_t)s.start + kZoneSectors, b, 1 + b);
}

struct Super {
  uint8_t sector[kSectorBytes];
  uint32_t zoneSize = 0;
  uint32_t numSubs = 0;
};

int readSuper(const HddImage& img, const std::vector<PfsSpan>& spans, Super& s) {
  if (spans.empty() || spans[0].length <= kSuperSector + 1) return kFioErrIo;
  int r = sectorRead(img, (uint64_t)spans[0].start + kSuperSector, 1, s.sector);
  if (r < 0) return r;
  s.zoneSize = loadLe32(s.sector + 0x10);
  s.numSubs = loadLe32(s.sector + 0x14);
  uint32_t version = loadLe32(s.sector + 4);
  bool zoneOk = s.zoneSize >= 2048 && s.zoneSize <= 128 * 1024 && !(s.zoneSize & (s.zoneSize - 1));
  if (loadLe32(s.sector) != kPfsMagic || version == 0 || version > 3 || !zoneOk || s.numSubs + 1 > spans.size())
    return kFioErrIo;
  return 0;
}

}  // namespace

int pfsFormat(HddImage& img, const std::vector<PfsSpan>& spans, int64_t now) {
  if (spans.empty() || spans[0].length < 0x40000) return kFioErrInvalid;
  const PfsSpan& main = spans[0];
  uint32_t n = main.length / kZoneSectors;
  uint32_t superZone = kSuperSector / kZoneSectors;
  uint32_t b = bitmapZones(n, kZoneSectors);
  uint32_t log = superZone + 1 + b;
  uint32_t root = log + kLogZones;
  uint64_t base = main.start;
  std::vector<uint8_t> zone(kZone, 0);

  int r = writeBitmap(img, base + kSuperSector + kZoneSectors, b, root + 2);
  if (r < 0) return r;
  for (size_t i = 1; i < spans.size(); ++i)
    if ((r = formatSub(img, spans[i])) < 0) return r;

  // Journal: a header with nothing to replay.
  storeLe32(zone.data(), kPfsLogMagic);
  if ((r = sectorWrite(img, base + (uint64_t)log * kZoneSectors, kZoneSectors, zone.data())) < 0) return r;

  // Root folder: its inode, and one block holding "." and "..".
  std::fill(zone.begin(), zone.end(), 0);
  uint8_t* in = zone.data();
  storeLe32(in + 4, kInodeMagic);
  putRun(in + 0x08, root, 0, 1);
  putRun(in + 0x18, root, 0, 1);
  putRun(in + 0x28, root, 0, 1);
  putRun(in + 0x30, root + 1, 0, 1);
  storeLe16(in + 0x3B8, 0x11FF);
  storeLe16(in + 0x3BA, 0x00A0);
  for (size_t off : {0x3C0, 0x3C8, 0x3D0}) apaTime(now, in + off);
  storeLe32(in + 0x3D8, 512);
  storeLe32(in + 0x3E0, 2);
  storeLe32(in + 0x3E4, 2);
  storeLe32(in + 0x3E8, 1);
  storeLe32(in, apaChecksum(in));
  if ((r = sectorWrite(img, base + (uint64_t)root * kZoneSectors, kZoneSectors, zone.data())) < 0) return r;
  std::fill(zone.begin(), zone.end(), 0);
  pfs::putRecord(zone.data(), PfsRef{root, 0}, ".", 0x1000 | 12);
  pfs::putRecord(zone.data() + 12, PfsRef{root, 0}, "..", 0x1000 | 500);
  if ((r = sectorWrite(img, base + (uint64_t)(root + 1) * kZoneSectors, kZoneSectors, zone.data())) < 0) return r;

  // The superblock (and its copy) last: until it is there, nothing mounts.
  std::fill(zone.begin(), zone.end(), 0);
  uint8_t* s = zone.data();
  storeLe32(s, kPfsMagic);
  storeLe32(s + 4, 3);
  storeLe32(s + 8, 0x0202);
  storeLe32(s + 0x10, kZone);
  storeLe32(s + 0x14, (uint32_t)spans.size() - 1);
  putRun(s + 0x18, log, 0, kLogZones);
  putRun(s + 0x20, root, 0, 1);
  memcpy(s + kSectorBytes, s, kSectorBytes);
  return sectorWrite(img, base + kSuperSector, kZoneSectors, zone.data());
}

int pfsAddSubs(HddImage& img, const std::vector<PfsSpan>& spans) {
  Super s;
  int r = readSuper(img, spans, s);
  if (r < 0) return r;
  if (s.zoneSize != kZone) return 0;  // left to the console's driver, which takes them in at mount
  for (size_t i = s.numSubs + 1; i < spans.size(); ++i)
    if ((r = formatSub(img, spans[i])) < 0) return r;
  storeLe32(s.sector + 0x14, (uint32_t)spans.size() - 1);
  uint8_t both[2 * kSectorBytes];
  memcpy(both, s.sector, kSectorBytes);
  memcpy(both + kSectorBytes, s.sector, kSectorBytes);
  return sectorWrite(img, (uint64_t)spans[0].start + kSuperSector, 2, both);
}

int pfsFreeZones(const HddImage& img, const std::vector<PfsSpan>& spans, uint32_t& zoneSize,
                 uint64_t& freeZones) {
  Super s;
  int r = readSuper(img, spans, s);
  if (r < 0) return r;
  zoneSize = s.zoneSize;
  freeZones = 0;
  uint32_t zs = s.zoneSize / kSectorBytes;
  std::vector<uint8_t> chunk(64 * 1024);
  for (uint32_t i = 0; i <= s.numSubs; ++i) {
    uint64_t n = spans[i].length / zs;
    uint64_t lba = (uint64_t)spans[i].start + (i == 0 ? kSuperSector + zs : zs);
    for (uint64_t z = 0; z < n;) {
      uint64_t bytes = std::min<uint64_t>(chunk.size(), (n - z + 7) / 8);
      uint32_t sectors = (uint32_t)((bytes + kSectorBytes - 1) / kSectorBytes);
      if ((r = sectorRead(img, lba, sectors, chunk.data())) < 0) return r;
      for (uint64_t k = 0; k < bytes * 8 && z < n; ++k, ++z)
        if (!(chunk[k / 8] >> (k % 8) & 1)) ++freeZones;
      lba += sectors;
    }
  }
  return 0;
}

}  // namespace storage
