// HDLoader game partitions on a hard-disk image: the game header 0x808
// sectors into the partition, as the PC injector writes it and the console's
// loaders read it.
#include <algorithm>
#include <cstring>

#include "platform/fileio.h"
#include "platform/host/disks/apa_image.h"

namespace storage {

namespace {

constexpr uint32_t kHdlMagic = 0xDEADFEED;
constexpr size_t kTitle = 0x08, kTitleSize = 160, kCompat = 0xA9, kDmaType = 0xAA, kDmaMode = 0xAB,
                 kStartup = 0xAC, kStartupSize = 60, kDiscType = 0xEC, kPieceCount = 0xF0, kPieces = 0xF4;
constexpr int kMaxPieces = 65;

uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

std::string field(const uint8_t* p, size_t cap) {
  const char* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, cap));
}

int readHeader(const HddImage& img, uint32_t partStart, uint8_t h[1024]) {
  int r = sectorRead(img, (uint64_t)partStart + kHdlHeaderSector, 2, h);
  if (r < 0) return r;
  return get32(h) == kHdlMagic ? 0 : kFioErrIo;
}

}  // namespace

int hdlRead(const HddImage& img, uint32_t partStart, HdlGame& game) {
  uint8_t h[1024];
  int r = readHeader(img, partStart, h);
  if (r < 0) return r;
  game.title = field(h + kTitle, kTitleSize);
  game.startup = field(h + kStartup, kStartupSize);
  game.discType = get32(h + kDiscType);
  game.compatFlags = h[kCompat];
  game.dmaType = h[kDmaType];
  game.dmaMode = h[kDmaMode];
  return 0;
}

int hdlRetitle(HddImage& img, uint32_t partStart, const std::string& title) {
  if (title.empty() || title.size() >= kTitleSize) return kFioErrInvalid;
  uint8_t h[1024];
  int r = readHeader(img, partStart, h);
  if (r < 0) return r;
  memset(h + kTitle, 0, kTitleSize);
  memcpy(h + kTitle, title.data(), title.size());
  if ((r = sectorWrite(img, (uint64_t)partStart + kHdlHeaderSector, 2, h)) < 0) return r;
  return sectorSync(img);
}

int hdlInject(HddImage& img, const std::string& partition, const HdlGame& game,
              const std::vector<uint8_t>& discData, int64_t now) {
  if (game.title.empty() || game.title.size() >= kTitleSize || game.startup.size() >= kStartupSize)
    return kFioErrInvalid;
  // Game data starts 4 MB into the main and 1 MB into each sub; one 128 MB
  // chunk more than the data when that does not leave room for those.
  uint64_t need = discData.size() + (4u << 20) + (discData.size() / (128u << 20) + 1) * (2u << 20);
  uint64_t sizeMb = (need + (128u << 20) - 1) / (128u << 20) * 128;
  int r = apaCreate(img, partition, sizeMb, 0x1337, now);
  if (r < 0) return r;
  ApaTable t;
  if ((r = apaScan(img, t)) < 0) return r;
  int i = t.find(partition);
  if (i < 0) return kFioErrIo;
  const ApaEntry& main = t.entries[(size_t)i];
  struct Where {
    uint32_t start, dataLba;
    uint64_t capacity;
  };
  std::vector<Where> pieces{{main.start, main.start + 0x2000u, (uint64_t)(main.length - 0x2000u) * kSectorBytes}};
  for (uint32_t s : main.subStarts)
    for (const ApaEntry& e : t.entries)
      if (e.start == s) pieces.push_back({e.start, e.start + 0x800u, (uint64_t)(e.length - 0x800u) * kSectorBytes});
  if ((int)pieces.size() > kMaxPieces) return kFioErrNoSpace;

  uint8_t h[1024] = {};
  put32(h, kHdlMagic);
  h[6] = 1;  // version
  memcpy(h + kTitle, game.title.data(), game.title.size());
  h[kCompat] = game.compatFlags;
  h[kDmaType] = game.dmaType;
  h[kDmaMode] = game.dmaMode;
  memcpy(h + kStartup, game.startup.data(), game.startup.size());
  put32(h + kDiscType, game.discType);
  uint64_t done = 0;
  int used = 0;
  std::vector<uint8_t> sector(2048);
  for (const Where& p : pieces) {
    if (done >= discData.size()) break;
    // Pieces hold whole 512 KB steps, so that the table's values stay
    // multiples of 256 as the console's readers expect.
    uint64_t size = std::min<uint64_t>(discData.size() - done, p.capacity);
    if (done + size < discData.size()) size = size / (512 * 1024) * (512 * 1024);
    uint64_t lba = p.dataLba;
    for (uint64_t off = 0; off < size; off += 2048, lba += 4) {
      std::fill(sector.begin(), sector.end(), 0);
      memcpy(sector.data(), discData.data() + done + off, std::min<uint64_t>(2048, size - off));
      if ((r = sectorWrite(img, lba, 4, sector.data())) < 0) return r;
    }
    uint8_t* e = h + kPieces + 12 * used;
    put32(e, (uint32_t)(done / 2048));
    put32(e + 4, p.dataLba);
    put32(e + 8, (uint32_t)((size + 1023) / 1024 * 1024));
    done += size;
    ++used;
  }
  if (done < discData.size()) {
    apaRemove(img, partition);
    return kFioErrNoSpace;
  }
  put32(h + kPieceCount, (uint32_t)used);
  if ((r = sectorWrite(img, (uint64_t)main.start + kHdlHeaderSector, 2, h)) < 0) return r;
  return sectorSync(img);
}

}  // namespace storage
