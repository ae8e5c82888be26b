// Glyph and text drawing on the display's filled rectangles.
#include "ui/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/trace.h"
#include "ui/display.h"
#include "ui/font_data.h"
#include "ui/text_internal.h"

namespace {

constexpr int kMinPitch = 5;
constexpr int kMaxPitch = 8;
constexpr int kSymbolWidth = 16;

// Text stops once x passes this (24 pixels short of the right edge).
int rightMargin() { return gLayout.width - 24; }

}  // namespace

// Out-of-range numbers become '_'; glyphs 0 to 255 take 16 bytes each from the current font (glyph
// 65 starts at byte 1040), and 256 to 275 index kBuiltinGlyphs by the glyph number itself.
const uint8_t* glyphRows(int glyph) {
  if (glyph < 0 || glyph > kLastGlyph) glyph = kGlyphUnknown;
  if (glyph < 256) return currentFont() + glyph * 16;
  return kBuiltinGlyphs[glyph];
}

void queueGlyph(int glyph, int x, int y, uint64_t colour) {
  gDisplay.drawnText = true;
  if (gDisplay.interlace == 0) y &= ~1;  // the kit halves y: start on a whole line
  GsContext* gs = gDisplay.gs;
  if (!gs) return;
  const uint8_t* rows = glyphRows(glyph);
  // Per column, each vertical run of lit rows becomes one rectangle: rows 3 to 5 lit in column c
  // fill from y + 2 to y + 5.
  for (int c = 0; c < 8; ++c) {
    const uint8_t bit = (uint8_t)(0x80 >> c);
    int r = 0;
    while (r < 16) {
      if (!(rows[r] & bit)) {
        ++r;
        continue;
      }
      int end = r;
      while (end + 1 < 16 && (rows[end + 1] & bit)) ++end;
      gsFillRect(gs, (float)(x + c), (float)(y - 1 + r), (float)(x + c + 1), (float)(y + end), 1,
                 colour);
      r = end + 1;
    }
  }
}

// drawText and drawSjisText trace their whole string once and call queueGlyph directly instead of
// this.
void drawGlyph(int glyph, int x, int y, uint64_t colour) {
  traceGlyph(x, y, colour, glyph);
  queueGlyph(glyph, x, y, colour);
}

int textPitch(size_t length, int maxWidth) {
  unsigned limit = maxWidth > 0 ? (unsigned)maxWidth : (unsigned)(gLayout.width - 32);
  int pitch = kMaxPitch;
  while (pitch > kMinPitch && limit < (unsigned)pitch * (unsigned)length) --pitch;
  return pitch;
}

int drawText(const char* text, int x, int y, uint64_t colour, int draw, int maxWidth) {
  if (!text) return x;
  const size_t length = std::strlen(text);
  const int pitch = textPitch(length, maxWidth);
  if (draw) traceText(x, y, colour, text, length);
  const int margin = rightMargin();
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    if (*p != 0xFF) {
      if (draw) queueGlyph(*p, x, y, colour);
      x += pitch;
      ++p;
      if (x > margin) return x;
      continue;
    }
    const unsigned char code = p[1];
    // A trailing 0xFF ends the text; a symbol ignores the pitch, and the margin is checked after
    // each 8-pixel half, so a symbol may stop after its left half.
    if (code == 0) break;
    p += 2;
    if (code < '0' || code > '4') continue;  // unknown codes take no room
    const int left = 256 + 2 * (code - '0');
    if (draw) queueGlyph(left, x, y, colour);
    x += kSymbolWidth / 2;
    if (x > margin) return x;
    if (draw) queueGlyph(left + 1, x, y, colour);
    x += kSymbolWidth / 2;
    if (x > margin) return x;
  }
  return x;
}

int formatLine(char* out, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(out, size, format, ap);
  va_end(ap);
  // On an encoding error the buffer still holds an empty string when it has room; a cut line
  // answers the full length, which can exceed size.
  if (n < 0 && size) out[0] = 0;
  return n;
}
