// The arithmetic of the picture display, kept apart from the drawing so that
// it can be checked on its own: proportions, texture sizes, the visible
// window of a zoomed picture, quarter turns and the slideshow settings.
#pragma once
#include <cstddef>
#include <cstdint>

// Width / height at which a W x H picture appears on the television: the
// pixels of the 640 x 448 (NTSC) and 640 x 512 (PAL) screens are not square,
// so a 4:3 picture fills either screen exactly. 0 for an empty size.
double pictureAspect(double width, double height, int tvMode);

struct TextureSize {
  int width, height;
};
// The texture a W x H picture is resampled to: landscape or upright, window
// or full screen.
TextureSize pictureTextureSize(int width, int height, bool fullScreen);

// The visible part of one texture axis of `size` texels at a zoom (1 whole,
// larger closer) and pan (-1 .. +1): [low, high).
struct TextureWindow {
  float low, high;
};
TextureWindow textureWindow(float size, float zoom, float pan);

// The margins that keep the picture's proportions inside an area.
struct Margins {
  float x, y;
};
Margins pictureMargins(float areaWidth, float areaHeight, double aspect);

// A quarter turn of packed 24-bit pixels (rows of width x 3 bytes): direction
// 1 clockwise, 3 counter-clockwise. out holds width x height x 3 bytes and
// becomes height pixels wide. -1 for another direction or no pixels.
int rotateImage(const uint8_t* pixels, int width, int height, uint8_t* out, int direction);

// The slideshow timer moved by delta within 1 .. maximum.
int stepTimer(int timer, int delta, int maximum);
// The transition moved by delta, 4 followed by 1 and 1 preceded by 4.
int stepTransition(int transition, int delta);
// A stored transition or timer as a working copy: a missing (-1) or stray
// value starts as Zoom, a timer within 1 .. 300.
int settledTransition(int stored);
int settledTimer(int stored);
// The message id naming a transition (1-4).
int transitionMessage(int transition);

// The display's hint line: command list, timer (minutes past a minute) and
// transition.
void pictureHint(char* out, size_t size, int countdown, int transition);
