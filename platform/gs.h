// The graphics kit: a context on the graphics chip, a one-shot queue of
// primitives executed once per frame, textures in the chip's 4 MiB of video
// memory, and the vertical-sync flip. Called by the display code (ui/display),
// the text drawing, the hard-disk manager's charts and the picture viewer.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kGsModeNtsc = 2;
constexpr int kGsModePal = 3;
constexpr int kGsField = 0;  // interlaced, field mode
constexpr int kGsFrame = 1;  // non-interlaced, frame mode: the kit halves y
constexpr int kGsPsm32 = 0;
constexpr int kGsPsm24 = 1;
constexpr uint32_t kGsVramSize = 4u * 1024u * 1024u;

// Colours: R bits 0-7, G 8-15, B 16-23, A 24-31 (the upper 32 bits unused).
using GsColour = uint64_t;
constexpr GsColour gsRgba(unsigned r, unsigned g, unsigned b, unsigned a) {
  return (GsColour)(r & 0xFF) | (GsColour)(g & 0xFF) << 8 | (GsColour)(b & 0xFF) << 16 |
         (GsColour)(a & 0xFF) << 24;
}

struct GsContext {
  int mode = kGsModeNtsc;
  int interlace = 1;
  int field = kGsField;
  int width = 640;
  int height = 448;
  int startX = 0;
  int startY = 0;
  int magH = 3;  // read only
  int magV = 0;  // read only
  int doubleBuffering = 0;
  int zBuffering = 0;
  int primAntialias = 0;
  int primAlphaEnable = 0;  // alpha blending of primitives (picture viewer)
  int testZEnable = 0;      // depth test (picture viewer)
  uint32_t vramPointer = 0; // allocation pointer for the next VRAM allocation
};

struct GsTexture {
  int width = 0;
  int height = 0;
  int psm = kGsPsm24;
  const uint8_t* mem = nullptr;  // pixels: 3 bytes (24-bit) or 4 (32-bit) each
  uint32_t vram = 0;
  int filter = 0;  // 0 nearest, 1 linear
};

// Creates the kit's context for mode 2 (NTSC) or 3 (PAL) with the given queue
// sizes; width 640, height 448/512. The context lives for the whole run.
GsContext* gsInitContext(int mode, size_t oneShotQueueBytes, size_t persistentQueueBytes);
void gsDmaInit(int options, const int* channels, int channelCount);
// Programs the display from the context and allocates the frame buffer at 0.
void gsInitScreen(GsContext* gs);
void gsSetOneShotMode(GsContext* gs);

// Queued primitives, drawn by the next gsQueueExec.
void gsClear(GsContext* gs, GsColour colour);
void gsFillRect(GsContext* gs, float x1, float y1, float x2, float y2, int z, GsColour colour);
void gsLine(GsContext* gs, float x1, float y1, float x2, float y2, int z, GsColour colour);
// Texture colours multiplied by the tint (128 = unchanged); texture
// coordinates per corner, which may be swapped to mirror the picture.
void gsTexturedRect(GsContext* gs, const GsTexture* texture, float x1, float y1, float u1, float v1,
                    float x2, float y2, float u2, float v2, int z, GsColour tint);

// Video memory: size of a texture, allocation at the context's pointer (the
// program sets that pointer itself), upload of a texture's pixels.
uint32_t gsTextureSize(int width, int height, int psm);
uint32_t gsVramAlloc(GsContext* gs, uint32_t size, int kind);
void gsTextureUpload(GsContext* gs, GsTexture* texture);

// Waits for the next vertical blank; then the frame's queue is executed.
void gsSyncFlip(GsContext* gs);
void gsQueueExec(GsContext* gs);
