// Fonts, glyph codes and text drawing.
#pragma once
#include <cstdint>

// Draws text at (x, y); "\xFF" followed by a digit or letter draws a symbol
// glyph. Answers the x after the last glyph drawn (or measured).
int drawText(int x, int y, uint64_t colour, const char* text, int maxX = 0, bool measureOnly = false);
void drawGlyph(int x, int y, uint64_t colour, int number);
int drawSjisText(int x, int y, uint64_t colour, const char* text);
int selectFont(const char* path);
void showFontScreen();
