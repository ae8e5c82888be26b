#include "platform/host/discs/chd_huffman.h"

#include <algorithm>

namespace discs {

Huffman::Huffman(int codes, int bits)
    : numCodes(codes), maxBits(bits), lengths((size_t)codes), codes((size_t)codes), table((size_t)1 << bits) {}

int buildHuffman(Huffman& h) {
  uint32_t start[33] = {};
  for (int c = 0; c < h.numCodes; ++c) {
    if (h.lengths[(size_t)c] > h.maxBits) return -1;
    ++start[h.lengths[(size_t)c]];
  }
  // From the longest length down, each length's first code: a count that
  // does not pair up leaves a hole in the code space.
  uint32_t cur = 0;
  for (int len = 32; len > 0; --len) {
    const uint32_t next = (cur + start[len]) >> 1;
    if (len != 1 && next * 2 != cur + start[len]) return -1;
    start[len] = cur;
    cur = next;
  }
  // A complete code writes every table entry; only a partial one (a lone
  // 1-bit code) needs the rest cleared first.
  uint64_t covered = 0;
  for (int c = 0; c < h.numCodes; ++c)
    if (h.lengths[(size_t)c]) covered += 1ull << (h.maxBits - h.lengths[(size_t)c]);
  if (covered != h.table.size()) std::fill(h.table.begin(), h.table.end(), 0);
  for (int c = 0; c < h.numCodes; ++c) {
    const int len = h.lengths[(size_t)c];
    if (len == 0) continue;
    const uint32_t code = start[len]++;
    if (code >= (1u << len)) return -1;
    h.codes[(size_t)c] = code;
    const int shift = h.maxBits - len;
    const uint32_t first = code << shift, last = ((code + 1) << shift) - 1;
    for (uint32_t k = first; k <= last; ++k) h.table[k] = (uint32_t)c << 8 | (uint32_t)len;
  }
  return 0;
}

uint32_t decodeOne(Huffman& h, BitReader& bits) {
  const uint32_t e = h.table[bits.peek(h.maxBits)];
  if ((e & 0xFF) == 0) {
    h.bad = true;
    bits.skip(1);
    return 0;
  }
  bits.skip((int)(e & 0xFF));
  return e >> 8;
}

int importTreeRle(Huffman& h, BitReader& bits) {
  const int fieldBits = h.maxBits >= 16 ? 5 : h.maxBits >= 8 ? 4 : 3;
  int c = 0;
  while (c < h.numCodes) {
    uint32_t len = bits.read(fieldBits);
    if (len != 1) {
      h.lengths[(size_t)c++] = (uint8_t)len;
      continue;
    }
    // A 1 escapes: 1 again is a length of 1, anything else repeats.
    len = bits.read(fieldBits);
    if (len == 1) {
      h.lengths[(size_t)c++] = 1;
      continue;
    }
    const int repeat = (int)bits.read(fieldBits) + 3;
    if (repeat > h.numCodes - c) return -1;
    for (int k = 0; k < repeat; ++k) h.lengths[(size_t)c++] = (uint8_t)len;
  }
  if (bits.overrun()) return -1;
  return buildHuffman(h);
}

int importTreeHuffman(Huffman& h, BitReader& bits) {
  // The small tree codes the lengths: symbol 0 repeats the last length,
  // symbol n + 1 is length n.
  Huffman small(24, 6);
  small.lengths[0] = (uint8_t)bits.read(3);
  const int start = (int)bits.read(3) + 1;
  uint32_t count = 0;
  for (int i = 1; i < 24; ++i) {
    if (i < start || count == 7) {
      small.lengths[(size_t)i] = 0;
    } else {
      count = bits.read(3);
      small.lengths[(size_t)i] = (uint8_t)(count == 7 ? 0 : count);
    }
  }
  if (buildHuffman(small) < 0) return -1;
  int runBits = 0;
  for (uint32_t t = (uint32_t)h.numCodes - 9; t != 0; t >>= 1) ++runBits;
  int last = 0, c = 0;
  while (c < h.numCodes) {
    const uint32_t v = decodeOne(small, bits);
    if (small.bad || bits.overrun()) return -1;
    if (v != 0) {
      last = (int)v - 1;
      h.lengths[(size_t)c++] = (uint8_t)last;
      continue;
    }
    uint32_t run = bits.read(3) + 2;
    if (run == 7 + 2) run += bits.read(runBits);
    for (; run != 0 && c < h.numCodes; --run) h.lengths[(size_t)c++] = (uint8_t)last;
  }
  if (bits.overrun()) return -1;
  return buildHuffman(h);
}

}  // namespace discs
