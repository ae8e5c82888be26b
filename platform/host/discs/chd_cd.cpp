// CHD's CD codecs. A hunk holds whole frames of 2352 sector bytes and 96
// subcode bytes. cdzl, cdlz and cdzs keep, first, one bit a frame telling
// whether its sync and error-correction bytes were left out, then the length of the compressed sectors, the
// sectors, and the subcode. A frame whose sync and error-correction bytes
// were left out gets them back before the hunk's CRC is checked. cdfl keeps the sectors as FLAC samples, big-end
// first, then the subcode deflated.
#include <cstring>
#include <vector>

#include "platform/host/discs/chd_codecs.h"
#include "platform/host/discs/chd_file.h"
#include "platform/host/discs/inflate_lz4.h"

namespace discs {
namespace {

constexpr size_t kFrame = 2448, kSector = 2352, kSubcode = 96;

// Frames apart from subcode in `parts`, interleaved again into out.
void interleave(const uint8_t* parts, size_t frames, uint8_t* out) {
  for (size_t f = 0; f < frames; ++f) {
    memcpy(out + f * kFrame, parts + f * kSector, kSector);
    memcpy(out + f * kFrame + kSector, parts + frames * kSector + f * kSubcode, kSubcode);
  }
}

// The CD-ROM sector's P and Q parity (ECMA-130 annex A): Reed-Solomon
// over GF(2^8) with x^8+x^4+x^3+x^2+1, computed over the header and data
// from byte 12. P runs down 86 columns of 24 bytes, Q along 52 diagonals
// of 43 bytes.
struct GfTables {
  uint8_t times2[256];
  uint8_t undo[256];
  GfTables() {
    for (int i = 0; i < 256; ++i) {
      const int j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
      times2[i] = (uint8_t)j;
      undo[i ^ j] = (uint8_t)i;
    }
  }
};

void parityBlock(const uint8_t* src, uint32_t majors, uint32_t minors, uint32_t majorStep, uint32_t minorStep,
                 uint8_t* dest) {
  static const GfTables gf;
  const uint32_t size = majors * minors;
  for (uint32_t major = 0; major < majors; ++major) {
    uint32_t at = (major >> 1) * majorStep + (major & 1);
    uint8_t a = 0, b = 0;
    for (uint32_t minor = 0; minor < minors; ++minor) {
      const uint8_t v = src[at];
      at += minorStep;
      if (at >= size) at -= size;
      a = gf.times2[a ^ v];
      b ^= v;
    }
    a = gf.undo[gf.times2[a] ^ b];
    dest[major] = a;
    dest[major + majors] = a ^ b;
  }
}

void restoreSyncAndParity(uint8_t* sector) {
  static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  memcpy(sector, sync, sizeof sync);
  // Mode 2's parity leaves the header out (it counts as zeros).
  uint8_t header[4];
  memcpy(header, sector + 12, 4);
  if (header[3] == 2) memset(sector + 12, 0, 4);
  parityBlock(sector + 12, 86, 24, 2, 86, sector + 2076);
  parityBlock(sector + 12, 52, 43, 86, 88, sector + 2248);
  memcpy(sector + 12, header, 4);
}

int decodeWith(uint32_t codec, const uint8_t* src, size_t n, uint8_t* out, size_t outBytes) {
  if (codec == fourCc("zlib")) return inflateRaw(src, n, out, outBytes);
  if (codec == fourCc("lzma")) return lzmaHunk(src, n, out, outBytes);
  return zstdHunk(src, n, out, outBytes);
}

}  // namespace

int cdHunk(uint32_t codec, const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes) {
  if (outBytes % kFrame) return -1;
  const size_t frames = outBytes / kFrame;
  thread_local std::vector<uint8_t> parts;
  parts.resize(frames * (kSector + kSubcode));
  if (codec == fourCc("cdfl")) {
    uint32_t block = (uint32_t)(frames * kSector / 4);
    while (block > kSector) block /= 2;
    size_t used = 0;
    if (flacHunk(src, srcBytes, parts.data(), frames * kSector, block, true, &used) < 0) return -1;
    if (inflateRaw(src + used, srcBytes - used, parts.data() + frames * kSector, frames * kSubcode) < 0) return -1;
    interleave(parts.data(), frames, out);
    return 0;
  }
  uint32_t sectorCodec, subcodeCodec;
  if (codec == fourCc("cdzl")) {
    sectorCodec = subcodeCodec = fourCc("zlib");
  } else if (codec == fourCc("cdlz")) {
    sectorCodec = fourCc("lzma");
    subcodeCodec = fourCc("zlib");
  } else if (codec == fourCc("cdzs")) {
    sectorCodec = subcodeCodec = fourCc("zstd");
  } else {
    return -1;
  }
  const size_t flagBytes = (frames + 7) / 8, lengthBytes = outBytes < 65536 ? 2 : 3;
  if (srcBytes < flagBytes + lengthBytes) return -1;
  size_t sectorsBytes = 0;
  for (size_t i = 0; i < lengthBytes; ++i) sectorsBytes = sectorsBytes << 8 | src[flagBytes + i];
  const size_t head = flagBytes + lengthBytes;
  if (sectorsBytes > srcBytes - head) return -1;
  if (decodeWith(sectorCodec, src + head, sectorsBytes, parts.data(), frames * kSector) < 0) return -1;
  if (decodeWith(subcodeCodec, src + head + sectorsBytes, srcBytes - head - sectorsBytes,
                 parts.data() + frames * kSector, frames * kSubcode) < 0)
    return -1;
  interleave(parts.data(), frames, out);
  for (size_t f = 0; f < frames; ++f)
    if (src[f / 8] & (1u << (f % 8))) restoreSyncAndParity(out + f * kFrame);
  return 0;
}

}  // namespace discs
