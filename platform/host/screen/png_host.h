#pragma once
#include <cstdint>
#include <string>
// Writes 0xAABBGGRR pixels as an RGB PNG; 0 or -1.
int pngHostWrite(const std::string& path, const uint32_t* pixels, int width, int height);
