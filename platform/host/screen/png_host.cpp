/*
 * Encodes a picture of 0xAABBGGRR words as an 8-bit RGB PNG with libpng, one row at a time,
 * dropping the alpha byte; the result is 0, or -1 when the file cannot be opened, libpng fails, or
 * closing the file fails.
 */
#include "platform/host/screen/png_host.h"

#include <png.h>

#include <cstdio>
#include <vector>

int pngHostWrite(const std::string& path, const uint32_t* pixels, int width, int height) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so every later failure lands here too
  // and frees the structs and the file before returning -1.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return -1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // No time chunk: the same picture always gives the same bytes.
  png_write_info(png, info);
  std::vector<uint8_t> row((size_t)width * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[(size_t)y * width + x];
      // Bytes are taken lowest first, so 0x80332211 gives the row bytes 0x11 0x22 0x33 as red,
      // green, blue.
      row[x * 3] = p & 0xFF;
      row[x * 3 + 1] = (p >> 8) & 0xFF;
      row[x * 3 + 2] = (p >> 16) & 0xFF;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0 ? 0 : -1;
}
