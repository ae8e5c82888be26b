/*
 * Builds JPEG files in memory for the decoder and skin tests. encodeJpeg asks the caller's
 * function for every channel of every pixel, fills an interleaved 8-bit buffer row by row and
 * hands it to writeJpeg. gradientJpeg supplies a three-channel ramp through it.
 */
#include "jpeg_fixture.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "tools/jpeg_writer/jpeg_writer.h"


std::vector<uint8_t> encodeJpeg(int width, int height, int components, const PixelFn& fn,
                                int quality, bool progressive) {
  std::vector<uint8_t> pixels((size_t)width * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        pixels[((size_t)y * width + x) * components + c] = (uint8_t)fn(x, y, c);
  return writeJpeg(pixels.data(), width, height, components, quality, progressive);
}

std::vector<uint8_t> gradientJpeg(int width, int height, bool progressive) {
  return encodeJpeg(
      width, height, 3,
      [&](int x, int y, int c) {
        // max(1, size - 1) keeps a one-pixel-wide or one-pixel-high picture from dividing by zero;
        // it then gets 0 along that axis.
        int r = x * 255 / std::max(1, width - 1), g = y * 255 / std::max(1, height - 1);
        return c == 0 ? r : c == 1 ? g : (r + g) / 2;
      },
      95, progressive);
}
