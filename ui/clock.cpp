#include "ui/clock.h"

#include <atomic>

#include "platform/kernel.h"
#include "platform/timer.h"

namespace {

// Shared with the interrupt handler, which only increments it.
std::atomic<uint64_t> gOverflows{0};
int gHandlerId = -1;
bool gRunning = false;

int countOverflow(int) {
  gOverflows.fetch_add(1, std::memory_order_relaxed);
  writeT0Mode(readT0Mode() | kT0ModeOverflowFlag);  // acknowledge
  return -1;
}

}  // namespace

void startMillisecondClock() {
  writeT0Mode(0);
  gHandlerId = AddIntcHandler(kIntcTimer0, countOverflow, 0);
  if (gHandlerId >= 0)
    EnableIntc(kIntcTimer0);
  else
    gHandlerId = -1;
  // Cleared before the counter runs, so no overflow can be lost in between.
  gOverflows.store(0);
  writeT0Count(0);
  writeT0Mode(kT0ModeBusDiv256 | kT0ModeCountEnable | kT0ModeOverflowIrq);
  gRunning = true;
}

uint64_t millisecondsNow() {
  // The counter may wrap while it is read; the handler then moves the
  // overflow count on, and the reading is taken again.
  uint64_t before, after;
  uint32_t count;
  do {
    before = gOverflows.load();
    count = readT0Count() & 0xFFFF;
    after = gOverflows.load();
  } while (before != after);
  return countsToMilliseconds(before * 65536 + count);
}

void stopMillisecondClock() {
  writeT0Mode(0);
  if (gHandlerId >= 0) {
    DisableIntc(kIntcTimer0);
    RemoveIntcHandler(kIntcTimer0, gHandlerId);
    gHandlerId = -1;
  }
  gOverflows.store(0);
  gRunning = false;
}

bool millisecondClockRunning() { return gRunning; }

void waitMilliseconds(uint64_t ms) {
  // Without the clock there is nothing to wait on (tests of single screens).
  if (!gRunning) return;
  const uint64_t start = millisecondsNow();
  while (millisecondsNow() - start < ms) {
  }
}
