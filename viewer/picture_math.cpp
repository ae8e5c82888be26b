/*
 * Pure arithmetic for the picture display: proportions, texture sizes, the visible window of a
 * zoomed texture, margins, quarter turns of packed 24-bit pixels, and the stepping and naming of
 * the slideshow timer and transition. Nothing here draws or keeps state. picture_load.cpp uses the
 * sizes, aspect and rotation while preparing a texture, and drawPicture uses the window and
 * margins on every frame. The transition helpers pass any stored value through settledTransition
 * first, so a stray number behaves as Zoom.
 */
#include "viewer/picture_math.h"

#include <algorithm>
#include <cstdio>

#include "ui/display.h"
#include "ui/messages.h"
#include "viewer/viewer_state.h"

double pictureAspect(double width, double height, int tvMode) {
  if (!(width > 0) || !(height > 0)) return 0;
  // A screen pixel is 14/15 (NTSC) or 16/15 (PAL) as wide as it is high, so
  // the picture's proportion in screen pixels is its own divided by that:
  // scaled, never shifted, which keeps very narrow pictures above zero.
  return width / height * (tvMode == kTvPal ? 15.0 / 16.0 : 15.0 / 14.0);
}

TextureSize pictureTextureSize(int width, int height, bool fullScreen) {
  const bool landscape = height < width;
  // Landscape only when strictly wider, so a square picture gets the upright texture.
  if (fullScreen) return landscape ? TextureSize{928, 696} : TextureSize{696, 928};
  return landscape ? TextureSize{640, 512} : TextureSize{512, 640};
}

TextureWindow textureWindow(float size, float zoom, float pan) {
  if (zoom == 1.0f) return {0, size};
  // Example: size 640 at zoom 2 gives d = 160. Pan 0 shows 160..480, pan +1 shows 320..640 and pan
  // -1 shows 0..320.
  const float d = size * (zoom - 1) / 4;
  const float low = std::max(0.0f, d + pan * d);
  const float high = std::min(size, size - (2 * d - low));
  return {low, high};
}

Margins pictureMargins(float areaWidth, float areaHeight, double aspect) {
  if (!(aspect > 0)) return {0, 0};
  // A negative margin means the picture is tighter on that axis and is raised to 0. Example: a 608
  // x 400 area with aspect 1 gives x 104 and y 0.
  const float mx = (float)((areaWidth - areaHeight * aspect) / 2);
  const float my = (float)((areaHeight - areaWidth / aspect) / 2);
  return {std::max(0.0f, mx), std::max(0.0f, my)};
}

int rotateImage(const uint8_t* pixels, int width, int height, uint8_t* out, int direction) {
  if (!pixels || !out || width <= 0 || height <= 0 || (direction != 1 && direction != 3)) return -1;
  const size_t inStride = (size_t)width * 3, outStride = (size_t)height * 3;
  // Output (c, r), c < height, r < width.
  for (int r = 0; r < width; ++r) {
    uint8_t* row = out + outStride * r;
    for (int c = 0; c < height; ++c) {
      // Direction 1 fills output row r from input column r, read bottom up; direction 3 reads
      // column width-1-r, top down. Example: for a 3 x 2 input, direction 1 takes output (0, 0)
      // from input (0, 1).
      const int sx = direction == 1 ? r : width - 1 - r;
      const int sy = direction == 1 ? height - 1 - c : c;
      const uint8_t* p = pixels + inStride * sy + (size_t)sx * 3;
      row[c * 3] = p[0];
      row[c * 3 + 1] = p[1];
      row[c * 3 + 2] = p[2];
    }
  }
  return 0;
}

int stepTimer(int timer, int delta, int maximum) { return std::clamp(timer + delta, 1, maximum); }

int stepTransition(int transition, int delta) {
  const int t = settledTransition(transition) - 1 + delta;
  // Shifted to 0..3 for the modulo, and +4 keeps negatives in range: 1 with delta -1 gives 4, and
  // 4 with +1 gives 1.
  return (t % 4 + 4) % 4 + 1;
}

int settledTransition(int stored) { return stored >= 1 && stored <= 4 ? stored : kTransitionZoom; }

int settledTimer(int stored) { return std::clamp(stored, 1, kBrowserTimerMax); }

int transitionMessage(int transition) {
  static const int kNames[4] = {kMsgOff, kMsgZoom, kMsgFade, kMsgZoomPlusFade};
  return kNames[settledTransition(transition) - 1];
}

void pictureHint(char* out, size_t size, int countdown, int transition) {
  int n = std::snprintf(out, size, "Select: %s  ", messageText(kMsgCommandList));
  // Each stage stops once the text so far fills the buffer, leaving it cut short. A countdown of
  // 75 shows as 1 m 15 sec.
  if (n < 0 || (size_t)n >= size) return;
  int m;
  if (countdown < 60)
    m = std::snprintf(out + n, size - n, "%s: %d sec  %s: ", messageText(kMsgTimer), countdown, messageText(kMsgTransition));
  else
    m = std::snprintf(out + n, size - n, "%s: %d m %d sec  %s: ", messageText(kMsgTimer), countdown / 60,
                      countdown % 60, messageText(kMsgTransition));
  if (m < 0 || (size_t)(n + m) >= size) return;
  std::snprintf(out + n + m, size - n - m, "%s", messageText(transitionMessage(transition)));
}
