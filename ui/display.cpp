/*
 * Holds the screen layout and display state every screen shares, sets the graphics context up for
 * NTSC or PAL, and supplies fills, outlines and frame presentation. initDisplay must run first:
 * until gDisplay.gs is set, fills draw nothing and presentFrame flips nothing. applyScreenMode
 * compares the settings with the active mode and interlacing, resets the CRT only on a change, and
 * always rewrites both display registers. Background and popup fills show the skin's own pixels
 * instead of the colour while a skin is loaded, unless a solid fill is asked for.
 */
#include "ui/display.h"

#include "platform/kernel.h"
#include "settings/settings.h"
#include "ui/clock.h"

ScreenLayout gLayout;
DisplayState gDisplay;

namespace {

constexpr size_t kOneShotQueueBytes = 0x180000;
constexpr size_t kPersistentQueueBytes = 0x40000;
// After a frame that drew text, the next one is presented no sooner than this.
constexpr uint64_t kTextFramePacingMs = 5;

int kitModeOf(int tvMode) { return tvMode == kTvPal ? kGsModePal : kGsModeNtsc; }
int screenHeightOf(int tvMode) { return tvMode == kTvPal ? 512 : 448; }

// frameGap/hintGap: 4/9 at start-up, 3/8 after a mode change.
void setLayoutForMode(int tvMode, int frameGap, int hintGap) {
  gLayout.width = 640;
  gLayout.height = screenHeightOf(tvMode);
  // The list area is 416 lines on PAL and 352 on NTSC; at start-up on NTSC this gives listBottomY
  // 408, frameBottomY 412 and hintY 417.
  gLayout.listBottomY = gLayout.listTopY + (tvMode == kTvPal ? 416 : 352);
  gLayout.frameBottomY = gLayout.listBottomY + frameGap;
  gLayout.hintY = gLayout.listBottomY + hintGap;
}

void setInterlaceInContext(GsContext* gs, bool interlaced) {
  gs->interlace = interlaced ? 1 : 0;
  // Interlaced output uses field mode, otherwise frame mode.
  gs->field = interlaced ? kGsField : kGsFrame;
}

// Packs one 64-bit display register: x start (12 bits) at bit 0, y start (11) at 12, the
// magnifications at 23 and 27, width times four less one at 32 and height less one at 44; width
// 640 stores 2559.
uint64_t displayRegister(const GsContext& gs) {
  uint64_t dx = (uint64_t)gs.startX & 0xFFF;
  uint64_t dy = (uint64_t)gs.startY & 0x7FF;
  uint64_t magh = (uint64_t)gs.magH & 0xF;
  uint64_t magv = (uint64_t)gs.magV & 0x3;
  uint64_t dw = (uint64_t)(gs.width * 4 - 1) & 0xFFF;
  uint64_t dh = (uint64_t)(gs.height - 1) & 0x7FF;
  return dx | dy << 12 | magh << 23 | magv << 27 | dw << 32 | dh << 44;
}

bool skinShows() { return gDisplay.skinLoaded && gDisplay.gs; }

// The skin's own pixels under a screen rectangle, at the skin brightness.
void drawSkinPart(float x1, float y1, float x2, float y2) {
  // The tint goes back to neutral 50 afterwards, so other textured drawing is unaffected by the
  // skin brightness.
  setTextureTint(gSettings.SKIN_Brightness);
  gsTexturedRect(gDisplay.gs, &gDisplay.skin, x1, y1, x1, y1, x2, y2, x2, y2, 0, gDisplay.tint);
  setTextureTint(50);
}

void fillRect(uint64_t colour, int x1, int y1, int x2, int y2, int depth) {
  if (!gDisplay.gs) return;
  YEdges y = roundRectToLines(y1, y2);
  gsFillRect(gDisplay.gs, (float)x1, (float)y.y1, (float)x2, (float)y.y2, depth, colour);
}

// When the skin shows, the colour is ignored and the skin's pixels fill the rectangle.
void fillBehind(uint64_t colour, int x1, int y1, int x2, int y2, bool solid) {
  if (!gDisplay.gs) return;
  if (solid || !skinShows()) {
    fillRect(colour, x1, y1, x2, y2, 0);
    return;
  }
  YEdges y = roundRectToLines(y1, y2);
  drawSkinPart((float)x1, (float)y.y1, (float)x2, (float)y.y2);
}

}  // namespace

bool consoleIsPal() { return kReadRomByte(kRomRegionAddress) == 'E'; }

void setDefaultOffsets(bool pal) {
  gLayout.defaultX = pal ? 652 : 632;
  gLayout.defaultY = pal ? 72 : 50;
}

YEdges roundRectToLines(int y1, int y2) {
  // For example, 33 to 49 becomes 32 to 48, keeping the height.
  if (gDisplay.interlace == 0 && (y1 & 1)) return {y1 - 1, y2 - 1};
  return {y1, y2};
}

void initDisplay(int kitMode) {
  gDisplay.tvMode = kitMode == kGsModePal ? kTvPal : kTvNtsc;
  // Start-up uses gaps of 4 and 9 below the list; applyScreenMode later uses 3 and 8.
  setLayoutForMode(gDisplay.tvMode, 4, 9);

  GsContext* gs = gsInitContext(kitMode, kOneShotQueueBytes, kPersistentQueueBytes);
  gDisplay.gs = gs;
  gsClear(gs, 0);

  gs->startX = gSettings.Screen_X;
  gs->startY = gSettings.Screen_Y;
  gs->doubleBuffering = 0;
  gs->zBuffering = 0;
  gs->primAntialias = 1;
  // Recorded so applyScreenMode can tell when the setting changes.
  gDisplay.interlace = gSettings.Screen_Interlace != 0 ? 1 : 0;
  setInterlaceInContext(gs, gDisplay.interlace != 0);

  static const int kDmaChannels[] = {2, 8, 9};  // GIF, from and to scratch-pad
  gsDmaInit(0, kDmaChannels, 3);

  gsInitScreen(gs);
  gsSetOneShotMode(gs);
  gsClear(gs, 0);
}

void applyScreenMode(bool adjustOffsets) {
  GsContext* gs = gDisplay.gs;
  if (!gs) return;
  Settings& s = gSettings;

  // Any TV_mode other than NTSC or PAL follows the console's region.
  int wanted = s.TV_mode == kTvNtsc ? kTvNtsc
               : s.TV_mode == kTvPal ? kTvPal
               : (consoleIsPal() ? kTvPal : kTvNtsc);
  if (wanted != gDisplay.tvMode) {
    gDisplay.tvMode = wanted;
    gsClear(gs, 0);
    gs->mode = kitModeOf(wanted);
    gs->width = 640;
    gs->height = screenHeightOf(wanted);
    if (adjustOffsets) {
      // Keeps the picture where it was on the television.
      int sign = wanted == kTvPal ? 1 : -1;
      // Going from NTSC to PAL adds 20 to X and 22 to Y (11 when not interlaced); going back
      // subtracts them.
      s.Screen_X += sign * 20;
      s.Screen_Y += sign * (gDisplay.interlace ? 22 : 11);
    }
    setLayoutForMode(wanted, 3, 8);
    SetGsCrt(gs->interlace, gs->mode, gs->field);
  }

  int interlace = s.Screen_Interlace != 0 ? 1 : 0;
  if (interlace != gDisplay.interlace) {
    gDisplay.interlace = interlace;
    gsClear(gs, 0);
    setInterlaceInContext(gs, interlace != 0);
    // Y doubles less two when interlacing is switched on and halves plus one when switched off, so
    // 25 becomes 48 and returns to 25.
    if (adjustOffsets) s.Screen_Y = interlace ? 2 * s.Screen_Y - 2 : s.Screen_Y / 2 + 1;
    SetGsCrt(gs->interlace, gs->mode, gs->field);
  }

  // Moves the picture at once, without setting the screen up again.
  gs->startX = s.Screen_X;
  gs->startY = s.Screen_Y;
  // The same value goes to both display registers.
  uint64_t display = displayRegister(*gs);
  kWriteDisplay1(display);
  kWriteDisplay2(display);
}

void clearScreen(uint64_t colour) {
  if (!gDisplay.gs) return;
  if (skinShows()) {
    gsClear(gDisplay.gs, 0);
    drawSkinPart(0, 0, (float)gLayout.width, (float)gLayout.height);
  } else {
    gsFillRect(gDisplay.gs, 0, 0, (float)gLayout.width, (float)gLayout.height, 0, colour);
  }
}

void fillBackgroundRect(uint64_t colour, int x1, int y1, int x2, int y2) {
  fillBehind(colour, x1, y1, x2, y2, false);
}

void fillPopupRect(uint64_t colour, int x1, int y1, int x2, int y2) {
  fillBehind(colour, x1, y1, x2, y2, gSettings.Popup_Opaque != 0);
}

void fillSolidRect(uint64_t colour, int x1, int y1, int x2, int y2) {
  fillRect(colour, x1, y1, x2, y2, 0);
}

void outlineRect(int x1, int y1, int x2, int y2, uint64_t colour) {
  gDisplay.drawnText = true;
  fillRect(colour, x1, y1, x2, y1 + 2, 1);
  fillRect(colour, x1, y2 - 2, x2, y2, 1);
  fillRect(colour, x1, y1, x1 + 2, y2, 1);
  fillRect(colour, x2 - 2, y1, x2, y2, 1);
}

void presentFrame() {
  // Text-heavy frames are paced so that the queue of a full text screen has
  // time to drain before the next one is built.
  if (gDisplay.carriedDrawnText && millisecondClockRunning()) {
    while (millisecondsNow() - gDisplay.lastPresentMs < kTextFramePacingMs) {
    }
  }
  if (gDisplay.gs) {
    gsSyncFlip(gDisplay.gs);
    gsQueueExec(gDisplay.gs);
  }
  // Updated even with no context, so pacing always measures from the last call.
  gDisplay.lastPresentMs = millisecondsNow();
  gDisplay.carriedDrawnText = gDisplay.drawnText;
  gDisplay.drawnText = false;
}

// Level 50 is exactly 128; level 0 gives 32, level 75 gives 176, level 100 gives 224; results are
// clamped to 16-240.
int textureTintValue(int level) {
  if (level == 50) return 128;
  double value = level * 2.56 + ((50 - level) / 50.0) * 32;
  if (value < 16) value = 16;
  if (value > 240) value = 240;
  return (int)value;
}

void setTextureTint(int level) {
  unsigned v = (unsigned)textureTintValue(level);
  // Grey of equal channels with alpha 0x80.
  gDisplay.tint = gsRgba(v, v, v, 0x80);
}

bool skinLoaded() { return gDisplay.skinLoaded; }
bool skinPreviewLoaded() { return gDisplay.previewLoaded; }
const GsTexture& skinPreviewTexture() { return gDisplay.preview; }
GsContext* displayContext() { return gDisplay.gs; }
