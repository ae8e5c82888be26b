// Timer 0 on the virtual clock: the count is the console's time in counts
// since the counter was last written, wrapping at 16 bits; each wrap raises
// the overflow interrupt when the mode asks for it. In headless mode every
// read of the counter moves time on by one millisecond.
#include "platform/timer.h"

#include "platform/kernel.h"
#include "platform/host/system/console.h"
#include "platform/host/system/kernel_host.h"
#include "platform/host/system/timer_host.h"

namespace {
uint32_t gMode = 0;
uint64_t gBase = 0;       // console counts when the counter read 0
uint64_t gDelivered = 0;  // overflows already delivered since gBase
uint32_t gStoppedCount = 0;

bool running() { return (gMode & kT0ModeCountEnable) != 0; }

bool gInHandler = false;

void deliverOverflows() {
  // The handler runs with interrupts off: overflows that fall due while it
  // runs are delivered after it returns, not inside it.
  if (!running() || gInHandler) return;
  gInHandler = true;
  uint64_t wraps = (hostNowCounts() - gBase) >> 16;
  while (gDelivered < wraps) {
    ++gDelivered;
    gMode |= kT0ModeOverflowFlag;
    if (gMode & kT0ModeOverflowIrq) kernelHostRaise(kIntcTimer0);
    wraps = (hostNowCounts() - gBase) >> 16;
  }
  gInHandler = false;
}
}  // namespace

uint32_t readT0Count() {
  if (!running()) return gStoppedCount;
  hostAdvanceCounts(576);  // a read costs a millisecond of virtual time
  deliverOverflows();
  return (uint32_t)((hostNowCounts() - gBase) & 0xFFFF);
}

void writeT0Count(uint32_t value) {
  gStoppedCount = value & 0xFFFF;
  gBase = hostNowCounts() - (value & 0xFFFF);
  gDelivered = 0;
}

uint32_t readT0Mode() {
  deliverOverflows();
  return gMode;
}

void writeT0Mode(uint32_t value) {
  deliverOverflows();
  bool wasRunning = running();
  // Writing the overflow flag acknowledges it.
  uint32_t flags = gMode & kT0ModeOverflowFlag;
  if (value & kT0ModeOverflowFlag) flags = 0;
  gMode = (value & ~kT0ModeOverflowFlag) | flags;
  if (wasRunning && !running()) gStoppedCount = (uint32_t)((hostNowCounts() - gBase) & 0xFFFF);
  if (!wasRunning && running()) writeT0Count(gStoppedCount);
}

void timerHostReset() {
  gInHandler = false;
  gMode = 0;
  gBase = hostNowCounts();
  gDelivered = 0;
  gStoppedCount = 0;
}
