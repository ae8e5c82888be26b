// The USB keyboard service ("usbkbd:dev"), available once the USB keyboard
// driver is loaded. Typed keys arrive as bytes; special keys as ESC (27)
// followed by a code (37 Page Up, 40 Page Down, 41-44 arrows, ...).
#pragma once
#include <cstdint>

// Opens the keyboard for reading; 0 or more on success. Called by the USB
// keyboard start; kbdClose by the launch tail.
int kbdOpen();
void kbdClose();
// Reads at most `size` bytes without blocking; the count read (0 when none).
// Called by pollKeyboardKeys, the name keyboard and the editor.
int kbdRead(uint8_t* buffer, int size);
// Key-map device-control requests 4-7 (blocks of the key-map file).
int kbdDevctl(int request, const void* data, int size);
