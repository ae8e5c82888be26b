#include "jpeg_fixture.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include <jpeglib.h>

namespace {
std::vector<uint8_t> encodeRaw(int width, int height, int components,
                               const std::vector<uint8_t>& pixels, int quality, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = (JDIMENSION)width;
  info.image_height = (JDIMENSION)height;
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&pixels[(size_t)info.next_scanline * width * components]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}
}  // namespace

std::vector<uint8_t> encodeJpeg(int width, int height, int components, const PixelFn& fn,
                                int quality, bool progressive) {
  std::vector<uint8_t> pixels((size_t)width * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        pixels[((size_t)y * width + x) * components + c] = (uint8_t)fn(x, y, c);
  return encodeRaw(width, height, components, pixels, quality, progressive);
}

std::vector<uint8_t> gradientJpeg(int width, int height, bool progressive) {
  return encodeJpeg(
      width, height, 3,
      [&](int x, int y, int c) {
        int r = x * 255 / std::max(1, width - 1), g = y * 255 / std::max(1, height - 1);
        return c == 0 ? r : c == 1 ? g : (r + g) / 2;
      },
      95, progressive);
}
