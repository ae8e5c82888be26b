// What the PC's input (window keys, game controllers, the input script)
// currently holds, as the pad and keyboard services will report it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HostPadInput {
  uint16_t buttons = 0;  // pad button bits, 1 = held
  uint8_t rx = 128, ry = 128, lx = 128, ly = 128;
};

void hostSetPadInput(int port, const HostPadInput& input);
const HostPadInput& hostPadInput(int port);
void hostSetPadConnected(int port, bool connected);
// Bytes that the USB keyboard service will deliver, in order.
void hostKbdPush(const std::string& bytes);
void hostKbdClear();
void padHostReset();
// Key-map blocks passed to the keyboard driver (request, size) for tests.
struct KbdMapRecord {
  int request;
  int size;
  std::string data;  // the block's bytes
};
const std::vector<KbdMapRecord>& kbdHostMapLog();
