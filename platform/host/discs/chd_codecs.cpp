/*
 * Decompresses one CHD hunk, chosen by its four-character codec name, into exactly outBytes,
 * failing otherwise. decompressChdHunk dispatches zlib, lzma, huff and zstd to single decoders,
 * strips flac's byte-order mark before decoding, and hands every other name to cdHunk. The
 * decoders keep thread_local state that is reused across calls on the same thread.
 */
#include "platform/host/discs/chd_codecs.h"

#include <lzma.h>
#include <zstd.h>

#include <cstring>

#include "platform/host/discs/chd_bits.h"
#include "platform/host/discs/chd_file.h"
#include "platform/host/discs/chd_huffman.h"
#include "platform/host/discs/inflate_lz4.h"

namespace discs {

bool knownChdCodec(uint32_t c) {
  for (uint32_t k : {fourCc("zlib"), fourCc("lzma"), fourCc("huff"), fourCc("flac"), fourCc("zstd"), fourCc("cdzl"),
                     fourCc("cdlz"), fourCc("cdzs"), fourCc("cdfl")})
    if (c == k) return true;
  return false;
}

int lzmaHunk(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes) {
  // The hunk is a bare LZMA stream (literal context 3, no literal position
  // bits, position bits 2) with no end mark: the classic stream header
  // put before it gives the decoder those settings and the exact size.
  uint32_t dict = 4096;
  while (dict < outBytes) dict <<= 1;
  // The properties byte is lc + 9*lp + 45*pb = 3 + 0 + 90 = 93. Four little-endian bytes of
  // dictionary size and eight of output size follow. dict is the smallest power of two from 4096
  // that covers the hunk: 9792 bytes gives 16384.
  uint8_t head[13] = {3 + 9 * 0 + 45 * 2};
  for (int i = 0; i < 4; ++i) head[1 + i] = (uint8_t)(dict >> (8 * i));
  for (int i = 0; i < 8; ++i) head[5 + i] = (uint8_t)((uint64_t)outBytes >> (8 * i));
  thread_local lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&z, 64u << 20) != LZMA_OK) return -1;
  z.next_in = head;
  z.avail_in = sizeof head;
  z.next_out = out;
  z.avail_out = outBytes;
  // The header is fed on its own first, so any of its 13 bytes left unconsumed means failure.
  if (lzma_code(&z, LZMA_RUN) != LZMA_OK || z.avail_in != 0) return -1;
  z.next_in = src;
  z.avail_in = srcBytes;
  const lzma_ret r = lzma_code(&z, LZMA_RUN);
  // There is no end mark, so success needs both the stream's end and a completely filled output.
  return r == LZMA_STREAM_END && z.avail_out == 0 ? 0 : -1;
}

int zstdHunk(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes) {
  struct Ctx {
    ZSTD_DCtx* d = ZSTD_createDCtx();
    ~Ctx() { ZSTD_freeDCtx(d); }
  };
  thread_local Ctx ctx;
  if (!ctx.d) return -1;
  const size_t r = ZSTD_decompressDCtx(ctx.d, out, outBytes, src, srcBytes);
  return !ZSTD_isError(r) && r == outBytes ? 0 : -1;
}

int huffmanHunk(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes) {
  thread_local Huffman h(256, 16);
  BitReader bits(src, srcBytes);
  // The thread_local decoder would otherwise carry bad over from the previous hunk.
  h.bad = false;
  if (importTreeHuffman(h, bits) < 0) return -1;
  for (size_t i = 0; i < outBytes; ++i) out[i] = (uint8_t)decodeOne(h, bits);
  return h.bad || bits.overrun() ? -1 : 0;
}

int decompressChdHunk(uint32_t codec, const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes) {
  if (codec == fourCc("zlib")) return inflateRaw(src, srcBytes, out, outBytes);
  if (codec == fourCc("lzma")) return lzmaHunk(src, srcBytes, out, outBytes);
  if (codec == fourCc("huff")) return huffmanHunk(src, srcBytes, out, outBytes);
  if (codec == fourCc("zstd")) return zstdHunk(src, srcBytes, out, outBytes);
  if (codec == fourCc("flac")) {
    // The first byte tells the order the samples' bytes were taken in.
    if (srcBytes < 1 || (src[0] != 'L' && src[0] != 'B') || outBytes % 4) return -1;
    // Samples per FLAC block: outBytes/4, halved until at most 2048. For example, 19584 bytes
    // gives 4896, then 2448, then 1224.
    uint32_t block = (uint32_t)(outBytes / 4);
    while (block > 2048) block /= 2;
    size_t used = 0;
    return flacHunk(src + 1, srcBytes - 1, out, outBytes, block, src[0] == 'B', &used);
  }
  return cdHunk(codec, src, srcBytes, out, outBytes);
}

}  // namespace discs
