// HDLoader game partitions on a hard-disk image: the game header 0x808
// sectors into the partition, as the PC injector writes it and the console's
// loaders read it.
#include <algorithm>
#include <cstring>

#include "platform/fileio.h"
#include "platform/host/disks/apa_image.h"

namespace storage {

namespace {

int readHeader(const HddImage& img, uint32_t partStart, uint8_t h[kHdlHeaderSize]) {
  return sectorRead(img, (uint64_t)partStart + kHdlHeaderSector, 2, h);
}

}  // namespace

int hdlRead(const HddImage& img, uint32_t partStart, HdlGame& game) {
  uint8_t h[kHdlHeaderSize];
  int r = readHeader(img, partStart, h);
  if (r < 0) return r;
  return decodeHdlHeader(h, game) ? 0 : kFioErrIo;
}

int hdlRetitle(HddImage& img, uint32_t partStart, const std::string& title) {
  uint8_t h[kHdlHeaderSize];
  HdlGame game;
  int r = readHeader(img, partStart, h);
  if (r < 0) return r;
  if (!decodeHdlHeader(h, game)) return kFioErrIo;
  if (!retitleHdlHeader(h, title)) return kFioErrInvalid;
  if ((r = sectorWrite(img, (uint64_t)partStart + kHdlHeaderSector, 2, h)) < 0) return r;
  return sectorSync(img);
}

int hdlInject(HddImage& img, const std::string& partition, const HdlGame& game,
              const std::vector<uint8_t>& discData, int64_t now) {
  uint8_t h[kHdlHeaderSize];
  HdlGame placed = game;
  placed.pieces.clear();
  if (!encodeHdlHeader(placed, h)) return kFioErrInvalid;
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
  if (pieces.size() > kHdlMaxPieces) return kFioErrNoSpace;

  uint64_t done = 0;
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
    placed.pieces.push_back({(uint32_t)(done / 2048), p.dataLba, (uint32_t)((size + 1023) / 1024 * 1024)});
    done += size;
  }
  if (done < discData.size()) {
    apaRemove(img, partition);
    return kFioErrNoSpace;
  }
  encodeHdlHeader(placed, h);
  if ((r = sectorWrite(img, (uint64_t)main.start + kHdlHeaderSector, 2, h)) < 0) return r;
  return sectorSync(img);
}

}  // namespace storage
