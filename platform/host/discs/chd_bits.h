// Bits read most significant first, as CHD's map and huffman coder write
// them. Reading past the end gives zeros and marks the reader overrun: the
// caller then treats what it decoded as damaged.
#pragma once
#include <cstddef>
#include <cstdint>

namespace discs {

struct BitReader {
  const uint8_t* data = nullptr;
  size_t bytes = 0;
  size_t next = 0;       // the next byte to load
  uint64_t held = 0;     // loaded bits, the oldest at the top
  int count = 0;         // how many of them
  size_t pastEnd = 0;    // zero bits handed out beyond the data

  BitReader(const uint8_t* d, size_t n) : data(d), bytes(n) {}
  bool overrun() const { return pastEnd > 0; }

  uint32_t peek(int n) {
    while (count <= 56) {
      const uint64_t b = next < bytes ? data[next] : 0;
      ++next;
      held |= b << (56 - count);
      count += 8;
    }
    return n == 0 ? 0 : (uint32_t)(held >> (64 - n));
  }
  void skip(int n) {
    held <<= n;
    count -= n;
    // Bits loaded past the data that are now consumed.
    const uint64_t consumed = (uint64_t)next * 8 - (uint64_t)count;
    if (consumed > (uint64_t)bytes * 8) pastEnd = consumed - (uint64_t)bytes * 8;
  }
  uint32_t read(int n) {
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // Whole bytes consumed so far (a partly read byte counts).
  size_t bytesUsed() const { return (size_t)(((uint64_t)next * 8 - (uint64_t)count + 7) / 8); }
};

}  // namespace discs
