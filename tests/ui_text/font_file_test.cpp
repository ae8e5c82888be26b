// Choosing the font: font files checked by size and header, the built-in
// font otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ui_display/console_fixture.h"
#include "ui/font_data.h"
#include "ui/text.h"

namespace {

// A font file of `size` bytes with a good header; character 'A' is all lit.
std::vector<uint8_t> fontFile(size_t size) {
  // The header bytes at offsets 0, 1, 70, 72 and 83 are the ones the refusal cases change. Glyph
  // data starts at byte 1018 with character 32, so 'A' (65) starts at 1018 + 33×16 = 1546.
  std::vector<uint8_t> f(size, 0);
  f[0] = 0x00;
  f[1] = 0x02;
  f[70] = 96;
  f[72] = 96;
  f[83] = 0x90;
  const size_t a = 1018 + ('A' - 32) * 16;
  // The i < size bound keeps the fill inside files shorter than the glyph area, such as 99 bytes.
  for (size_t i = a; i < a + 16 && i < size; ++i) f[i] = 0xFF;
  return f;
}

class FontFile : public ConsoleTest {
 protected:
  // selectFont("") puts the built-in font in place, so each test starts from it.
  void SetUp() override {
    ConsoleTest::SetUp();
    resetConsole("ntsc", "usb_mass_driver");
    std::filesystem::create_directories(dir_ + "/mass");
    selectFont("");
  }
  std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ + "/mass/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return "mass:/" + name;
  }
  // The built-in font is in use when all 256×16 bytes match kBuiltinGlyphs.
  static bool builtinInUse() { return std::memcmp(currentFont(), kBuiltinGlyphs, 256 * 16) == 0; }
  static bool fileFontInUse() {
    // A file font shows as an all-lit 'A' with glyphs 0-31 blank, because the file supplies glyphs
    // only from character 32 onward.
    const uint8_t* a = currentFont() + 'A' * 16;
    for (int r = 0; r < 16; ++r)
      if (a[r] != 0xFF) return false;
    for (int i = 0; i < 32 * 16; ++i)  // glyphs 0-31 are not the file's
      if (currentFont()[i] != 0) return false;
    return true;
  }
};

TEST_F(FontFile, AcceptsUpTo4700Bytes) {
  EXPECT_EQ(selectFont(put("ok.fnt", fontFile(4700)).c_str()), 1);
  EXPECT_TRUE(fileFontInUse());
  // 1018 + 3584 = 4602, where 3584 is 224 glyphs of 16 bytes for characters 32-255; 4700 is the
  // largest size accepted.
  EXPECT_EQ(selectFont(put("exact.fnt", fontFile(1018 + 3584)).c_str()), 1);
  EXPECT_TRUE(fileFontInUse());
}

TEST_F(FontFile, AnythingElseGivesTheBuiltInFont) {
  auto badHeader = [](int offset, uint8_t value) {
    std::vector<uint8_t> f = fontFile(4700);
    f[offset] = value;
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"4701 bytes", fontFile(4701)},
      {"glyphs cut short", fontFile(1018 + 3583)},
      {"shorter than the header", fontFile(99)},
      {"version 3.00", badHeader(1, 0x03)},
      {"version byte 0", badHeader(0, 0x01)},
      {"vertical resolution", badHeader(70, 72)},
      {"horizontal resolution", badHeader(72, 72)},
      {"weight", badHeader(83, 0xBC)},
      {"empty file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good font is loaded before each bad one, so the check shows that a refusal returns to the
    // built-in font rather than keeping the earlier file.
    ASSERT_EQ(selectFont(put("good.fnt", fontFile(4700)).c_str()), 1);
    EXPECT_EQ(selectFont(put("bad.fnt", c.bytes).c_str()), 0);
    EXPECT_TRUE(builtinInUse());
  }
  EXPECT_EQ(selectFont("mass:/missing.fnt"), 0);
  EXPECT_TRUE(builtinInUse());
  EXPECT_EQ(selectFont(""), 0);
  EXPECT_EQ(selectFont(nullptr), 0);
  EXPECT_TRUE(builtinInUse());
}

TEST_F(FontFile, AMatchingResolutionPairIsWhatCounts) {
  std::vector<uint8_t> header = fontFile(100);
  EXPECT_TRUE(fontHeaderAccepted(header.data(), header.size()));
  // Changing byte 72 alone, to 95, is enough to refuse the header.
  header[72] = 95;
  EXPECT_FALSE(fontHeaderAccepted(header.data(), header.size()));
  // Fewer than 100 bytes, or no buffer at all, is refused.
  EXPECT_FALSE(fontHeaderAccepted(header.data(), 99));
  EXPECT_FALSE(fontHeaderAccepted(nullptr, 100));
}

}  // namespace
