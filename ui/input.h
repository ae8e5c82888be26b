// Pads and the USB keyboard: one word of new presses per frame, with the
// console's auto-repeat and the analog sticks as extra direction bits.
#pragma once
#include <cstdint>

constexpr uint32_t kPadSelect = 0x0001, kPadL3 = 0x0002, kPadR3 = 0x0004, kPadStart = 0x0008;
constexpr uint32_t kPadUp = 0x0010, kPadRight = 0x0020, kPadDown = 0x0040, kPadLeft = 0x0080;
constexpr uint32_t kPadL2 = 0x0100, kPadR2 = 0x0200, kPadL1 = 0x0400, kPadR1 = 0x0800;
constexpr uint32_t kPadTriangle = 0x1000, kPadCircle = 0x2000, kPadCross = 0x4000,
                   kPadSquare = 0x8000;
constexpr uint32_t kStickRUp = 0x010000, kStickRDown = 0x020000, kStickRLeft = 0x040000,
                   kStickRRight = 0x080000;
constexpr uint32_t kStickLUp = 0x100000, kStickLDown = 0x200000, kStickLLeft = 0x400000,
                   kStickLRight = 0x800000;

struct PadPort {
  int kind = 0;  // 0 unknown, 1 digital, 2 analog
  uint32_t held = 0;
  uint32_t previous = 0;
  uint32_t newPresses = 0;
  int repeatCounter = 0;
  int repeatCount = 0;
};

struct InputState {
  PadPort ports[2];
  uint32_t newPresses = 0;  // what every screen tests
  unsigned stickCounter = 0;
  int stickAmount = 0;
  int swapKeys = 0;  // the active swap flag, copied once at start-up
};

extern InputState gInput;

// The confirm and cancel buttons under the active swap flag.
uint32_t confirmButton();
uint32_t cancelButton();

int initPads();
void closePads();
void awaitPadState(int port, int slot);
void awaitAnyPad();
int pollPadsRepeat();
int pollInput();
int pollKeyboardKeys();
// One key from the USB keyboard: a byte, or 256 + the code of a special key
// (ESC and its code byte); -1 when none is waiting.
int readKeyboardKey();
