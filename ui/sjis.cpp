// Shift-JIS text (game-save titles): 8 x 8 kanji from the kanji font when
// the browser has loaded it, else a Latin-1 stand-in for the common
// full-width characters.
#include <array>
#include <cstring>

#include "platform/trace.h"
#include "ui/display.h"
#include "ui/text.h"
#include "ui/text_internal.h"

namespace {

// Borrowed from the caller of setKanjiFont; while it is null, drawSjisText uses the Latin-1 maps
// instead.
const uint8_t* gKanjiFont = nullptr;

constexpr int kPitch = 8;
constexpr int kKanjiAdvance = 9;
constexpr uint8_t kNoMapping = 0xFF;

// Codes that are JIS X 0208 cells without a character: (EUC-JP code of the
// first missing cell, number of missing cells), in font order.
struct Gap {
  unsigned start;
  int count;
};
constexpr Gap kGaps[] = {
    {0xA2AF, 11}, {0xA2C2, 8},  {0xA2D1, 11}, {0xA2EB, 7},  {0xA2FA, 4},  {0xA3A1, 15},
    {0xA3BA, 7},  {0xA3DB, 6},  {0xA3FB, 4},  {0xA4F4, 11}, {0xA5F7, 8},  {0xA6B9, 8},
    {0xA6D9, 38}, {0xA7C2, 15}, {0xA7F2, 13}, {0xA8C1, 720}, {0xCFD4, 43}, {0xF4A5, 1030},
};

// Linear cell number of an EUC-JP code: (row - 1) x 94 + (cell - 1).
constexpr int cellNumber(unsigned euc) { return (int)(euc >> 8) * 94 + (int)(euc & 0xFF) - 15295; }

// Second byte -> Latin-1 glyph, per lead byte; 0xFF for none.
using ByteMap = std::array<uint8_t, 256>;

constexpr ByteMap makeMap82() {
  ByteMap m{};
  for (auto& v : m) v = kNoMapping;
  for (int i = 0; i < 10; ++i) m[0x4F + i] = (uint8_t)('0' + i);
  for (int i = 0; i < 26; ++i) m[0x60 + i] = (uint8_t)('A' + i);
  for (int i = 0; i < 26; ++i) m[0x81 + i] = (uint8_t)('a' + i);
  return m;
}

constexpr ByteMap makeMap81() {
  ByteMap m{};
  for (auto& v : m) v = kNoMapping;
  constexpr std::pair<uint8_t, uint8_t> pairs[] = {
      {0x40, ' '}, {0x41, ','}, {0x42, '.'}, {0x43, ','}, {0x44, '.'},  {0x46, ':'},
      {0x47, ';'}, {0x48, '?'}, {0x49, '!'}, {0x4C, 0xB4}, {0x4D, '`'}, {0x4F, '^'},
      {0x51, '_'}, {0x5A, '0'}, {0x5C, '-'}, {0x5D, '-'},  {0x65, '\''}, {0x66, '\''},
      {0x67, '"'}, {0x68, '"'}, {0x69, '('}, {0x6A, ')'},  {0x6D, '['}, {0x6E, ']'},
      {0x6F, '{'}, {0x7B, '+'}, {0x7C, '-'}, {0x7E, '*'},  {0x80, '/'}, {0x81, '='},
      {0x83, '<'}, {0x84, '>'}, {0x8B, 0xB0}, {0x8E, 0xB0}, {0x90, '$'}, {0x93, '%'},
      {0x94, '#'}, {0x95, '&'}, {0x96, '*'}, {0x97, '@'},  {0xC8, '&'}, {0xC9, '|'},
      {0xCA, '!'},
  };
  for (auto [from, to] : pairs) m[from] = to;
  return m;
}

constexpr ByteMap kMap81 = makeMap81();
constexpr ByteMap kMap82 = makeMap82();

// The pad-button symbols among the full-width signs: code -> symbol number.
int symbolOf(unsigned code) {
  switch (code) {
    case 0x819B: return 0;  // circle
    case 0x817E: return 1;  // cross
    case 0x81A0: return 2;  // square
    case 0x81A2: return 3;  // triangle
    case 0x81A1: return 4;  // filled square
    default: return -1;
  }
}

}  // namespace

// Only a non-null font of the wrong size is refused, and gKanjiFont then keeps its earlier value;
// null is always accepted.
int setKanjiFont(const uint8_t* font, size_t size) {
  if (font && size != kKanjiFontSize) return -1;
  gKanjiFont = font;
  return 0;
}

bool kanjiFontLoaded() { return gKanjiFont != nullptr; }

int kanjiGlyphIndex(unsigned code) {
  // Moves lead bytes 0xE0 and up down by 0x40 so that they follow lead 0x9F, e.g. 0xE040 becomes
  // 0xA040.
  if (code > 0xDFFF) code -= 0x4000;
  const unsigned lead = (code >> 8) & 0xFF, trail = code & 0xFF;
  // Shift-JIS to EUC-JP.
  uint32_t v = (lead - 0x81) * 512 + trail;
  // Trail bytes from 0x80 drop by one to close the hole at 0x7F; trails left below 0x9E give the
  // odd JIS row of the lead, the others the even row.
  if ((v & 0xFF) >= 0x80) v -= 1;
  if ((v & 0xFF) < 0x9E)
    v -= 0x40;
  else
    v += 0x62;
  // Traced for 0x8140: v = 0x40, then 0, then (0 - 0x5E5F) & 0xFFFF = 0xA1A1, which cellNumber
  // maps to cell 0.
  v = (v - 0x5E5F) & 0xFFFF;
  const int cell = cellNumber(v);
  int index = cell;
  // Each gap wholly below the cell shifts the font index down by its count, and a cell inside a
  // gap has no glyph: 0xA2AF is cell 108, so cells 108 to 118 answer -1 and cell 119 gets index
  // 108.
  for (const Gap& gap : kGaps) {
    const int first = cellNumber(gap.start);
    if (cell >= first + gap.count)
      index -= gap.count;
    else if (cell >= first)
      return -1;
  }
  // Each glyph takes 8 bytes, so the 55016 font bytes hold indexes 0 to 6876.
  if (index < 0 || (size_t)index * 8 > kKanjiFontSize - 8) return -1;
  return index;
}

// Only lead bytes 0x81 and 0x82 have maps; the trail byte picks the entry, e.g. 0x8260 gives 'A'.
int sjisFallbackGlyph(unsigned code) {
  const unsigned lead = code >> 8;
  uint8_t g = kNoMapping;
  if (lead == 0x81) g = kMap81[code & 0xFF];
  if (lead == 0x82) g = kMap82[code & 0xFF];
  return g == kNoMapping ? -1 : g;
}

void drawKanjiGlyph(int glyphOffset, int x, int y, uint64_t colour) {
  gDisplay.drawnText = true;
  // Non-interlaced layouts snap y to an even line, as queueGlyph does; drawnText is set even when
  // the checks below draw nothing.
  if (gDisplay.interlace == 0) y &= ~1;
  if (!gKanjiFont || !gDisplay.gs || glyphOffset < 0 ||
      (size_t)glyphOffset > kKanjiFontSize - 8)
    return;
  const uint8_t* rows = gKanjiFont + glyphOffset;
  // Each lit bit becomes a 1 x 2 rectangle, so the 8 rows span the 16 lines of a font glyph, with
  // bit 0x80 as the leftmost column.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      if (rows[i] & (0x80 >> j))
        gsFillRect(gDisplay.gs, (float)(x + j), (float)(y - 2 + 2 * i), (float)(x + j + 1),
                   (float)(y + 2 * i), 1, colour);
}

int drawSjisText(const char* text, int x, int y, uint64_t colour, int draw) {
  if (!text) return x;
  if (draw) traceText(x, y, colour, text, std::strlen(text));
  const int margin = gLayout.width - 24;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    // A byte without its high bit, or a lead byte with no trail before the end, is drawn as one
    // glyph of the current font.
    if (!(*p & 0x80) || p[1] == 0) {
      if (draw) queueGlyph(*p, x, y, colour);
      x += kPitch;
      ++p;
      if (x > margin) return x;
      continue;
    }
    const unsigned code = (unsigned)p[0] << 8 | p[1];
    p += 2;
    // The range check leaves symbolOf only the codes it can match; a symbol takes the two 8-pixel
    // halves 256 + 2n and 257 + 2n, whether or not a kanji font is loaded.
    const int symbol = code >= 0x817E && code <= 0x81A2 ? symbolOf(code) : -1;
    if (symbol >= 0) {
      if (draw) {
        queueGlyph(256 + 2 * symbol, x, y, colour);
        queueGlyph(257 + 2 * symbol, x + 8, y, colour);
      }
      x += 16;
    } else if (gKanjiFont) {
      const int index = kanjiGlyphIndex(code);
      if (index >= 0) {
        // Signs, digits and Latin letters (up to 0x829A) sit one pixel lower.
        if (draw) drawKanjiGlyph(index * 8, x, code <= 0x829A ? y + 1 : y, colour);
        x += kKanjiAdvance;
      } else {
        if (draw) queueGlyph(kGlyphUnknown, x, y, colour);
        x += kPitch;
      }
    } else {
      const int glyph = sjisFallbackGlyph(code);
      if (draw) queueGlyph(glyph >= 0 ? glyph : kGlyphUnknown, x, y, colour);
      x += kPitch;
    }
    // The margin is checked after the whole character, so a two-byte character may end past it.
    if (x > margin) return x;
  }
  return x;
}
