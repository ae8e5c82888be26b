// A disc held in equal blocks (CSO blocks, CHD hunks) that each decompress on
// their own: a sector read decodes only the blocks it touches, and the few
// most recent ones stay decoded for the next read.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/host/discs/disc_source.h"

namespace discs {

// No container this reader knows needs larger blocks; a header claiming more
// is damaged (it would set what is allocated).
constexpr uint32_t kMaxBlockBytes = 1u << 20;

struct BlockSource : SectorSource {
  uint32_t blockBytes = 0;
  uint64_t blockCount = 0;
  uint64_t discBytes = 0;  // the disc's own size: the last block may hold less

  uint64_t sectorCount() const override { return discBytes / kSectorBytes; }
  int readSectors(uint64_t lba, uint32_t count, uint8_t* out) override;

  // Block `index` whole into out (blockBytes): 0, or negative when it is
  // damaged. Past the disc's end a last block is filled with zeros.
  virtual int decodeBlock(uint64_t index, uint8_t* out) = 0;
  // The block whose bytes block `index` holds: itself, or the one it copies
  // (a CHD hunk copied from an earlier one shares that one's cache slot).
  virtual uint64_t sourceOf(uint64_t index) { return index; }
  // Block `index` decoded, through the cache; nullptr when damaged.
  const uint8_t* blockAt(uint64_t index);
  // `size` bytes from byte `pos` of the disc.
  int readBytes(uint64_t pos, uint64_t size, uint8_t* out);

 private:
  struct Slot {
    uint64_t index = ~0ull;
    uint64_t lastUse = 0;
    std::vector<uint8_t> bytes;
  };
  std::array<Slot, 4> cache_;
  uint64_t clock_ = 0;
};

}  // namespace discs
