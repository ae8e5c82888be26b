// Small JPEG files made in memory for the decoder and skin tests.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// Encodes an RGB (components 3) or grey (components 1) picture; pixel values
// come from fn(x, y, channel).
using PixelFn = std::function<int(int x, int y, int channel)>;
std::vector<uint8_t> encodeJpeg(int width, int height, int components, const PixelFn& fn,
                                int quality = 95, bool progressive = false);
// A smooth test picture: red x, green y, blue (x + y) / 2, scaled to 0-255.
std::vector<uint8_t> gradientJpeg(int width, int height, bool progressive = false);
