// JPEG pictures for the skin and the picture viewer: reading a picture file
// through the storage layer, decoding it to 24-bit RGB, and the steps that
// follow every load.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Pictures whose decoded pixels would need more than this are refused.
constexpr uint64_t kMaxDecodedPictureBytes = 256ull * 1024 * 1024;

// Decoded pixels, rows top to bottom, R G B per pixel. The width is the
// picture's width rounded down to a multiple of 4 (the columns beyond are
// dropped), so rows need no padding.
struct JpegPixelsFree {
  void operator()(uint8_t* p) const;
};
struct JpegPicture {
  std::unique_ptr<uint8_t[], JpegPixelsFree> pixels;
  int width = 0;
  int height = 0;
};

// 0 when decoded, -1 on any failure (not a JPEG, truncated, corrupt, too
// large, narrower than 4 pixels); out is left empty on failure.
int decodeJpegMemory(const uint8_t* data, size_t size, JpegPicture* out);
// Translates and reads the user path, then decodes it. 0 or -1.
int decodeJpegFile(const char* path, JpegPicture* out);

// Row by row decoding, for consumers that need no whole picture in memory.
// Open checks the same limits as decodeJpegMemory and answers null on any
// failure; width is already trimmed to a multiple of 4.
struct JpegStream;
JpegStream* openJpegStream(const uint8_t* data, size_t size, int* width, int* height);
// The same, decoding at 1/scaleDenom of the picture's size (1, 2, 4 or 8):
// the limits are those of the whole picture, width and height are those of
// the reduced one (its width trimmed again).
JpegStream* openJpegStreamAtScale(const uint8_t* data, size_t size, int scaleDenom, int* width,
                                  int* height);
// The picture's size from its header alone (width not trimmed): 0, or -1
// when the data is no JPEG picture.
int readJpegSize(const uint8_t* data, size_t size, int* width, int* height);
// Decodes the next row into row, which holds jpegStreamRowBytes bytes (the
// first width x 3 are the picture's). 0, or -1 on damage or past the end.
int readJpegRow(JpegStream* stream, uint8_t* row);
size_t jpegStreamRowBytes(const JpegStream* stream);
// Reads past the last row to the end of the picture: 0, or -1 when what
// follows the rows is damaged.
int finishJpegStream(JpegStream* stream);
void closeJpegStream(JpegStream* stream);
// The rest of an open stream resampled to dstWidth x dstHeight (see
// resampleImage), its end checked for damage: 1 with a new buffer in *dst
// (release with free()), or 0.
int resampleJpegStream(JpegStream* stream, int dstWidth, int dstHeight, uint8_t** dst);

// The whole file behind a user path, through the storage layer; empty on any
// failure or when larger than the decoded-picture limit.
std::vector<uint8_t> readPictureFile(const char* path);

// After every load, successful or not: stops the disc after a "cdfs" path and
// releases mount slot 0 after an "hdd0:/" path.
void finishJpegLoad(const char* path);
