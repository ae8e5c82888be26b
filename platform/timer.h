// Timer 0 registers of the EE (576 000 counts per second with the mode the
// millisecond clock writes). Read and written by the millisecond clock only.
// An overflow past 0xFFFF raises interrupt cause 9 when enabled in T0_MODE.
#pragma once
#include <cstdint>

uint32_t readT0Count();
void writeT0Count(uint32_t value);
uint32_t readT0Mode();
void writeT0Mode(uint32_t value);

constexpr uint32_t kT0ModeBusDiv256 = 0x002;  // clock source: bus clock / 256
constexpr uint32_t kT0ModeCountEnable = 0x080;
constexpr uint32_t kT0ModeOverflowIrq = 0x200;
constexpr uint32_t kT0ModeOverflowFlag = 0x800;
constexpr uint32_t kT0CountsPerSecond = 576000;
