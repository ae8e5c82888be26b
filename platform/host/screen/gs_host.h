// The software graphics chip's picture and registers, for the window, the
// screenshots and tests.
#pragma once
#include <cstdint>
#include <vector>

// The displayed picture at its logical size (640 x 448 or 640 x 512), one
// 0xAABBGGRR word per pixel; frame (non-interlaced) mode is line-doubled.
std::vector<uint32_t> gsHostPicture(int* width, int* height);
// One pixel of the displayed picture, 0xAABBGGRR.
uint32_t gsHostPixel(int x, int y);
const uint8_t* gsHostVram();
void gsHostReset();

struct GsHostRegisters {
  uint64_t display1 = 0;
  uint64_t display2 = 0;
  int crtInterlace = -1, crtMode = -1, crtField = -1;
  int setGsCrtCalls = 0;
};
GsHostRegisters& gsHostRegisters();
