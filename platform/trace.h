// The virtual console's text trace: every text and every lone glyph that the
// program draws is reported here by the text drawing (ui/), so that scripted
// runs can be checked without reading pixels. On the console these calls do
// nothing.
#pragma once
#include <cstddef>
#include <cstdint>

void traceText(int x, int y, uint64_t colour, const char* bytes, size_t length);
void traceGlyph(int x, int y, uint64_t colour, int number);
