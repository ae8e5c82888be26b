// Pictures and thumbnails of the viewer: decoded, sized, turned and put into
// video memory.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/gs.h"

constexpr int kThumbWidth = 64;
constexpr int kThumbHeight = 32;
constexpr int kThumbTextureLimit = 188;  // what video memory above the pictures' place holds
// Pictures with more pixels than this are refused before any decoding.
constexpr uint64_t kMaxPicturePixels = 100ull * 1000 * 1000;

struct PixelsFree {
  void operator()(uint8_t* p) const { std::free(p); }
};
using PixelBuffer = std::unique_ptr<uint8_t[], PixelsFree>;

// A picture ready for upload: textureWidth x textureHeight packed 24-bit
// pixels, with the picture's own size and proportion after the turn.
struct PreparedPicture {
  PixelBuffer pixels;
  int textureWidth = 0, textureHeight = 0;
  int pictureWidth = 0, pictureHeight = 0;
  double aspect = 0;
};
// Decodes path and sizes it for the display; 0, or -1 when the picture
// cannot be opened, decoded, resampled or turned.
int preparePicture(const char* path, int rotation, bool fullScreen, int tvMode, PreparedPicture* out);
// A thumbnail: exactly 64 x 32 packed pixels, or null. Large pictures are
// decoded at a reduced scale that still leaves twice the thumbnail's size.
PixelBuffer prepareThumbnail(const char* path);

// The picture texture from gViewer's path with its rotation and full-screen
// setting (loadJpegTexture kind 2); 1 loaded, 0 not.
int loadPictureTexture();
// The thumbnail textures by number.
extern GsTexture gThumbTextures[kThumbTextureLimit];
// Makes loadJpegTexture answer kinds 2 and 3 with the viewer's loaders.
void installViewerLoaders();
