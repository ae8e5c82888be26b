// CHD's flac hunks: FLAC frames of 16-bit stereo at 44.1 kHz with no
// stream header of their own. The decoder is handed a STREAMINFO block made
// up for them, then the frames.
#include <FLAC/stream_decoder.h>

#include <cstring>

#include "platform/host/discs/chd_codecs.h"

namespace discs {
namespace {

constexpr size_t kHeadBytes = 4 + 4 + 34;

struct FlacRun {
  uint8_t head[kHeadBytes] = {};
  const uint8_t* src = nullptr;
  size_t srcBytes = 0;
  uint64_t delivered = 0;  // bytes of head then src handed to the decoder
  uint8_t* out = nullptr;
  size_t samples = 0;      // stereo samples wanted
  size_t done = 0;
  bool bigEndian = false;
  bool failed = false;
};

FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* p) {
  auto* r = static_cast<FlacRun*>(p);
  const uint64_t total = kHeadBytes + r->srcBytes;
  size_t n = 0;
  while (n < *bytes && r->delivered < total) {
    buffer[n++] = r->delivered < kHeadBytes ? r->head[r->delivered] : r->src[r->delivered - kHeadBytes];
    ++r->delivered;
  }
  *bytes = n;
  return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderTellStatus tellBytes(const FLAC__StreamDecoder*, FLAC__uint64* at, void* p) {
  *at = static_cast<FlacRun*>(p)->delivered;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus writeSamples(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const channels[], void* p) {
  auto* r = static_cast<FlacRun*>(p);
  const size_t n = frame->header.blocksize;
  // More samples than the hunk holds: damaged.
  if (frame->header.channels != 2 || n > r->samples - r->done) {
    r->failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  uint8_t* o = r->out + r->done * 4;
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 2; ++c, o += 2) {
      const uint16_t v = (uint16_t)channels[c][i];
      o[r->bigEndian ? 0 : 1] = (uint8_t)(v >> 8);
      o[r->bigEndian ? 1 : 0] = (uint8_t)v;
    }
  r->done += n;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* p) {
  static_cast<FlacRun*>(p)->failed = true;
}

// STREAMINFO as the FLAC format lays it out: "fLaC", a last-block header of
// 34 bytes, the block sizes, unknown frame sizes, 44100 Hz, 2 channels, 16
// bits, an unknown sample count and no MD5.
void makeHead(uint8_t* h, uint32_t blockSize) {
  memcpy(h, "fLaC", 4);
  h[4] = 0x80;
  h[7] = 34;
  uint8_t* s = h + 8;
  s[0] = s[2] = (uint8_t)(blockSize >> 8);
  s[1] = s[3] = (uint8_t)blockSize;
  const uint64_t format = (uint64_t)44100 << 44 | (uint64_t)(2 - 1) << 41 | (uint64_t)(16 - 1) << 36;
  for (int i = 0; i < 8; ++i) s[10 + i] = (uint8_t)(format >> (56 - 8 * i));
}

struct Decoder {
  FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
  ~Decoder() {
    if (d) FLAC__stream_decoder_delete(d);
  }
};

}  // namespace

int flacHunk(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes, uint32_t blockSize, bool bigEndian,
             size_t* used) {
  thread_local Decoder dec;
  if (!dec.d || outBytes % 4) return -1;
  FlacRun run;
  makeHead(run.head, blockSize);
  run.src = src;
  run.srcBytes = srcBytes;
  run.out = out;
  run.samples = outBytes / 4;
  run.bigEndian = bigEndian;
  if (FLAC__stream_decoder_init_stream(dec.d, readBytes, nullptr, tellBytes, nullptr, nullptr, writeSamples, nullptr,
                                       noteError, &run) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return -1;
  // Each step decodes the header or one frame (of at least 16 samples): the
  // count of steps is bounded by the hunk's size.
  for (size_t steps = 0; run.done < run.samples && !run.failed && steps < run.samples / 16 + 8; ++steps) {
    if (!FLAC__stream_decoder_process_single(dec.d)) break;
    const auto state = FLAC__stream_decoder_get_state(dec.d);
    if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED) break;
  }
  FLAC__uint64 position = 0;
  const bool located = FLAC__stream_decoder_get_decode_position(dec.d, &position);
  FLAC__stream_decoder_finish(dec.d);
  if (run.failed || run.done != run.samples || !located || position < kHeadBytes || position - kHeadBytes > srcBytes)
    return -1;
  *used = (size_t)(position - kHeadBytes);
  return 0;
}

}  // namespace discs
