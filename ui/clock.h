// The millisecond clock: timer 0 counting at 576 000 per second, with an
// interrupt handler that counts the counter's overflows. Started once at
// start-up, stopped before another program is launched.
#pragma once
#include <cstdint>

void startMillisecondClock();
// Milliseconds since startMillisecondClock; never goes backwards while the
// clock runs.
uint64_t millisecondsNow();
void stopMillisecondClock();
// Waits until the clock has advanced by `ms`, reading no input (the outcome
// messages of the hard-disk manager and the editor stay this long).
void waitMilliseconds(uint64_t ms);
// Whether the clock is counting (between start and stop).
bool millisecondClockRunning();

// Whole milliseconds in a number of timer counts, exact at any count.
constexpr uint64_t countsToMilliseconds(uint64_t counts) { return counts / 576; }
