// The two codecs the CSO family and CHD share: raw deflate and lz4 blocks.
// Each fills exactly the size asked or fails: a stream giving more or less
// is damaged, and nothing is written past out's end.
#pragma once
#include <cstddef>
#include <cstdint>

namespace discs {

int inflateRaw(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);
// An lz4 block; bytes after its end (a container's alignment) are ignored.
int lz4Block(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);

}  // namespace discs
