// The editor's on-screen keyboard: its layout, key moves and drawing.
#pragma once
#include <cstdint>

// Directions for moveKeyboardKey (the pad's direction bits).
constexpr uint32_t kKbUp = 0x0010, kKbRight = 0x0020, kKbDown = 0x0040, kKbLeft = 0x0080;

int keyboardX();
int keyboardY();
// The character a key types (a space on the command keys' places).
char keyboardCharacter(int keyPos);
int moveKeyboardKey(int keyPos, uint32_t direction);
void drawEditorKeyboard();
