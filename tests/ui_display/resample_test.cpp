// Box-filter resampling against a direct reading of its definition.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "ui/display.h"

namespace {

// Rows are padded to rgbRowStride(width) bytes; at returns the RGB triple of a pixel.
struct Picture {
  int width, height;
  std::vector<uint8_t> bytes;  // padded rows
  uint8_t* at(int x, int y) { return &bytes[(size_t)y * rgbRowStride(width) + x * 3]; }
};

// The padding is random too, so a resampler that read it would change its output.
Picture randomPicture(int w, int h, unsigned seed) {
  Picture p{w, h, std::vector<uint8_t>((size_t)rgbRowStride(w) * h)};
  std::mt19937 rng(seed);
  for (auto& b : p.bytes) b = (uint8_t)rng();  // padding too: it must be ignored
  return p;
}

// Every destination pixel straight from the definition: the overlap of each
// source pixel (length D) with the destination pixel (length S) on a common
// line, weight = overlap * 4096 / S, sum of value * wx * wy, shifted by 24.
std::vector<uint8_t> reference(Picture& src, int dw, int dh) {
  // The output starts zeroed, so its row padding reads 0 as the resampler's must. Source pixel i
  // spans [i * d, (i + 1) * d) and destination j spans [j * s, (j + 1) * s). For 3 to 2, source 0
  // gives 2 * 4096 / 3 = 2730 and source 1 gives 1365. Two weights of at most 4096 multiply to at
  // most 2^24, hence the shift; 255 * 2^24 still fits in 32 bits.
  std::vector<uint8_t> out((size_t)rgbRowStride(dw) * dh, 0);
  auto weight = [](int i, int j, int s, int d) -> uint32_t {
    int64_t lo = std::max<int64_t>((int64_t)i * d, (int64_t)j * s);
    int64_t hi = std::min<int64_t>((int64_t)(i + 1) * d, (int64_t)(j + 1) * s);
    return hi > lo ? (uint32_t)((hi - lo) * 4096 / s) : 0;
  };
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x)
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (int sy = 0; sy < src.height; ++sy) {
          uint32_t wy = weight(sy, y, src.height, dh);
          if (!wy) continue;
          for (int sx = 0; sx < src.width; ++sx) {
            uint32_t wx = weight(sx, x, src.width, dw);
            if (wx) sum += src.at(sx, sy)[c] * wx * wy;
          }
        }
        out[(size_t)y * rgbRowStride(dw) + x * 3 + c] = (uint8_t)(sum >> 24);
      }
  return out;
}

struct Sizes {
  int sw, sh, dw, dh;
};

// Covers enlarging, reducing, equal sizes and single pixels on each axis. The output must come
// 128-byte aligned and be released with std::free.
TEST(Resample, MatchesTheDefinition) {
  const Sizes cases[] = {
      {40, 30, 13, 7},   {37, 23, 5, 5},   {7, 5, 20, 19},  {3, 3, 640 / 64, 448 / 64},
      {33, 17, 33, 17},  {50, 10, 17, 10}, {10, 50, 10, 9}, {9, 4, 31, 4},
      {4, 9, 4, 30},     {1, 1, 5, 3},     {64, 48, 64, 32}, {100, 1, 3, 1},
      // Runs of more than 257 equal weights, and weights truncated to 0.
      {3, 600, 3, 2},    {700, 2, 2, 2},   {2, 5000, 2, 1},  {5000, 1, 1, 1},
  };
  unsigned seed = 1;
  for (const Sizes& s : cases) {
    SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh);
    Picture src = randomPicture(s.sw, s.sh, seed++);
    uint8_t* out = nullptr;
    ASSERT_EQ(resampleImage(src.bytes.data(), s.sw, s.sh, &out, s.dw, s.dh), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 128, 0u);
    std::vector<uint8_t> got(out, out + (size_t)rgbRowStride(s.dw) * s.dh);
    std::free(out);
    EXPECT_EQ(got, reference(src, s.dw, s.dh));
  }
}

// 800 to 640 reduces while 400 to 448 enlarges, and 800 to 900 against 400 to 300 is the reverse.
// Both are refused, and out keeps its value.
TEST(Resample, RefusesMixedScaling) {
  Picture src = randomPicture(800, 400, 7);
  uint8_t* out = reinterpret_cast<uint8_t*>(0x1);  // must stay untouched
  EXPECT_EQ(resampleImage(src.bytes.data(), 800, 400, &out, 640, 448), 0);
  EXPECT_EQ(resampleImage(src.bytes.data(), 800, 400, &out, 900, 300), 0);
  EXPECT_EQ(out, reinterpret_cast<uint8_t*>(0x1));
}

// Accepted: both axes enlarged, both reduced, or one axis unchanged while the other enlarges or
// reduces.
TEST(Resample, SkinSizesThatFitTheScreen) {
  for (Sizes s : {Sizes{320, 224, 640, 448}, Sizes{1280, 896, 640, 448}, Sizes{640, 300, 640, 448},
                  Sizes{700, 448, 640, 448}}) {
    Picture src = randomPicture(s.sw, s.sh, 3);
    uint8_t* out = nullptr;
    EXPECT_EQ(resampleImage(src.bytes.data(), s.sw, s.sh, &out, s.dw, s.dh), 1) << s.sw;
    std::free(out);
  }
}

// Zero, negative and 1 << 20 sizes are refused without writing out; a null source is refused as
// well.
TEST(Resample, RefusesEmptyAndAbsurdSizes) {
  uint8_t px[12] = {};
  uint8_t* out = nullptr;
  for (Sizes s : {Sizes{0, 1, 1, 1}, Sizes{1, 1, 0, 1}, Sizes{1, -1, 1, 1}, Sizes{1, 1, 1, 1 << 20}})
    EXPECT_EQ(resampleImage(px, s.sw, s.sh, &out, s.dw, s.dh), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(resampleImage(nullptr, 1, 1, &out, 1, 1), 0);
}

// A 3-pixel row is 9 bytes in a 12-byte stride, so bytes 9-11 are padding. On reduction 200 * 4095
// * 4095 >> 24 comes to 199.
TEST(Resample, EnlargingKeepsValuesAndReducingMayDarkenByOne) {
  Picture one{1, 1, {90, 180, 255, 0}};
  uint8_t* out = nullptr;
  ASSERT_EQ(resampleImage(one.bytes.data(), 1, 1, &out, 3, 2), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = out + y * rgbRowStride(3) + x * 3;
      EXPECT_EQ(p[0], 90);
      EXPECT_EQ(p[1], 180);
      EXPECT_EQ(p[2], 255);
    }
  EXPECT_EQ(out[9], 0);  // row padding is cleared
  EXPECT_EQ(out[10], 0);
  EXPECT_EQ(out[11], 0);
  std::free(out);

  // 3 -> 2 per axis: weights 2730 + 1365 = 4095 of 4096, so 200 reads 199.
  Picture flat{3, 3, std::vector<uint8_t>(rgbRowStride(3) * 3, 200)};
  ASSERT_EQ(resampleImage(flat.bytes.data(), 3, 3, &out, 2, 2), 1);
  EXPECT_EQ(out[0], 199);
  std::free(out);
}

// Three bytes per pixel rounded up to 4: 1 gives 3, then 4; 5 gives 15, then 16; 640 gives 1920.
TEST(Resample, RowStrideRoundsToFourBytes) {
  EXPECT_EQ(rgbRowStride(1), 4);
  EXPECT_EQ(rgbRowStride(4), 12);
  EXPECT_EQ(rgbRowStride(5), 16);
  EXPECT_EQ(rgbRowStride(640), 1920);
}

}  // namespace
