#include "viewer/picture_load.h"

#include <cstring>
#include <vector>

#include "ui/display.h"
#include "ui/jpeg.h"
#include "viewer/picture_math.h"
#include "viewer/viewer_state.h"

GsTexture gThumbTextures[kThumbTextureLimit];

namespace {

struct OpenPicture {
  std::vector<uint8_t> file;
  JpegStream* stream = nullptr;
  int width = 0, height = 0;
  ~OpenPicture() { closeJpegStream(stream); }
};

// Opens the picture after checking its size from the header: pictures of no
// size or of more pixels than any screen needs are refused before the decoder
// takes memory for them.
bool openPicture(const char* path, int scaleDenom, OpenPicture* p) {
  p->file = readPictureFile(path);
  int w = 0, h = 0;
  if (p->file.empty() || readJpegSize(p->file.data(), p->file.size(), &w, &h) < 0) return false;
  if (w <= 0 || h <= 0 || (uint64_t)w * (uint64_t)h > kMaxPicturePixels) return false;
  p->stream = openJpegStreamAtScale(p->file.data(), p->file.size(), scaleDenom, &p->width, &p->height);
  return p->stream != nullptr;
}

int thumbnailLoader(const char* path, int number) {
  if (number < 0 || number >= kThumbTextureLimit || !gDisplay.gs) return 0;
  GsContext* gs = gDisplay.gs;
  const uint32_t size = gsTextureSize(kThumbWidth, kThumbHeight, kGsPsm24);
  // Thumbnails pile up from the pictures' place; none is put past the end.
  if (gs->vramPointer < kVramViewer || (uint64_t)gs->vramPointer + size > kGsVramSize) return 0;
  PixelBuffer pixels = prepareThumbnail(path);
  finishJpegLoad(path);
  if (!pixels) return 0;
  GsTexture& t = gThumbTextures[number];
  t = GsTexture{};
  t.width = kThumbWidth;
  t.height = kThumbHeight;
  t.psm = kGsPsm24;
  t.filter = 0;
  t.mem = pixels.get();
  t.vram = gsVramAlloc(gs, size, 1);
  gsTextureUpload(gs, &t);
  t.mem = nullptr;
  return 1;
}

int pictureLoader(const char*, int) { return loadPictureTexture(); }

}  // namespace

int preparePicture(const char* path, int rotation, bool fullScreen, int tvMode, PreparedPicture* out) {
  *out = PreparedPicture{};
  OpenPicture p;
  if (!openPicture(path, 1, &p)) return -1;
  const int w = p.width, h = p.height;
  const TextureSize tex = pictureTextureSize(w, h, fullScreen);
  // Two steps, one axis each, so that no step both grows and shrinks; the
  // first reads the rows as they are decoded.
  uint8_t* wide = nullptr;
  if (!resampleJpegStream(p.stream, tex.width, h, &wide)) return -1;
  PixelBuffer across(wide);
  uint8_t* sized = nullptr;
  if (!resampleImage(across.get(), tex.width, h, &sized, tex.width, tex.height)) return -1;
  PixelBuffer pixels(sized);
  across.reset();

  PreparedPicture r;
  r.textureWidth = tex.width;
  r.textureHeight = tex.height;
  r.pictureWidth = w;
  r.pictureHeight = h;
  if (rotation == 1 || rotation == 3) {
    PixelBuffer turned(static_cast<uint8_t*>(std::malloc((size_t)tex.width * tex.height * 3 + 1)));
    if (!turned || rotateImage(pixels.get(), tex.width, tex.height, turned.get(), rotation) < 0) return -1;
    pixels = std::move(turned);
    std::swap(r.pictureWidth, r.pictureHeight);
    std::swap(r.textureWidth, r.textureHeight);
  }
  r.aspect = pictureAspect(r.pictureWidth, r.pictureHeight, tvMode);
  if (!(r.aspect > 0)) return -1;
  r.pixels = std::move(pixels);
  *out = std::move(r);
  return 0;
}

PixelBuffer prepareThumbnail(const char* path) {
  OpenPicture p;
  p.file = readPictureFile(path);
  int w = 0, h = 0;
  if (p.file.empty() || readJpegSize(p.file.data(), p.file.size(), &w, &h) < 0) return nullptr;
  const int trimmed = w & ~3;
  if (trimmed <= 0 || h <= 0 || (uint64_t)w * (uint64_t)h > kMaxPicturePixels) return nullptr;
  // One axis shrinking while the other grows cannot be resampled; judged on
  // the whole picture, so the rule is the same at every scale.
  if ((trimmed < kThumbWidth && h > kThumbHeight) || (trimmed > kThumbWidth && h < kThumbHeight))
    return nullptr;
  int denom = 8;
  while (denom > 1 && (((w + denom - 1) / denom) & ~3) < 2 * kThumbWidth) denom /= 2;
  while (denom > 1 && (h + denom - 1) / denom < 2 * kThumbHeight) denom /= 2;
  p.stream = openJpegStreamAtScale(p.file.data(), p.file.size(), denom, &p.width, &p.height);
  if (!p.stream) return nullptr;
  uint8_t* out = nullptr;
  if (!resampleJpegStream(p.stream, kThumbWidth, kThumbHeight, &out)) return nullptr;
  return PixelBuffer(out);
}

int loadPictureTexture() {
  PictureState& pic = gPicture;
  pic.loaded = false;
  pic.pictureWidth = pic.pictureHeight = 0;
  const char* path = gViewer.picturePath;
  PreparedPicture prepared;
  const bool full = gViewer.jpgFullScreen != 0;
  const int result = gDisplay.gs ? preparePicture(path, gViewer.rotation, full, gDisplay.tvMode, &prepared) : -1;
  finishJpegLoad(path);
  if (result < 0) return 0;
  pic.pictureWidth = (float)prepared.pictureWidth;
  pic.pictureHeight = (float)prepared.pictureHeight;
  pic.aspect = prepared.aspect;
  pic.textureWidth = (float)prepared.textureWidth;
  pic.textureHeight = (float)prepared.textureHeight;
  GsTexture& t = pic.texture;
  t = GsTexture{};
  t.width = prepared.textureWidth;
  t.height = prepared.textureHeight;
  t.psm = kGsPsm24;
  t.filter = 0;
  t.mem = prepared.pixels.get();
  // Full screen borrows the skin's memory, the window the thumbnails'.
  gDisplay.gs->vramPointer = full ? kVramSkin : kVramViewer;
  t.vram = gsVramAlloc(gDisplay.gs, gsTextureSize(t.width, t.height, kGsPsm24), 1);
  gsTextureUpload(gDisplay.gs, &t);
  t.mem = nullptr;
  if (full) gViewer.fullScreenUsed = true;
  pic.loaded = true;
  return 1;
}

void installViewerLoaders() {
  setJpegKindLoader(2, pictureLoader);
  setJpegKindLoader(3, thumbnailLoader);
}
