// The television picture: screen geometry, the drawing primitives every
// screen uses, frame presentation and the skin picture.
#pragma once
#include <cstdint>

#include "platform/gs.h"

struct ScreenLayout {
  int width = 640;
  int height = 448;
  int defaultX = 632;
  int defaultY = 50;
  int listLeftX = 27;
  int titleY = 16;
  int messageY = 32;
  int frameTopY = 50;
  int listTopY = 56;
  int listBottomY = 56 + 352;
  int frameBottomY = 56 + 352 + 4;
  int hintY = 56 + 352 + 9;
};

extern ScreenLayout gLayout;

constexpr int kTvNtsc = 1;
constexpr int kTvPal = 2;

// What the display code keeps between frames.
struct DisplayState {
  GsContext* gs = nullptr;
  int tvMode = kTvNtsc;   // active TV mode, never "auto" once resolved
  int interlace = 1;      // Screen_Interlace as last applied
  GsColour tint = gsRgba(128, 128, 128, 128);
  bool skinLoaded = false;
  GsTexture skin;
  bool previewLoaded = false;
  GsTexture preview;
  bool drawnText = false;         // this frame queued glyphs or outlines
  bool carriedDrawnText = false;  // the previous frame did
  uint64_t lastPresentMs = 0;
};

extern DisplayState gDisplay;

// Fixed video memory layout: frame buffer at 0, then the skin, then the
// skin preview (and the viewer's icons), then the viewer's pictures.
constexpr uint32_t kVramSkin = 0x140000;
constexpr uint32_t kVramPreview = 0x280000;
constexpr uint32_t kVramViewer = 0x288000;

// The console region: true when the boot ROM's region byte is 'E'.
bool consoleIsPal();
// Default display start position: 652/72 for PAL, 632/50 for NTSC.
void setDefaultOffsets(bool pal);

// kitMode 2 (NTSC) or 3 (PAL); applies Screen_X, Screen_Y, Screen_Interlace.
void initDisplay(int kitMode);
// Applies TV_mode, Screen_Interlace, Screen_X and Screen_Y; with
// adjustOffsets the stored offsets follow a change of mode or interlacing.
void applyScreenMode(bool adjustOffsets);

// Colours are kit colours: R bits 0-7, G 8-15, B 16-23. x2 and y2 are
// exclusive edges.
void clearScreen(uint64_t colour);
void fillBackgroundRect(uint64_t colour, int x1, int y1, int x2, int y2);
void fillPopupRect(uint64_t colour, int x1, int y1, int x2, int y2);
void fillSolidRect(uint64_t colour, int x1, int y1, int x2, int y2);
void outlineRect(int x1, int y1, int x2, int y2, uint64_t colour);
void presentFrame();

// Brightness 0-100 (50 neutral) as the tint of textured drawing.
void setTextureTint(int level);
// The tint value (16-240) for a brightness level.
int textureTintValue(int level);

// The y edges a rectangle is drawn with: in frame (non-interlaced) mode the
// kit halves y, so a rectangle starting on an odd line moves up by one.
struct YEdges {
  int y1, y2;
};
YEdges roundRectToLines(int y1, int y2);

// kind 0: the skin from SKIN_FILE; 1: the skin preview from SKIN_FILE;
// 2: the viewer's picture from path; 3: viewer thumbnail thumbIndex from path.
// 1 when loaded, 0 when the kind stays unloaded.
int loadJpegTexture(int kind, const char* path, int thumbIndex);
// The picture viewer supplies kinds 2 and 3 (using the steps of ui/jpeg.h);
// until it does, those kinds fail.
using JpegKindLoader = int (*)(const char* path, int thumbIndex);
void setJpegKindLoader(int kind, JpegKindLoader loader);

// 24-bit RGB box-filter resampling; rows padded to 4 bytes. Stores a new
// 128-byte aligned buffer (release it with free()) in *dst and answers 1;
// answers 0 and allocates nothing when one axis would shrink while the other
// grows, or on a size that cannot be held.
int resampleImage(const uint8_t* src, int srcWidth, int srcHeight, uint8_t** dst, int dstWidth,
                  int dstHeight);
// The same from rows handed out one at a time: fetch(context, y) answers
// source row y (its first srcWidth x 3 bytes are used) or null to give up.
// Rows are asked for in increasing order, and a row may be asked for again
// while it is the latest or the one before it.
using ResampleRowFetch = const uint8_t* (*)(void* context, int y);
int resampleRows(ResampleRowFetch fetch, void* context, int srcWidth, int srcHeight, uint8_t** dst,
                 int dstWidth, int dstHeight);
// Bytes of one padded row of 24-bit pixels.
constexpr int rgbRowStride(int width) { return (width * 3 + 3) & ~3; }

bool skinLoaded();
bool skinPreviewLoaded();
const GsTexture& skinPreviewTexture();
GsContext* displayContext();
