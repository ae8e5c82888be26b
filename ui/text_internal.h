// Shared by the text drawing files of ui/: glyph lookup and the untraced
// glyph queueing that texts are built from.
#pragma once
#include <cstdint>

// The 16 row bytes of a glyph; numbers outside 0-275 give '_'.
const uint8_t* glyphRows(int glyph);
// Queues a glyph's rectangles without reporting it to the text trace.
void queueGlyph(int glyph, int x, int y, uint64_t colour);
