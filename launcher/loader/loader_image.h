// The loader program, carried by the launcher as data.
#pragma once
#include <cstddef>
#include <cstdint>

const uint8_t* loaderImage();
size_t loaderImageSize();
