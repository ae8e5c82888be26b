// The millisecond clock on the virtual timer: exact at any age, steady
// across counter wraps, and stopped cleanly.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "platform/host/system/console.h"
#include "platform/timer.h"
#include "ui/clock.h"

namespace {

class Clock : public ConsoleTest {
 protected:
  void TearDown() override {
    stopMillisecondClock();
    ConsoleTest::TearDown();
  }
};

TEST(ClockConversion, CountsToMillisecondsIsExact) {
  EXPECT_EQ(countsToMilliseconds(0), 0u);
  EXPECT_EQ(countsToMilliseconds(575), 0u);
  EXPECT_EQ(countsToMilliseconds(576), 1u);
  EXPECT_EQ(countsToMilliseconds(576000), 1000u);
  // Ten hours and one millisecond: single precision would be off by seconds.
  EXPECT_EQ(countsToMilliseconds(576000ull * 36000 + 576), 36000001u);
  EXPECT_EQ(countsToMilliseconds(~0ull), ~0ull / 576);
}

TEST_F(Clock, StartsNearZero) {
  startMillisecondClock();
  // The virtual timer moves on by a millisecond for every read.
  EXPECT_LE(millisecondsNow(), 1u);
  EXPECT_TRUE(millisecondClockRunning());
  EXPECT_EQ(readT0Mode() & ~kT0ModeOverflowFlag, 0x282u);
}

// The virtual timer moves on by a millisecond at every read of the counter,
// so readings are compared with the virtual time the last read saw.
TEST_F(Clock, ReadsExactlyAfterManyOverflows) {
  startMillisecondClock();
  const uint64_t base = hostNowCounts();
  hostAdvanceCounts(576000ull * 3600 + 300);  // an hour: about 31 640 overflows
  const uint64_t now = millisecondsNow();
  EXPECT_EQ(now, countsToMilliseconds(hostNowCounts() - base));
  EXPECT_GE(now, 3600001u);
}

TEST_F(Clock, NeverGoesBackAcrossWraps) {
  startMillisecondClock();
  const uint64_t base = hostNowCounts();
  uint64_t last = millisecondsNow();
  for (int i = 0; i < 2000; ++i) {
    hostAdvanceCounts((uint64_t)(i * 7919 % 70000));
    const uint64_t now = millisecondsNow();
    ASSERT_GE(now, last) << i;
    ASSERT_EQ(now, countsToMilliseconds(hostNowCounts() - base)) << i;
    last = now;
  }
}

TEST_F(Clock, StopRemovesTheHandlerAndClears) {
  startMillisecondClock();
  hostAdvanceCounts(576000);
  stopMillisecondClock();
  EXPECT_FALSE(millisecondClockRunning());
  EXPECT_EQ(readT0Mode(), 0u);
  stopMillisecondClock();  // again, with no handler installed
  EXPECT_EQ(readT0Mode(), 0u);
  startMillisecondClock();
  EXPECT_LE(millisecondsNow(), 1u);  // the count starts over
}

}  // namespace
