// The pad service: two ports (slot 0 each) read once per frame. Called by the
// input code (ui/input) only; the launch tail closes both ports.
#pragma once
#include <cstdint>

// Pad states.
constexpr int kPadStateDisconnected = 0;
constexpr int kPadStateFindPad = 1;
constexpr int kPadStateFindCtp1 = 2;
constexpr int kPadStateExecCmd = 4;
constexpr int kPadStateStable = 6;
constexpr int kPadStateError = 7;

constexpr int kPadModeDualShock = 7;  // mode-table id of an analog pad
constexpr int kPadStatusSize = 32;

int padServiceInit();
void padServiceEnd();
// Opens a port with its 256-byte work area; 1 on success, 0 on failure.
int padOpenPort(int port, int slot, void* workArea);
int padClosePort(int port, int slot);
int padState(int port, int slot);
// Reads the 32-byte status record: byte 1 the pad's mode, bytes 2-3 the
// button word (active low, little-endian), bytes 4-7 right stick x, y and left
// stick x, y (0-255, 128 centred). 1 when read, 0 on failure.
int padReadStatus(int port, int slot, uint8_t* status);
// Mode table: index -1 answers the number of entries, otherwise the entry's id.
int padModeTable(int port, int slot, int index);
// Main mode 0 digital / 1 analog; lock 3 locks it, 0 leaves it free.
int padSetMainMode(int port, int slot, int mode, int lock);
