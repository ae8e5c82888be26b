// Encodes pictures as JPEG files in memory, for the PC-side tools: the sample
// console's pictures, the decoder's test files and the benchmarks' skins.
#pragma once
#include <cstdint>
#include <vector>

// pixels: rows top to bottom, `components` bytes per pixel (3 RGB, 1 grey,
// 4 CMYK).
std::vector<uint8_t> writeJpeg(const uint8_t* pixels, int width, int height, int components,
                               int quality, bool progressive = false);
// The same with arithmetic coding in place of Huffman tables (quality 75).
std::vector<uint8_t> writeArithmeticJpeg(const uint8_t* pixels, int width, int height, int components);
// A grey progressive picture of about `scans` scans (4 to 128, even): valid,
// and with as many more scans than encoders write as asked.
std::vector<uint8_t> writeJpegOfScans(const uint8_t* grey, int width, int height, int scans);
