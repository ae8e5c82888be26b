// JPEG pictures for the skin and the picture viewer: reading a picture file
// through the storage layer, decoding it to 24-bit RGB, and the steps that
// follow every load.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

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
// After every load, successful or not: stops the disc after a "cdfs" path and
// releases mount slot 0 after an "hdd0:/" path.
void finishJpegLoad(const char* path);
