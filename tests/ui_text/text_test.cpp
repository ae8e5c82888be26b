// Glyphs and texts as pixels on the virtual console, and text measuring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_display/console_fixture.h"
#include "ui/font_data.h"
#include "ui/text.h"

namespace {

class Text : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    selectFont("");
    startDisplay();
  }
  // The lit pixels of an area after drawing, as rows of '#' and '.'.
  template <typename Draw>
  std::vector<std::string> render(int x, int y, int w, int h, Draw draw) {
    clearScreen(kBlue);
    draw();
    showFrame();
    std::vector<std::string> rows;
    for (int r = 0; r < h; ++r) {
      std::string row;
      for (int c = 0; c < w; ++c) row += pixel(x + c, y + r) == 0xFFFFFFu ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
  static constexpr uint64_t kWhite = gsRgba(255, 255, 255, 0);
};

// Bit 0x80 of each row byte is the leftmost pixel.
std::vector<std::string> glyphPicture(int glyph) {
  std::vector<std::string> rows;
  for (int r = 0; r < 16; ++r) {
    std::string row;
    for (int c = 0; c < 8; ++c) row += kBuiltinGlyphs[glyph][r] & (0x80 >> c) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST_F(Text, GlyphTopLeftIsOneLineAboveY) {
  for (int glyph : {(int)'A', (int)'g', 256, 267, 272, 274}) {
    auto got = render(100, 49, 8, 16, [&] { drawGlyph(glyph, 100, 50, kWhite); });
    EXPECT_EQ(got, glyphPicture(glyph)) << glyph;
  }
  // Nothing outside the cell.
  auto around = render(99, 48, 10, 18, [&] { drawGlyph(272, 100, 50, kWhite); });
  EXPECT_EQ(around.front(), "..........");
  EXPECT_EQ(around.back(), "..........");
  for (const std::string& row : around) {
    EXPECT_EQ(row.front(), '.');
    EXPECT_EQ(row.back(), '.');
  }
}

TEST_F(Text, GlyphNumbersPastTheTableDrawAnUnderscore) {
  auto underscore = render(100, 49, 8, 16, [&] { drawGlyph('_', 100, 50, kWhite); });
  // Any number from 276 up, or a negative one, draws the '_' glyph.
  for (int glyph : {276, 300, 100000, -1})
    EXPECT_EQ(render(100, 49, 8, 16, [&] { drawGlyph(glyph, 100, 50, kWhite); }), underscore)
        << glyph;
}

TEST_F(Text, GlyphsStartOnEvenLinesInFrameMode) {
  gSettings.Screen_Interlace = 0;
  applyScreenMode(false);
  auto even = render(100, 40, 8, 24, [&] { drawGlyph('A', 100, 50, kWhite); });
  auto odd = render(100, 40, 8, 24, [&] { drawGlyph('A', 100, 51, kWhite); });
  EXPECT_EQ(odd, even);
}

TEST_F(Text, GlyphsSetTheDrawnTextFlag) {
  gDisplay.drawnText = false;
  // With a fifth argument of 0 drawText only measures, so the flag stays clear until the call that
  // draws.
  drawText("A", 10, 10, kWhite, 0, 0);
  EXPECT_FALSE(gDisplay.drawnText);  // measuring draws nothing
  drawText("A", 10, 10, kWhite, 1, 0);
  EXPECT_TRUE(gDisplay.drawnText);
}

TEST(TextPitch, ShrinksToFitDownToFive) {
  struct Case {
    size_t length;
    int maxWidth, pitch;
  };
  // With no maximum (0 or negative) the pitch depends on length alone: up to 76 characters get 8,
  // and the last step down is 5. With a maximum, 20×8 = 160 fits 160, 159 drops to 7, and 100
  // would need 5, which is the floor.
  const Case cases[] = {
      {76, 0, 8},  {77, 0, 7},   {100, 0, 6},  {101, 0, 6}, {121, 0, 5}, {500, 0, 5},
      {20, 160, 8}, {20, 159, 7}, {20, 100, 5}, {0, 0, 8},   {10, -5, 8},
  };
  // The pitch is checked against a default layout.
  gLayout = ScreenLayout{};
  for (const Case& c : cases)
    EXPECT_EQ(textPitch(c.length, c.maxWidth), c.pitch) << c.length << " in " << c.maxWidth;
}

TEST_F(Text, MeasuringFollowsPitchAndGlyphCodes) {
  struct Case {
    const char* text;
    int x, maxWidth, end;
  };
  // 0xFF followed by '0' is a 16-wide symbol; 0xFF followed by '9' takes no room; 0xFF as the last
  // byte ends the text. "ABC" from x 10 ends at 10 + 3×8 = 34; "ABCD" within 20 uses pitch 5 and
  // ends at 20.
  const Case cases[] = {
      {"ABC", 10, 0, 34},
      {"", 10, 0, 10},
      {"A\xFF" "0B", 0, 600, 32},       // the symbol is 16 wide: 8 + 16 + 8
      {"A\xFF" "9B", 0, 600, 16},       // unknown codes take no room
      {"A\xFF", 0, 600, 8},             // 0xFF before the end ends the text
      {"\xFF" "0\xFF" "1", 0, 20, 32},  // symbols keep 16 whatever the pitch
      {"ABCD", 0, 20, 20},              // pitch 5
  };
  for (const Case& c : cases)
    EXPECT_EQ(drawText(c.text, c.x, 100, kWhite, 0, c.maxWidth), c.end) << c.text;
  const int with = drawText("x\xFF" "0yz", 0, 100, kWhite, 0, 600);
  const int without = drawText("xyz", 0, 100, kWhite, 0, 600);
  EXPECT_EQ(with - without, 16);
}

TEST_F(Text, LongTextsStopAtTheRightMargin) {
  const std::string hundred(100, 'H');
  // Pitch 6; from x 100 the walk stops at the first x past 616.
  EXPECT_EQ(drawText(hundred.c_str(), 100, 100, kWhite, 0, 0), 622);
  EXPECT_EQ(drawText(hundred.c_str(), 100, 100, kWhite, 1, 0), 622);
  // From x 0, 100 characters at pitch 6 end at 600 without reaching the margin.
  EXPECT_EQ(drawText(hundred.c_str(), 0, 100, kWhite, 0, 0), 600);
  // The glyph at 616 is drawn (its cell ends at 623), none at 622 or later.
  auto edge = render(610, 99, 30, 16, [&] { drawText(hundred.c_str(), 100, 100, kWhite, 1, 0); });
  auto h = glyphPicture('H');
  for (int r = 0; r < 16; ++r) {
    // Column 6 of the block is x 616, where the last 'H' starts.
    EXPECT_EQ(edge[r].substr(6, 8), h[r]) << r;
    EXPECT_EQ(edge[r].substr(14), std::string(16, '.')) << r;
  }
}

TEST_F(Text, SymbolHalvesAreCheckedAgainstTheMarginSeparately) {
  // The left half at 610 is within the margin and is drawn, so measuring stops at 618; the right
  // half at 618 is not drawn.
  EXPECT_EQ(drawText("\xFF" "0", 610, 100, kWhite, 0, 0), 618);
  auto got = render(610, 99, 16, 16, [&] { drawText("\xFF" "0", 610, 100, kWhite, 1, 0); });
  auto left = glyphPicture(256);
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(got[r].substr(0, 8), left[r]) << r;
    EXPECT_EQ(got[r].substr(8), "........") << r;  // the right half is cut off
  }
}

TEST_F(Text, HintTextDrawsSymbolsColonsAndArguments) {
  // "\xFF1" draws glyphs 258 and 259 and "\xFF0" draws 256 and 257, so symbol n is the glyph pair
  // 256 + 2n and the one after it.
  const char* hint = "\xFF" "1:OK \xFF" "0:Back";
  auto text = render(40, 99, 100, 16, [&] { drawText(hint, 40, 100, kWhite, 1, 0); });
  auto pieces = render(40, 99, 100, 16, [&] {
    int x = 40;
    for (int g : {258, 259}) drawGlyph(g, (x += 8) - 8, 100, kWhite);
    for (char ch : std::string(":OK ")) drawGlyph((unsigned char)ch, (x += 8) - 8, 100, kWhite);
    for (int g : {256, 257}) drawGlyph(g, (x += 8) - 8, 100, kWhite);
    for (char ch : std::string(":Back")) drawGlyph((unsigned char)ch, (x += 8) - 8, 100, kWhite);
  });
  EXPECT_EQ(text, pieces);
}

TEST(BuiltinFont, ControlAndBlankCharacters) {
  // Codes 0-31 and 128-159 share a bar lit only in rows 12 and 13.
  const uint8_t bar[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
  for (int c = 0; c < 256; ++c) {
    if (c < 32 || (c >= 128 && c < 160)) {
      EXPECT_EQ(0, memcmp(kBuiltinGlyphs[c], bar, 16)) << c;
    }
  }
  const uint8_t blank[16] = {};
  for (int c : {32, 160, 184}) EXPECT_EQ(0, memcmp(kBuiltinGlyphs[c], blank, 16)) << c;
  // 127 is a hollow box: lit edges, dark middle.
  EXPECT_NE(kBuiltinGlyphs[127][7], 0);
  // Row 7 of glyph 127 has its middle bits (0x18) dark.
  EXPECT_EQ(kBuiltinGlyphs[127][7] & 0x18, 0);
  // Each of 33-126 must light at least one pixel in some row.
  for (int c = 33; c < 127; ++c) {
    int lit = 0;
    for (int r = 0; r < 16; ++r) lit |= kBuiltinGlyphs[c][r];
    EXPECT_NE(lit, 0) << "printable " << c << " is blank";
  }
}

}  // namespace
