// The pad service over the PC's input: port 0 is always an analog pad;
// port 1 is connected when a second game controller is.
#include "platform/pad.h"

#include <cstring>
#include <deque>

#include "platform/host/input/input_host.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/system/iop_host.h"

namespace {
struct Port {
  bool open = false;
  bool connected = false;
  int mainMode = 1;  // analog
  HostPadInput input;
  // Button states not yet seen by a status read, oldest first, with the frame
  // each arrived in: a key pressed and released between two reads is still
  // seen pressed once, but a state from before the frame preceding the read
  // (a press while the program was not reading the pad, such as during the
  // start-up delay) is stale and never delivered.
  struct State {
    uint16_t buttons;
    uint64_t frame;
  };
  std::deque<State> unread;
};
constexpr size_t kMaxUnread = 64;
Port gPorts[2];
bool gServiceUp = false;

bool valid(int port, int slot) { return port >= 0 && port < 2 && slot == 0; }
}  // namespace

void hostSetPadInput(int port, const HostPadInput& input) {
  if (port < 0 || port >= 2) return;
  Port& p = gPorts[port];
  const uint16_t last = p.unread.empty() ? p.input.buttons : p.unread.back().buttons;
  if (input.buttons != last) {
    p.unread.push_back({input.buttons, frameHostCount()});
    if (p.unread.size() > kMaxUnread) p.unread.pop_front();
  }
  p.input = input;
}
const HostPadInput& hostPadInput(int port) { return gPorts[port & 1].input; }
void hostSetPadConnected(int port, bool connected) {
  if (port >= 0 && port < 2) gPorts[port].connected = connected;
}

void padHostReset() {
  gPorts[0] = Port{};
  gPorts[1] = Port{};
  gPorts[0].connected = true;
  gServiceUp = false;
  hostKbdClear();
}

int padServiceInit() {
  if (!iopDeviceReady(IopDevice::Pad)) return 0;
  gServiceUp = true;
  return 1;
}

void padServiceEnd() { gServiceUp = false; }

int padOpenPort(int port, int slot, void* workArea) {
  if (!gServiceUp || !valid(port, slot) || !workArea) return 0;
  gPorts[port].open = true;
  return 1;
}

int padClosePort(int port, int slot) {
  if (!valid(port, slot)) return 0;
  gPorts[port].open = false;
  return 1;
}

int padState(int port, int slot) {
  if (!valid(port, slot) || !gPorts[port].open) return kPadStateDisconnected;
  return gPorts[port].connected ? kPadStateStable : kPadStateDisconnected;
}

int padReadStatus(int port, int slot, uint8_t* status) {
  if (!valid(port, slot) || !gPorts[port].open || !gPorts[port].connected) return 0;
  Port& p = gPorts[port];
  const uint64_t now = frameHostCount();
  while (!p.unread.empty() && p.unread.front().frame + 1 < now) p.unread.pop_front();
  uint16_t buttons = p.input.buttons;
  if (!p.unread.empty()) {
    buttons = p.unread.front().buttons;
    p.unread.pop_front();
  }
  std::memset(status, 0, kPadStatusSize);
  status[1] = p.mainMode ? 0x73 : 0x41;
  uint16_t word = (uint16_t)~buttons;
  status[2] = word & 0xFF;
  status[3] = word >> 8;
  bool analog = p.mainMode == 1;
  status[4] = analog ? p.input.rx : 128;
  status[5] = analog ? p.input.ry : 128;
  status[6] = analog ? p.input.lx : 128;
  status[7] = analog ? p.input.ly : 128;
  return 1;
}

int padModeTable(int port, int slot, int index) {
  if (!valid(port, slot) || !gPorts[port].connected) return 0;
  static const int kModes[] = {4, kPadModeDualShock};
  if (index == -1) return 2;
  return index >= 0 && index < 2 ? kModes[index] : 0;
}

int padSetMainMode(int port, int slot, int mode, int) {
  if (!valid(port, slot)) return 0;
  gPorts[port].mainMode = mode ? 1 : 0;
  return 1;
}
