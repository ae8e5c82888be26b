// The built-in glyph table: an 8 x 16 Latin-1 font (glyphs 0-255) and the
// program's symbol glyphs (256-275). Each glyph is 16 row bytes, top row
// first, most significant bit leftmost.
#pragma once
#include <cstdint>

constexpr int kBuiltinGlyphCount = 276;
extern const uint8_t kBuiltinGlyphs[kBuiltinGlyphCount][16];
