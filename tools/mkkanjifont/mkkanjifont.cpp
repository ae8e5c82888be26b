// Writes the 8 x 8 kanji font the browser draws game-save titles with: every
// JIS X 0208 character in the font's order, rendered from a free 8-pixel
// Japanese outline font (Debian's fonts-misaki) through FreeType.
//
//   mkkanjifont FONT.ttf OUT.FNT
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/text.h"

namespace {

// The Shift-JIS code of JIS X 0208 row/cell (1-94 each).
unsigned shiftJisOf(int row, int cell) {
  const int j1 = row + 0x20, j2 = cell + 0x20;
  const int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  const int s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
  return (unsigned)(s1 << 8 | s2);
}

// The Unicode code point of a JIS X 0208 character, 0 when it has none.
unsigned unicodeOf(iconv_t cd, int row, int cell) {
  char in[2] = {(char)(0xA0 + row), (char)(0xA0 + cell)};
  uint32_t out = 0;
  char* ip = in;
  char* op = reinterpret_cast<char*>(&out);
  size_t il = 2, ol = 4;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || ol != 0) return 0;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkkanjifont FONT.ttf OUT.FNT\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face) || FT_Set_Pixel_Sizes(face, 8, 8)) {
    std::fprintf(stderr, "mkkanjifont: cannot use %s\n", argv[1]);
    return 1;
  }
  iconv_t cd = iconv_open("UTF-32LE", "EUC-JP");
  if (cd == (iconv_t)-1) {
    std::fprintf(stderr, "mkkanjifont: no EUC-JP conversion\n");
    return 1;
  }
  std::vector<uint8_t> font(kKanjiFontSize, 0);
  const int ascender = (int)(face->size->metrics.ascender >> 6);
  int drawn = 0;
  for (int row = 1; row <= 94; ++row)
    for (int cell = 1; cell <= 94; ++cell) {
      const int index = kanjiGlyphIndex(shiftJisOf(row, cell));
      if (index < 0) continue;
      const unsigned ucs = unicodeOf(cd, row, cell);
      if (ucs == 0 || FT_Load_Char(face, ucs, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO)) continue;
      const FT_GlyphSlot g = face->glyph;
      const FT_Bitmap& bm = g->bitmap;
      for (unsigned y = 0; y < bm.rows; ++y) {
        const int outY = ascender - g->bitmap_top + (int)y;
        if (outY < 0 || outY >= 8) continue;
        for (unsigned x = 0; x < bm.width; ++x) {
          const int outX = g->bitmap_left + (int)x;
          if (outX < 0 || outX >= 8) continue;
          if (bm.buffer[y * (unsigned)bm.pitch + x / 8] & (0x80 >> (x % 8)))
            font[(size_t)index * 8 + (size_t)outY] |= (uint8_t)(0x80 >> outX);
        }
      }
      ++drawn;
    }
  iconv_close(cd);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  FILE* out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(font.data(), 1, font.size(), out) != font.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "mkkanjifont: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("mkkanjifont: %d glyphs\n", drawn);
  return 0;
}
