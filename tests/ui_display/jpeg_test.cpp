// Decoding JPEG pictures: the width trimmed to a multiple of 4, and every
// kind of bad file refused without harm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "jpeg_fixture.h"
#include "ui/jpeg.h"

namespace {

// Width 13 is cut to 12, the nearest multiple of 4 below. The decoded rows are 12 * 3 bytes with
// no padding; source red at x = 11 is 11 * 255 / 12.
TEST(Jpeg, DecodesRgbWithTheWidthTrimmedToFour) {
  std::vector<uint8_t> file = gradientJpeg(13, 7);
  JpegPicture pic;
  ASSERT_EQ(decodeJpegMemory(file.data(), file.size(), &pic), 0);
  EXPECT_EQ(pic.width, 12);
  EXPECT_EQ(pic.height, 7);
  // Red grows to the right, green downwards: rows are top to bottom, R first.
  auto at = [&](int x, int y) { return &pic.pixels[((size_t)y * 12 + x) * 3]; };
  EXPECT_GT(at(11, 0)[0], at(0, 0)[0] + 150);
  EXPECT_GT(at(0, 6)[1], at(0, 0)[1] + 150);
  EXPECT_NEAR(at(11, 3)[0], 11 * 255 / 12, 30);
}

// A one-channel picture is expanded to three equal channels; x = 5 was written as 150.
TEST(Jpeg, DecodesProgressiveAndGreyPictures) {
  std::vector<uint8_t> progressive = gradientJpeg(64, 40, true);
  JpegPicture pic;
  ASSERT_EQ(decodeJpegMemory(progressive.data(), progressive.size(), &pic), 0);
  EXPECT_EQ(pic.width, 64);
  EXPECT_EQ(pic.height, 40);

  std::vector<uint8_t> grey = encodeJpeg(8, 8, 1, [](int x, int, int) { return x * 30; });
  ASSERT_EQ(decodeJpegMemory(grey.data(), grey.size(), &pic), 0);
  ASSERT_EQ(pic.width, 8);
  const uint8_t* p = &pic.pixels[5 * 3];
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
  EXPECT_NEAR(p[0], 150, 6);
}

// Every bad input, including one 3 pixels wide that trimming leaves empty, must give -1 with
// pixels null and width 0; a null buffer or zero length is refused too.
TEST(Jpeg, RefusesWhatIsNotAWholeJpeg) {
  const std::vector<uint8_t> good = gradientJpeg(48, 32);
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 200);
  const std::string text = "this is a text file, not a picture";
  std::vector<uint8_t> notJpeg(text.begin(), text.end());
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  std::vector<uint8_t> soiOnly = {0xFF, 0xD8};
  std::vector<uint8_t> narrow = gradientJpeg(3, 9);  // nothing left after trimming
  const std::pair<const char*, std::vector<uint8_t>*> cases[] = {
      {"truncated", &truncated}, {"header only", &headerOnly}, {"text", &notJpeg},
      {"png", &png},             {"SOI only", &soiOnly},       {"narrower than 4", &narrow},
  };
  for (auto& [what, bytes] : cases) {
    JpegPicture pic;
    EXPECT_EQ(decodeJpegMemory(bytes->data(), bytes->size(), &pic), -1) << what;
    EXPECT_EQ(pic.pixels, nullptr) << what;
    EXPECT_EQ(pic.width, 0) << what;
  }
  JpegPicture pic;
  EXPECT_EQ(decodeJpegMemory(nullptr, 0, &pic), -1);
  EXPECT_EQ(decodeJpegMemory(good.data(), 0, &pic), -1);
}

// The start-of-frame marker's height and width fields.
size_t frameSizeOffset(const std::vector<uint8_t>& file) {
  for (size_t i = 2; i + 9 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) return i + 5;
  return 0;
}

// The header is changed only in its size fields while the coded data stays that of 16 x 16, so the
// size must be refused before any decoding: 0xEA60 is 60000 and 0x24F8 is 9464.
TEST(Jpeg, RefusesPicturesTooLargeToHold) {
  std::vector<uint8_t> file = gradientJpeg(16, 16);
  size_t at = frameSizeOffset(file);
  ASSERT_NE(at, 0u);
  // 60000 x 60000 x 3 bytes is far past the limit; refused before decoding.
  file[at] = 0xEA;
  file[at + 1] = 0x60;
  file[at + 2] = 0xEA;
  file[at + 3] = 0x60;
  JpegPicture pic;
  EXPECT_EQ(decodeJpegMemory(file.data(), file.size(), &pic), -1);
  // 9464 x 9464 x 3 is just above 256 MiB.
  file[at] = 0x24;
  file[at + 1] = 0xF8;
  file[at + 2] = 0x24;
  file[at + 3] = 0xF8;
  EXPECT_GT(9464ull * 9464 * 3, kMaxDecodedPictureBytes);
  EXPECT_EQ(decodeJpegMemory(file.data(), file.size(), &pic), -1);
}

TEST(Jpeg, DamagedEntropyDataIsRefused) {
  std::vector<uint8_t> file = gradientJpeg(64, 64);
  // An unexpected marker in the middle of the coded data.
  size_t mid = file.size() / 2;
  file[mid] = 0xFF;
  file[mid + 1] = 0xD9;
  JpegPicture pic;
  EXPECT_EQ(decodeJpegMemory(file.data(), file.size(), &pic), -1);
}

// The fixed seed repeats the same 300 damaged files each run: one to eight bytes overwritten and,
// every third round, the file cut to 1 up to its full length. Each result must be a usable picture
// with a width that is a positive multiple of 4, or exactly -1 with no pixels.
TEST(Jpeg, SurvivesRandomDamage) {
  const std::vector<uint8_t> good = gradientJpeg(40, 24, false);
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = good;
    int hits = 1 + (int)(rng() % 8);
    for (int k = 0; k < hits; ++k) bad[rng() % bad.size()] = (uint8_t)rng();
    if (round % 3 == 0) bad.resize(rng() % bad.size() + 1);
    JpegPicture pic;
    int r = decodeJpegMemory(bad.data(), bad.size(), &pic);
    if (r == 0) {
      EXPECT_GT(pic.width, 0);
      EXPECT_EQ(pic.width % 4, 0);
      EXPECT_NE(pic.pixels, nullptr);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(pic.pixels, nullptr);
    }
  }
}

}  // namespace
