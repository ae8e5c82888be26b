// LZARI: an LZSS coder (4096-byte ring, matches of 3 to 60 bytes) whose
// output is arithmetic-coded with adaptive models, as H. Okumura published
// it. MAX Drive saves are packed with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Unpacks `in` into exactly `outSize` bytes. A stream that would give more
// (a match running past the end) fails, and nothing beyond `outSize` is
// ever allocated or written: the size comes from a header, which may lie.
// 0, or -1.
int unpackLzari(const uint8_t* in, size_t inSize, size_t outSize, std::vector<uint8_t>& out);
// Packs `in` (greedy matches); for tests and for writing MAX files.
std::vector<uint8_t> packLzari(const uint8_t* in, size_t size);
