// The PC window (SDL2): shows the picture, turns keys and game controllers
// into pad input or USB-keyboard bytes, and its close button presses the
// console's power button. Without SDL or a display there is no window.
#pragma once

// 0 when a window is open, -1 when none can be.
int windowHostOpen(int scale, bool pal);
bool windowHostActive();
void windowHostPumpEvents();
void windowHostShowPicture();
void windowHostClose();
// The key bindings as help text.
const char* windowHostBindings();
// Pictures the window has presented: a frame whose picture is the one shown
// already is not presented again.
unsigned windowHostPresents();
// The window's title ("" without a window).
const char* windowHostTitle();
// The most used keys on one line, printed on the error output when a window opens.
const char* windowHostKeyLine();
// Whether keys and controllers drive the pads (off while a script does).
void windowHostUseInput(bool on);
