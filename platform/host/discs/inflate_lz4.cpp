/*
 * Decodes raw deflate and lz4 blocks into a caller's buffer of a fixed size. inflateRaw and
 * inflateRawUpTo share one raw deflate stream per thread, reset before each block. lz4BlockOf
 * first decodes into the larger of its two sizes, and otherwise falls back to lz4Block, whose
 * partial decode ignores padding after the block.
 */
#include "platform/host/discs/inflate_lz4.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace discs {
namespace {

// One inflater kept for the thread: its window is allocated once, not per block.
struct Inflater {
  z_stream z{};
  bool ready = false;
  // Negative window bits select raw deflate, with no zlib header or checksum.
  Inflater() { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
};

}  // namespace

int inflateRaw(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes) {
  return inflateRawUpTo(src, srcBytes, out, outBytes) == (int)outBytes ? 0 : -1;
}

int inflateRawUpTo(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes) {
  thread_local Inflater inf;
  // The sizes are narrowed to zlib's uInt and to the int result below, so larger ones are refused.
  if (!inf.ready || srcBytes > UINT_MAX || outBytes > INT_MAX) return -1;
  if (inflateReset(&inf.z) != Z_OK) return -1;
  inf.z.next_in = const_cast<uint8_t*>(src);
  inf.z.avail_in = (uInt)srcBytes;
  inf.z.next_out = out;
  inf.z.avail_out = (uInt)outBytes;
  const int r = inflate(&inf.z, Z_FINISH);
  // Z_BUF_ERROR with the output full: the stream wanted to give more.
  if (r != Z_STREAM_END) return -1;
  // The bytes written: a stream that ends after 100 of 2048 bytes gives 100.
  return (int)(outBytes - inf.z.avail_out);
}

int lz4Block(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes) {
  if (srcBytes > INT_MAX || outBytes > INT_MAX) return -1;
  const int exact = LZ4_decompress_safe(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(out), (int)srcBytes,
                                        (int)outBytes);
  if (exact == (int)outBytes) return 0;
  // Padding after the block: decode up to the block's size and stop there.
  const int partial = LZ4_decompress_safe_partial(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(out),
                                                  (int)srcBytes, (int)outBytes, (int)outBytes);
  return partial == (int)outBytes ? 0 : -1;
}

int lz4BlockOf(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t either, size_t orBytes) {
  if (srcBytes > INT_MAX || either > INT_MAX || orBytes > INT_MAX) return -1;
  const size_t room = std::max(either, orBytes);
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(out), (int)srcBytes,
                                    (int)room);
  // A count that matches neither size, such as 1000 for 2048 or 4096, goes to a partial decode of
  // exactly `either` bytes.
  if (n >= 0 && ((size_t)n == either || (size_t)n == orBytes)) return n;
  return lz4Block(src, srcBytes, out, either) == 0 ? (int)either : -1;
}

}  // namespace discs
