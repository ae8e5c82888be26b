// CSO and ZSO files: a 24-byte header, then one 32-bit index entry per block
// and one past the last, each the block's file position shifted right by the
// header's shift, its top bit a flag. In CSO v1 the flag marks a block kept
// plain, others are raw deflate; in ZSO it marks a plain block, others are
// lz4. In CSO v2 a block whose stored length reaches the block size is plain,
// and otherwise the flag chooses lz4 over deflate.
#include "platform/host/discs/cso_source.h"

#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/host/discs/block_source.h"
#include "platform/host/discs/inflate_lz4.h"
#include "platform/host/discs/pc_file.h"

namespace discs {
namespace {

constexpr uint32_t kHeaderBytes = 24;
constexpr uint32_t kFlag = 0x80000000u;


enum class Kind { CsoV1, CsoV2, Zso };

struct CsoSource : BlockSource {
  PcFile file;
  Kind kind = Kind::CsoV1;
  uint32_t shift = 0;
  std::vector<uint32_t> index;
  std::vector<uint8_t> packed;

  int decodeBlock(uint64_t i, uint8_t* out) override {
    const uint64_t start = (uint64_t)(index[i] & ~kFlag) << shift;
    const uint64_t end = (uint64_t)(index[i + 1] & ~kFlag) << shift;
    const bool flag = (index[i] & kFlag) != 0;
    // The block's own bytes on the disc: the last one may be short.
    const uint64_t want = std::min<uint64_t>(blockBytes, discBytes - i * blockBytes);
    // A block lies after the index, in the file, and before the next one.
    const uint64_t indexEnd = kHeaderBytes + 4ull * index.size();
    if (start < indexEnd || end < start || end > file.size) return -1;
    const uint64_t stored = end - start;
    const bool plain = kind == Kind::CsoV2 ? stored >= blockBytes : flag;
    if (plain) {
      if (stored < want) return -1;
      if (readPcFile(file, start, out, (size_t)want) < 0) return -1;
    } else {
      // Compressed data never needs more room than twice the block: more is a lie.
      if (stored == 0 || stored > 2ull * blockBytes + 64) return -1;
      packed.resize((size_t)stored);
      if (readPcFile(file, start, packed.data(), packed.size()) < 0) return -1;
      // A short last block may come packed whole, padded to the block size.
      const bool lz4 = kind == Kind::Zso || (kind == Kind::CsoV2 && flag);
      const int n = lz4 ? lz4BlockOf(packed.data(), packed.size(), out, (size_t)want, blockBytes)
                        : inflateRawUpTo(packed.data(), packed.size(), out, blockBytes);
      if (n != (int)want && n != (int)blockBytes) return -1;
    }
    if (want < blockBytes) memset(out + want, 0, blockBytes - want);
    return 0;
  }
};

}  // namespace

std::unique_ptr<SectorSource> openCsoFile(const std::string& path, std::string& why) {
  auto s = std::make_unique<CsoSource>();
  uint8_t h[kHeaderBytes];
  if (openPcFile(path, s->file) < 0 || readPcFile(s->file, 0, h, sizeof h) < 0) {
    why = "is a CSO file cut short";
    return nullptr;
  }
  const bool zso = !memcmp(h, "ZISO", 4);
  const uint8_t version = h[20];
  if (zso) {
    s->kind = Kind::Zso;
  } else if (version <= 1) {
    s->kind = Kind::CsoV1;
  } else if (version == 2) {
    s->kind = Kind::CsoV2;
  } else {
    why = "is a CSO file of version " + std::to_string(version) + ", which the drive does not read";
    return nullptr;
  }
  s->discBytes = (uint64_t)loadLe32(h + 8) | (uint64_t)loadLe32(h + 12) << 32;
  s->blockBytes = loadLe32(h + 16);
  s->shift = h[21];
  if (s->blockBytes < 512 || s->blockBytes > kMaxBlockBytes || s->shift > 31 || s->discBytes < 17ull * kSectorBytes) {
    why = "is a damaged CSO file (its header gives an impossible size)";
    return nullptr;
  }
  s->blockCount = (s->discBytes + s->blockBytes - 1) / s->blockBytes;
  // The index is in the file: its length is bounded by the file's, whatever
  // the disc size claims.
  if (kHeaderBytes + 4 * (s->blockCount + 1) > s->file.size) {
    why = "is a damaged CSO file (its block index runs past the file's end)";
    return nullptr;
  }
  s->index.resize((size_t)s->blockCount + 1);
  std::vector<uint8_t> raw(s->index.size() * 4);
  if (readPcFile(s->file, kHeaderBytes, raw.data(), raw.size()) < 0) {
    why = "cannot be read";
    return nullptr;
  }
  for (size_t i = 0; i < s->index.size(); ++i) s->index[i] = loadLe32(&raw[i * 4]);
  return s;
}

}  // namespace discs
