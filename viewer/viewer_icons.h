// The viewer's two built-in 16 x 16 icons (0: a folder, 1: a picture), kept
// in video memory beside the skin preview.
#pragma once
#include <cstdint>

#include "platform/gs.h"

constexpr int kIconSize = 16;
// 32-bit pixels R G B A, alpha 0x80 opaque.
const uint8_t* viewerIconPixels(int icon);
// Uploads both icons; the skin preview's memory holds them afterwards.
void loadViewerIcons();
extern GsTexture gViewerIcons[2];
