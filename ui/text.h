// Fonts, glyph codes and text drawing. Glyphs are 8 x 16 bitmaps drawn as one
// filled rectangle per vertical run of lit pixels: 0-255 from the current
// font, 256-275 the built-in symbols (pad buttons, arrows, marks). In texts,
// the byte 0xFF followed by '0'-'4' draws a 16-pixel symbol: circle, cross,
// square, triangle, filled square.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kGlyphCursor = 267;      // the cursor mark of menus and dialogs
constexpr int kGlyphUnknown = 95;      // '_', drawn for numbers past 275
constexpr int kLastGlyph = 275;
constexpr int kFontBufferSize = 4097;  // 256 glyphs of 16 bytes and a spare byte
constexpr size_t kKanjiFontSize = 55016;

// printf into a display line: a text longer than the line is cut at its
// end (a display line shows what fits). Answers what snprintf answers.
int formatLine(char* out, size_t size, const char* format, ...) __attribute__((format(__printf__, 3, 4)));

// Draws one glyph with its top-left pixel at (x, y - 1).
void drawGlyph(int glyph, int x, int y, uint64_t colour);
// Draws text (draw non-zero) or only measures it (draw 0) and answers the x
// after its last glyph. The pitch shrinks from 8 down to 5 to fit maxWidth
// (screen width - 32 when maxWidth <= 0); drawing stops past the right margin.
int drawText(const char* text, int x, int y, uint64_t colour, int draw, int maxWidth);
// The character pitch drawText uses for a text of `length` bytes.
int textPitch(size_t length, int maxWidth);

// Shift-JIS text (game-save titles): kanji from the kanji font when one is
// set, else a small map to Latin-1; always pitch 8.
int drawSjisText(const char* text, int x, int y, uint64_t colour, int draw);
// glyphOffset: byte offset (8 x glyph index) into the kanji font.
void drawKanjiGlyph(int glyphOffset, int x, int y, uint64_t colour);
// The kanji font (exactly kKanjiFontSize bytes), loaded by the file browser,
// which keeps the buffer for the rest of the run. Null forgets it. 0, or -1
// when the size is wrong (the font is then not used).
int setKanjiFont(const uint8_t* font, size_t size);
bool kanjiFontLoaded();
// Kanji font glyph index of a two-byte Shift-JIS code, -1 when the font has
// no glyph for it.
int kanjiGlyphIndex(unsigned code);
// Latin-1 glyph for a Shift-JIS code when no kanji font is loaded, -1 when
// there is none.
int sjisFallbackGlyph(unsigned code);

// Takes the font file at path (a user path) and answers 1, or falls back to
// the built-in font and answers 0 (empty path, missing, too large, wrong
// header, short read).
int selectFont(const char* path);
// Whether a font file's first 100 bytes describe a font this program can use.
bool fontHeaderAccepted(const uint8_t* header, size_t size);
// The current font: 256 glyphs of 16 bytes.
const uint8_t* currentFont();

// The ShowFont display: the font as a 16 x 16 grid with hex labels. The
// drawing is offset down by yShift pixels.
void drawFontGrid(int yShift);
// Shows the grid, waits for a button, shows it one pixel lower, waits again.
void showFontScreen();
