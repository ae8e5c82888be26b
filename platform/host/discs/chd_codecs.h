// The codecs a CHD's hunks are compressed with: for DVDs zlib, lzma,
// huffman, flac and zstd; for CDs their cd* forms, which keep each frame's
// 2352 bytes and its 96 bytes of subcode apart. Each fills exactly outBytes
// or fails.
#pragma once
#include <cstddef>
#include <cstdint>

namespace discs {

bool knownChdCodec(uint32_t codec);
int decompressChdHunk(uint32_t codec, const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);

// The single codecs, shared with the CD forms.
int lzmaHunk(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);
int zstdHunk(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);
int huffmanHunk(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);
// 16-bit stereo FLAC frames without their stream header, the samples
// written in the byte order given. *used is how many bytes of src the
// frames took (what follows them belongs to the caller).
int flacHunk(const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes, uint32_t blockSize,
             bool bigEndian, size_t* used);
// The CD forms: outBytes is a whole number of 2448-byte frames.
int cdHunk(uint32_t codec, const uint8_t* src, size_t srcBytes, uint8_t* out, size_t outBytes);

}  // namespace discs
