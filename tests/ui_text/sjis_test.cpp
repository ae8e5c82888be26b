// Shift-JIS titles: kanji glyph numbers, the Latin-1 stand-ins, advances and
// kanji pixels.
#include <gtest/gtest.h>

#include <vector>

#include "ui_display/console_fixture.h"
#include "ui/text.h"

namespace {

TEST(Sjis, KanjiGlyphNumbers) {
  struct Case {
    unsigned code;
    int index;
  };
  const Case cases[] = {
      {0x8140, 0},     // full-width space, EUC 0xA1A1
      {0x82A0, 210},   // EUC 0xA4A2
      {0x889F, 524},   // EUC 0xB0A1, the first kanji
      {0x9872, 3488},  // the last kanji of level 1
      {0x989F, 3489},  // the first of level 2
      {0xEAA4, -1},    // EUC 0xF4A6 lies in the last gap
      {0x81AD, -1},    // EUC 0xA2AF, the first gap
      {0x81B8, 108},   // EUC 0xA2BA, just past it: cell 119 less 11
      {0x8040, -1},    // below the table
      {0xFC4B, -1},    // past the font
  };
  for (const Case& c : cases) EXPECT_EQ(kanjiGlyphIndex(c.code), c.index) << std::hex << c.code;
}

TEST(Sjis, FallbackMap) {
  struct Case {
    unsigned code;
    int glyph;
  };
  const Case cases[] = {
      {0x824F, '0'}, {0x8258, '9'}, {0x8260, 'A'}, {0x8279, 'Z'}, {0x8281, 'a'}, {0x829A, 'z'},
      {0x8140, ' '}, {0x8149, '!'}, {0x814C, 0xB4}, {0x818B, 0xB0}, {0x8197, '@'}, {0x81CA, '!'},
      {0x8259, -1},  {0x81FF, -1},  {0x8340, -1},   {0x889F, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(sjisFallbackGlyph(c.code), c.glyph) << std::hex << c.code;
}

class SjisDrawing : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    startDisplay();
    font_.assign(kKanjiFontSize, 0);
  }
  void TearDown() override {
    setKanjiFont(nullptr, 0);
    ConsoleTest::TearDown();
  }
  std::vector<uint8_t> font_;
};

TEST_F(SjisDrawing, AdvancesWithAndWithoutTheKanjiFont) {
  struct Case {
    const char* text;
    int plain, kanji;
  };
  const Case cases[] = {
      {"AB", 16, 16},
      {"\x82\x60\x82\x61", 16, 18},   // full-width "AB": mapped, or two kanji cells of 9
      {"\x81\x9B", 16, 16},           // circle button symbol
      {"\x88\x9F", 8, 9},             // a kanji: "_" without the font
      {"\xEA\xA4", 8, 8},             // no glyph anywhere: "_"
      {"A\x82", 16, 16},              // a lead byte at the end is a single byte
  };
  for (const Case& c : cases) {
    setKanjiFont(nullptr, 0);
    EXPECT_EQ(drawSjisText(c.text, 100, 50, kRed, 0), 100 + c.plain) << c.text;
    ASSERT_EQ(setKanjiFont(font_.data(), font_.size()), 0);
    EXPECT_EQ(drawSjisText(c.text, 100, 50, kRed, 0), 100 + c.kanji) << c.text;
  }
}

TEST_F(SjisDrawing, StopsAtTheRightMargin) {
  std::string many;
  for (int i = 0; i < 100; ++i) many += "\x82\x60";
  EXPECT_EQ(drawSjisText(many.c_str(), 0, 50, kRed, 0), 624);
}

TEST_F(SjisDrawing, WrongSizedKanjiFontIsNotUsed) {
  EXPECT_EQ(setKanjiFont(font_.data(), font_.size() - 1), -1);
  EXPECT_FALSE(kanjiFontLoaded());
  EXPECT_EQ(setKanjiFont(font_.data(), font_.size()), 0);
  EXPECT_TRUE(kanjiFontLoaded());
}

TEST_F(SjisDrawing, KanjiPixelsAreTwoLinesHigh) {
  font_[524 * 8 + 0] = 0x80;  // row 0: leftmost pixel
  font_[524 * 8 + 7] = 0x01;  // row 7: rightmost pixel
  ASSERT_EQ(setKanjiFont(font_.data(), font_.size()), 0);
  clearScreen(kBlue);
  drawSjisText("\x88\x9F", 100, 50, kRed, 1);  // a kanji past 0x829A: not lowered
  showFrame();
  EXPECT_EQ(pixel(100, 48), 0x0000FFu);
  EXPECT_EQ(pixel(100, 49), 0x0000FFu);
  EXPECT_EQ(pixel(100, 47), 0xFF0000u);
  EXPECT_EQ(pixel(100, 50), 0xFF0000u);
  EXPECT_EQ(pixel(107, 62), 0x0000FFu);
  EXPECT_EQ(pixel(107, 63), 0x0000FFu);
  EXPECT_EQ(pixel(107, 64), 0xFF0000u);
}

TEST_F(SjisDrawing, KanaAndLettersSitOnePixelLower) {
  font_[210 * 8] = 0x80;  // 0x82A0
  const int letterA = kanjiGlyphIndex(0x8260);  // full-width 'A'
  ASSERT_GE(letterA, 0);
  font_[letterA * 8] = 0x80;
  ASSERT_EQ(setKanjiFont(font_.data(), font_.size()), 0);
  clearScreen(kBlue);
  drawSjisText("\x82\x60", 100, 50, kRed, 1);  // up to 0x829A: one lower
  drawSjisText("\x82\xA0", 200, 50, kRed, 1);  // past it: in place
  showFrame();
  EXPECT_EQ(pixel(100, 49), 0x0000FFu);
  EXPECT_EQ(pixel(100, 48), 0xFF0000u);
  EXPECT_EQ(pixel(200, 48), 0x0000FFu);
}

}  // namespace
