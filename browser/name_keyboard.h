// The name keyboard's moves, apart from the screen, for its callers' tests.
#pragma once

constexpr int kKeyboardCells = 91;
constexpr int kCellOk = 91;
constexpr int kCellCancel = 92;
constexpr int kNameLimit = 33;
extern const char kKeyboardChars[kKeyboardCells + 1];

// The cell a direction (a pad bit among up/down/left/right) leads to.
int keyboardMove(int cell, unsigned direction);
// Inserts c at *caret when the text is shorter than min(maxLength, 33).
bool insertNameChar(char* text, int maxLength, int* caret, char c);
