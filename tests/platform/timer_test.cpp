// Timer 0 on virtual time: counts, overflow interrupts, and frame flips.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/kernel.h"
#include "platform/timer.h"
#include "platform/gs.h"
#include "platform/host/system/console.h"
#include "platform/host/system/kernel_host.h"
#include "platform/host/system/timer_host.h"

namespace {
int gOverflows = 0;
// Counts the calls to onOverflow; freshConsole zeroes it.
int onOverflow(int) {
  // Sets the overflow flag bit in the mode before returning, as slowHandler also does.
  ++gOverflows;
  writeT0Mode(readT0Mode() | kT0ModeOverflowFlag);
  return -1;
}

// Resets the console, kernel and timer host state and the counter, so every test starts at virtual
// time zero with no handlers installed.
void freshConsole(bool pal) {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  o.region = pal ? "pal" : "ntsc";
  hostResetConsole(o);
  kernelHostReset();
  timerHostReset();
  gOverflows = 0;
}
}  // namespace

// Mode 0x282 runs the timer; each read moves virtual time on by 576 counts, so a count started at
// 0 reads 576, then 1152.
TEST(Timer, EachReadAdvancesOneMillisecond) {
  freshConsole(false);
  writeT0Count(0);
  writeT0Mode(0x282);
  EXPECT_EQ(readT0Count(), 576u);
  EXPECT_EQ(readT0Count(), 1152u);
}

TEST(Timer, OverflowReachesTheInstalledHandler) {
  freshConsole(false);
  int id = AddIntcHandler(kIntcTimer0, onOverflow, 0);
  EnableIntc(kIntcTimer0);
  writeT0Count(0);
  writeT0Mode(0x282);
  uint64_t before = hostNowCounts();
  // 196608 - 600 counts pass two wraps; the read below adds 576, which ends 24 short of the third
  // wrap.
  hostAdvanceCounts(65536 * 3 - 600);
  readT0Count();  // +576: still short of the third wrap
  EXPECT_EQ(gOverflows, 2);
  readT0Count();
  EXPECT_EQ(gOverflows, 3);
  EXPECT_GE(hostNowCounts() - before, 65536u * 3);
  RemoveIntcHandler(kIntcTimer0, id);
}

TEST(Timer, NoInterruptWithoutTheModeBitOrWhenDisabled) {
  freshConsole(false);
  AddIntcHandler(kIntcTimer0, onOverflow, 0);
  EnableIntc(kIntcTimer0);
  writeT0Count(0);
  // 0x082 lacks bit 0x200 of 0x282, and 70000 counts wrap past 65536 with no handler call.
  writeT0Mode(0x082);  // counting, no overflow interrupt
  hostAdvanceCounts(70000);
  readT0Count();
  EXPECT_EQ(gOverflows, 0);
  writeT0Mode(0x282);
  DisableIntc(kIntcTimer0);
  hostAdvanceCounts(70000);
  readT0Count();
  EXPECT_EQ(gOverflows, 0);
}

TEST(Timer, FlipAdvancesToTheNextVerticalBlank) {
  for (bool pal : {false, true}) {
    freshConsole(pal);
    // 576000 counts a second gives 9600 counts a frame at 60 Hz and 11520 at 50 Hz.
    uint32_t per = pal ? 576000 / 50 : 576000 / 60;
    EXPECT_EQ(hostCountsPerFrame(), per);
    // Time that is already past zero still lands on the next whole frame, not on per + 5.
    hostAdvanceCounts(5);
    hostAdvanceToVblank();
    EXPECT_EQ(hostNowCounts(), per);
    hostAdvanceToVblank();
    EXPECT_EQ(hostNowCounts(), 2 * per);
  }
}

TEST(Timer, StoppedTimerHoldsItsCount) {
  freshConsole(false);
  writeT0Count(0);
  writeT0Mode(0x282);
  uint32_t c = readT0Count();
  writeT0Mode(0);
  hostAdvanceCounts(1000);
  EXPECT_EQ(readT0Count(), c);
}

TEST(Timer, CountStartsFromWhatWasWrittenAndWrapsAt16Bits) {
  freshConsole(false);
  AddIntcHandler(kIntcTimer0, onOverflow, 0);
  EnableIntc(kIntcTimer0);
  writeT0Count(0xFF00);
  writeT0Mode(0x282);
  // 0xFF00 + 576 = 0x10140, which wraps to 0x0140 with one overflow.
  EXPECT_EQ(readT0Count(), (0xFF00u + 576) & 0xFFFF);  // wrapped past 0xFFFF
  EXPECT_EQ(gOverflows, 1);
  writeT0Count(0x1234);
  EXPECT_EQ(readT0Count(), 0x1234u + 576);
  EXPECT_EQ(gOverflows, 1);
}

TEST(Timer, AStoppedTimerRestartsFromItsHeldCount) {
  freshConsole(false);
  writeT0Count(100);
  writeT0Mode(0x282);
  const uint32_t held = readT0Count();
  writeT0Mode(0);
  hostAdvanceCounts(5000);
  EXPECT_EQ(readT0Count(), held);
  writeT0Mode(0x282);
  EXPECT_EQ(readT0Count(), held + 576);
}

int gDepth = 0, gMaxDepth = 0, gSlowCalls = 0;
// A handler during which more overflows fall due.
int slowHandler(int) {
  ++gDepth;
  gMaxDepth = std::max(gMaxDepth, gDepth);
  ++gSlowCalls;
  writeT0Mode(readT0Mode() | kT0ModeOverflowFlag);
  // The first two calls each let one more full wrap fall due while the handler is still running.
  if (gSlowCalls < 3) {
    hostAdvanceCounts(65536);
    readT0Count();
  }
  --gDepth;
  return -1;
}

// Expects the overflows due inside the handler to run after it returns, one at a time, three calls
// in all.
TEST(Timer, OverflowsFallingDueInsideTheHandlerComeAfterIt) {
  freshConsole(false);
  gDepth = gMaxDepth = gSlowCalls = 0;
  AddIntcHandler(kIntcTimer0, slowHandler, 0);
  EnableIntc(kIntcTimer0);
  writeT0Count(0);
  writeT0Mode(0x282);
  hostAdvanceCounts(65536);
  readT0Count();
  EXPECT_EQ(gSlowCalls, 3) << "every overflow is delivered";
  EXPECT_EQ(gMaxDepth, 1) << "never nested";
}
