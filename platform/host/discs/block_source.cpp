/*
 * Serves disc reads from fixed-size blocks through a four-slot cache that evicts the slot used
 * longest ago. readSectors turns a sector range into a byte range, and readBytes splits that range
 * at block boundaries. blockAt maps each block to its source block, then finds it in the cache or
 * decodes it into the evicted slot.
 */
#include "platform/host/discs/block_source.h"

#include <algorithm>
#include <cstring>

namespace discs {

const uint8_t* BlockSource::blockAt(uint64_t index) {
  if (index >= blockCount) return nullptr;
  index = sourceOf(index);
  ++clock_;
  Slot* oldest = &cache_[0];
  for (Slot& s : cache_) {
    if (s.index == index) {
      s.lastUse = clock_;
      return s.bytes.data();
    }
    if (s.lastUse < oldest->lastUse) oldest = &s;
  }
  // The slot is marked empty before decoding, so a failed decode leaves no index pointing at
  // half-written bytes.
  oldest->index = ~0ull;
  oldest->bytes.resize(blockBytes);
  if (decodeBlock(index, oldest->bytes.data()) < 0) return nullptr;
  oldest->index = index;
  oldest->lastUse = clock_;
  return oldest->bytes.data();
}

int BlockSource::readBytes(uint64_t pos, uint64_t size, uint8_t* out) {
  // Comparing size with discBytes - pos means pos + size can never overflow.
  if (pos > discBytes || size > discBytes - pos || blockBytes == 0) return -1;
  for (uint64_t done = 0; done < size;) {
    const uint64_t at = pos + done;
    const uint8_t* block = blockAt(at / blockBytes);
    if (!block) return -1;
    const uint32_t off = (uint32_t)(at % blockBytes);
    const uint64_t part = std::min<uint64_t>(size - done, blockBytes - off);
    memcpy(out + done, block + off, (size_t)part);
    done += part;
  }
  return 0;
}

int BlockSource::readSectors(uint64_t lba, uint32_t count, uint8_t* out) {
  if (lba > sectorCount() || count > sectorCount() - lba) return -1;
  return readBytes(lba * kSectorBytes, (uint64_t)count * kSectorBytes, out);
}

}  // namespace discs
