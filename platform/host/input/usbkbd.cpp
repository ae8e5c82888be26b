// The USB keyboard service: bytes typed on the PC (or by the input script)
// in USB-keyboard mode arrive here in order.
#include "platform/usbkbd.h"

#include <deque>

#include "platform/host/input/input_host.h"
#include "platform/host/system/iop_host.h"

namespace {
std::deque<uint8_t> gBytes;
bool gOpen = false;
std::vector<KbdMapRecord> gMapLog;
}  // namespace

void hostKbdPush(const std::string& bytes) {
  for (unsigned char c : bytes) gBytes.push_back(c);
}
void hostKbdClear() {
  gBytes.clear();
  gOpen = false;
  gMapLog.clear();
}
const std::vector<KbdMapRecord>& kbdHostMapLog() { return gMapLog; }

int kbdOpen() {
  if (!iopDeviceReady(IopDevice::UsbKbd)) return -19;  // no such device
  gOpen = true;
  return 0;
}

void kbdClose() { gOpen = false; }

int kbdRead(uint8_t* buffer, int size) {
  if (!gOpen || size <= 0) return 0;
  int n = 0;
  while (n < size && !gBytes.empty()) {
    buffer[n++] = gBytes.front();
    gBytes.pop_front();
  }
  return n;
}

int kbdDevctl(int request, const void* data, int size) {
  if (!iopDeviceReady(IopDevice::UsbKbd)) return -19;
  if (request < 4 || request > 7) return -22;
  gMapLog.push_back({request, size, data && size > 0 ? std::string(static_cast<const char*>(data), (size_t)size) : ""});
  return 0;
}
