#include "platform/host/discs/chd_file.h"

#include <array>
#include <cstring>

#include "platform/host/discs/block_source.h"
#include "platform/host/discs/chd_bits.h"
#include "platform/host/discs/chd_codecs.h"
#include "platform/host/discs/chd_huffman.h"

namespace discs {
namespace {

// How the map says a hunk is kept.
enum : uint8_t {
  kCodec0 = 0,  // 0-3: through the header's codec of that number
  kPlain = 4,
  kSelf = 5,
  kParent = 6,
  kRunSmall = 7,
  kRunLarge = 8,
  kSelf0 = 9,
  kSelf1 = 10,
  kParentSelf = 11,
  kParent0 = 12,
  kParent1 = 13,
  // Our own, for maps kept uncompressed: a plain hunk with no CRC, and a
  // hunk of zeros (an entry of 0).
  kPlainUnchecked = 0xFD,
  kZeros = 0xFE,
};

constexpr size_t kEntry = 12;
// A DVD-9 holds under 8.5 GB: a header claiming far more is damaged (the
// map's memory follows the hunk count).
constexpr uint64_t kMaxLogicalBytes = 10ull << 30;
constexpr uint64_t kMaxCompressedMap = 64u << 20;
constexpr int kMaxMetadataEntries = 64;

uint64_t be(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}
void putBe(uint8_t* p, int n, uint64_t v) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = (uint8_t)v;
}

int readCompressedMap(ChdFile& chd, std::string& why) {
  uint8_t h[16];
  if (readPcFile(chd.file, chd.mapOffset, h, sizeof h) < 0) {
    why = "is a CHD file cut short (its hunk map is missing)";
    return -1;
  }
  const uint64_t packedBytes = be(h, 4);
  uint64_t offset = be(h + 4, 6);
  const uint16_t wantCrc = (uint16_t)be(h + 10, 2);
  const int lengthBits = h[12], selfBits = h[13], parentBits = h[14];
  if (packedBytes > kMaxCompressedMap || chd.mapOffset + 16 + packedBytes > chd.file.size) {
    why = "is a damaged CHD file (its hunk map runs past the file's end)";
    return -1;
  }
  if (lengthBits > 32 || selfBits > 32 || parentBits > 32) {
    why = "is a damaged CHD file (its hunk map is unreadable)";
    return -1;
  }
  chd.mapEnd = chd.mapOffset + 16 + packedBytes;
  std::vector<uint8_t> packed((size_t)packedBytes);
  if (readPcFile(chd.file, chd.mapOffset + 16, packed.data(), packed.size()) < 0) return -1;
  BitReader bits(packed.data(), packed.size());
  Huffman types(16, 8);
  if (importTreeRle(types, bits) < 0) {
    why = "is a damaged CHD file (its hunk map is unreadable)";
    return -1;
  }
  chd.map.assign((size_t)chd.hunkCount * kEntry, 0);
  // First every hunk's type, runs of the last one coded as counts.
  uint8_t last = 0;
  uint32_t repeat = 0;
  for (uint64_t i = 0; i < chd.hunkCount; ++i) {
    uint8_t* e = &chd.map[(size_t)i * kEntry];
    if (repeat > 0) {
      e[0] = last;
      --repeat;
      continue;
    }
    const uint32_t v = decodeOne(types, bits);
    if (v == kRunSmall) {
      e[0] = last;
      repeat = 2 + decodeOne(types, bits);
    } else if (v == kRunLarge) {
      e[0] = last;
      repeat = 2 + 16 + (decodeOne(types, bits) << 4);
      repeat += decodeOne(types, bits);
    } else {
      e[0] = last = (uint8_t)v;
    }
    if (types.bad || bits.overrun()) break;
  }
  // Then each hunk's length, offset and CRC as its type needs them.
  uint64_t lastSelf = 0, lastParent = 0;
  const uint64_t unitsPerHunk = chd.hunkBytes / chd.unitBytes;
  for (uint64_t i = 0; i < chd.hunkCount && !types.bad && !bits.overrun(); ++i) {
    uint8_t* e = &chd.map[(size_t)i * kEntry];
    uint64_t at = offset, length = 0;
    uint16_t crc = 0;
    switch (e[0]) {
      case 0: case 1: case 2: case 3:
        length = bits.read(lengthBits);
        offset += length;
        crc = (uint16_t)bits.read(16);
        break;
      case kPlain:
        length = chd.hunkBytes;
        offset += length;
        crc = (uint16_t)bits.read(16);
        break;
      case kSelf:
        at = lastSelf = bits.read(selfBits);
        break;
      case kParent:
        at = lastParent = bits.read(parentBits);
        break;
      case kSelf1:
        ++lastSelf;
        [[fallthrough]];
      case kSelf0:
        e[0] = kSelf;
        at = lastSelf;
        break;
      case kParentSelf:
        e[0] = kParent;
        at = lastParent = i * unitsPerHunk;
        break;
      case kParent1:
        lastParent += unitsPerHunk;
        [[fallthrough]];
      case kParent0:
        e[0] = kParent;
        at = lastParent;
        break;
      default:
        types.bad = true;
        break;
    }
    putBe(e + 1, 3, length);
    putBe(e + 4, 6, at);
    putBe(e + 10, 2, crc);
  }
  if (types.bad || bits.overrun()) {
    why = "is a damaged CHD file (its hunk map is unreadable)";
    return -1;
  }
  if (crc16(chd.map.data(), chd.map.size()) != wantCrc) {
    why = "is a damaged CHD file (its hunk map fails its check)";
    return -1;
  }
  return 0;
}

// Without a map codec each hunk has four bytes: its offset in hunks, 0 for
// a hunk of zeros.
int readPlainMap(ChdFile& chd, std::string& why) {
  const uint64_t bytes = chd.hunkCount * 4;
  if (chd.mapOffset + bytes > chd.file.size) {
    why = "is a damaged CHD file (its hunk map runs past the file's end)";
    return -1;
  }
  chd.mapEnd = chd.mapOffset + bytes;
  std::vector<uint8_t> raw((size_t)bytes);
  if (readPcFile(chd.file, chd.mapOffset, raw.data(), raw.size()) < 0) return -1;
  chd.map.assign((size_t)chd.hunkCount * kEntry, 0);
  for (uint64_t i = 0; i < chd.hunkCount; ++i) {
    uint8_t* e = &chd.map[(size_t)i * kEntry];
    const uint64_t at = be(&raw[(size_t)i * 4], 4) * chd.hunkBytes;
    e[0] = at == 0 ? kZeros : kPlainUnchecked;
    putBe(e + 1, 3, at == 0 ? 0 : chd.hunkBytes);
    putBe(e + 4, 6, at);
  }
  return 0;
}

}  // namespace

uint16_t crc16(const uint8_t* data, size_t size) {
  // CRC-16/CCITT (0x1021, from 0xFFFF, most significant bit first), eight
  // bytes a step: t[j][b] is the register after byte b and then j zeros, and
  // the register folds into the step's first two bytes. A 4 GB disc's map is
  // 12 MB; a byte at a time took most of the time to open it.
  static const auto t = [] {
    std::array<std::array<uint16_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 8;
      for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
      t[0][i] = (uint16_t)c;
    }
    for (int j = 1; j < 8; ++j)
      for (int i = 0; i < 256; ++i)
        t[(size_t)j][(size_t)i] = (uint16_t)(t[(size_t)j - 1][(size_t)i] << 8) ^ t[0][t[(size_t)j - 1][(size_t)i] >> 8];
    return t;
  }();
  uint16_t crc = 0xFFFF;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint8_t* d = data + i;
    crc = t[7][d[0] ^ (crc >> 8)] ^ t[6][d[1] ^ (crc & 0xFF)] ^ t[5][d[2]] ^ t[4][d[3]] ^ t[3][d[4]] ^ t[2][d[5]] ^
          t[1][d[6]] ^ t[0][d[7]];
  }
  for (; i < size; ++i) crc = (uint16_t)(crc << 8) ^ t[0][(crc >> 8) ^ data[i]];
  return crc;
}

int openChd(const std::string& path, ChdFile& chd, std::string& why) {
  uint8_t h[kChdHeaderBytes];
  if (openPcFile(path, chd.file) < 0 || readPcFile(chd.file, 0, h, 16) < 0) {
    why = "is a CHD file cut short";
    return -1;
  }
  const uint32_t version = (uint32_t)be(h + 12, 4);
  if (version != 5) {
    why = "is a CHD file of version " + std::to_string(version) + "; the drive reads version 5 only (chdman copy makes one)";
    return -1;
  }
  if (readPcFile(chd.file, 0, h, sizeof h) < 0 || be(h + 8, 4) < kChdHeaderBytes) {
    why = "is a CHD file cut short";
    return -1;
  }
  for (int i = 0; i < 4; ++i) chd.codecs[i] = (uint32_t)be(h + 16 + 4 * i, 4);
  chd.logicalBytes = be(h + 32, 8);
  chd.mapOffset = be(h + 40, 8);
  chd.metaOffset = be(h + 48, 8);
  chd.hunkBytes = (uint32_t)be(h + 56, 4);
  chd.unitBytes = (uint32_t)be(h + 60, 4);
  bool parent = false;
  for (int i = 0; i < 20; ++i) parent |= h[104 + i] != 0;
  if (parent) {
    why = "is a CHD file that needs its parent CHD, which the drive does not read";
    return -1;
  }
  for (uint32_t c : chd.codecs) {
    if (c != 0 && !knownChdCodec(c)) {
      const char name[5] = {(char)(c >> 24), (char)(c >> 16), (char)(c >> 8), (char)c, 0};
      why = std::string("is a CHD file compressed with '") + name + "', which the drive does not read";
      return -1;
    }
  }
  if (chd.hunkBytes == 0 || chd.hunkBytes > kMaxBlockBytes || chd.unitBytes == 0 || chd.hunkBytes % chd.unitBytes ||
      chd.logicalBytes == 0 || chd.logicalBytes > kMaxLogicalBytes || chd.mapOffset < kChdHeaderBytes) {
    why = "is a damaged CHD file (its header gives an impossible size)";
    return -1;
  }
  chd.hunkCount = (chd.logicalBytes + chd.hunkBytes - 1) / chd.hunkBytes;
  return chd.codecs[0] == 0 ? readPlainMap(chd, why) : readCompressedMap(chd, why);
}

uint64_t hunkSource(const ChdFile& chd, uint64_t index) {
  const uint64_t start = index;
  if (index >= chd.hunkCount) return index;
  for (const uint8_t* e = &chd.map[(size_t)index * kEntry]; e[0] == kSelf; e = &chd.map[(size_t)index * kEntry]) {
    const uint64_t from = be(e + 4, 6);
    if (from >= index) return start;
    index = from;
  }
  return index;
}

int readHunk(ChdFile& chd, uint64_t index, uint8_t* out) {
  if (index >= chd.hunkCount) return -1;
  const uint8_t* e = &chd.map[(size_t)index * kEntry];
  // A copy of an earlier hunk: sources only ever point back, so the chain ends.
  while (e[0] == kSelf) {
    const uint64_t from = be(e + 4, 6);
    if (from >= index) return -1;
    index = from;
    e = &chd.map[(size_t)index * kEntry];
  }
  const uint8_t type = e[0];
  const uint64_t length = be(e + 1, 3), at = be(e + 4, 6);
  if (type == kZeros) {
    memset(out, 0, chd.hunkBytes);
    return 0;
  }
  if (type > kPlain && type != kPlainUnchecked) return -1;  // a parent's hunk: there is none
  // Stored bytes lie after the header, before or after the map but not in
  // it, and inside the file; a codec never needs more than a hunk.
  if (length == 0 || length > chd.hunkBytes || at < kChdHeaderBytes || at + length > chd.file.size ||
      (at < chd.mapEnd && at + length > chd.mapOffset))
    return -1;
  if (type == kPlain || type == kPlainUnchecked) {
    if (length != chd.hunkBytes || readPcFile(chd.file, at, out, chd.hunkBytes) < 0) return -1;
  } else {
    const uint32_t codec = chd.codecs[type];
    if (codec == 0) return -1;
    chd.packed.resize((size_t)length);
    if (readPcFile(chd.file, at, chd.packed.data(), chd.packed.size()) < 0) return -1;
    if (decompressChdHunk(codec, chd.packed.data(), chd.packed.size(), out, chd.hunkBytes) < 0) return -1;
  }
  if (type != kPlainUnchecked && crc16(out, chd.hunkBytes) != (uint16_t)be(e + 10, 2)) return -1;
  return 0;
}

std::string chdMetadata(const ChdFile& chd, uint32_t tag) {
  uint64_t at = chd.metaOffset;
  for (int n = 0; at != 0 && n < kMaxMetadataEntries; ++n) {
    uint8_t h[16];
    if (readPcFile(chd.file, at, h, sizeof h) < 0) return "";
    const uint64_t length = be(h + 5, 3), next = be(h + 8, 8);
    if ((uint32_t)be(h, 4) == tag) {
      std::string data((size_t)length, '\0');
      if (readPcFile(chd.file, at + 16, data.data(), data.size()) < 0) return "";
      return data;
    }
    at = next;
  }
  return "";
}

}  // namespace discs
