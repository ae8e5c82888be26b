// The two codecs the CSO family and CHD share: raw deflate and lz4 blocks.
// Each fills exactly the size asked or fails: a stream giving more or less
// is damaged, and nothing is written past out's end.
#pragma once
#include <cstddef>
#include <cstdint>

namespace discs {

int inflateRaw(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);
// The same for a stream that may end early: the bytes it gave (at most
// outBytes), or negative when it wants to give more or is damaged.
int inflateRawUpTo(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);
// An lz4 block; bytes after its end (a container's alignment) are ignored.
int lz4Block(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);
// An lz4 block of `either` or `or` bytes: the count it gave, or negative.
int lz4BlockOf(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t either, size_t orBytes);

}  // namespace discs
