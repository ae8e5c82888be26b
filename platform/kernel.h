// The EE kernel: program execution, leaving to the console's browser, caches,
// interrupt handlers, the display-mode call and the graphics chip's display
// registers, the boot ROM's region byte and main memory.
#pragma once
#include <cstddef>
#include <cstdint>

// Starts the executable whose whole ELF image is given (its segments already
// placed in main memory by the caller), with argc/argv, replacing the running
// program. `consolePath` names the image on the console ("" for the loader).
// Called by the hand-off (the loader image) and by the loader (the target).
// Returns only on failure (negative).
int kExecImage(const uint8_t* image, size_t size, int argc, const char* const* argv,
               const char* consolePath);

// Leaves to the console's own browser (MISC/PS2Browser). Never returns.
[[noreturn]] void kExit(int status);

// Data and instruction cache flush; the hand-off and the IOP reset call it.
void FlushCache(int which);

// Interrupt handlers (the millisecond clock installs one for cause 9, timer 0).
using IntcHandler = int (*)(int cause);
int AddIntcHandler(int cause, IntcHandler handler, int next);
int RemoveIntcHandler(int cause, int handlerId);
int EnableIntc(int cause);
int DisableIntc(int cause);
constexpr int kIntcTimer0 = 9;

// Display mode: interlace 0/1, mode 2 NTSC / 3 PAL, field 0 FIELD / 1 FRAME.
// Called by the display set-up and by the screen-mode change.
void SetGsCrt(int interlace, int mode, int field);

// The graphics chip's DISPLAY1/DISPLAY2 registers, written by the screen-mode
// change to move the picture.
void kWriteDisplay1(uint64_t value);
void kWriteDisplay2(uint64_t value);

// A byte of the boot ROM; the region byte lives at 0x1FC7FF52 ('E' = Europe).
constexpr uint32_t kRomRegionAddress = 0x1FC7FF52;
uint8_t kReadRomByte(uint32_t address);

// Main memory (32 MiB). The hand-off copies the loader's segments into it.
constexpr size_t kMainMemorySize = 32u * 1024u * 1024u;
uint8_t* kMainMemory();
