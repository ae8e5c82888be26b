/*
 * Shows one picture and runs its controls. showPicture loads the texture for gViewer's path and
 * plays the arriving transition. It then hands control to viewPicture until a step, a stop or the
 * slideshow countdown ends it, plays the departing transition and returns to runPictures. All
 * motion lives in gPicture (zoom, pan, fade level, countdown), and drawPicture draws from those
 * fields on every frame, so each control only changes them and redraws. Presses caught during a
 * transition are saved in pendingPresses, and takePresses hands them out before reading the pad
 * again.
 */
#include "viewer/picture_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "settings/settings.h"
#include "ui/clock.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"
#include "viewer/picture_load.h"
#include "viewer/picture_math.h"
#include "viewer/viewer_state.h"

PictureState gPicture;

namespace {

// At 60 frames a second this lasts about 1.67 s. Each step moves zoom by 0.02 and fade by 1, so an
// arrival takes zoom from kZoomStart 3 down to 1 and fade from 0 to 100.
constexpr int kTransitionFrames = 100;
// 35 steps of 0.05 bring kZoomMax 2.75 back to 1.
constexpr int kUnzoomFrames = 35;
constexpr float kZoomStart = 3.0f;
constexpr float kZoomMax = 2.75f;
constexpr float kPanLimit = 0.95f;

const char* fileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void unzoom() {
  // A picture already at whole size is not redrawn; otherwise each step is drawn, and steps after
  // reaching 1 stay at 1.
  if (gPicture.zoom == 1.0f) return;
  for (int i = 0; i < kUnzoomFrames; ++i) {
    gPicture.zoom = std::max(1.0f, gPicture.zoom - 0.05f);
    drawPicture();
  }
}

// Full screen now on or off; the skin comes back when it goes off.
void toggleFullScreen() {
  gViewer.jpgFullScreen = !gViewer.jpgFullScreen;
  if (gViewer.jpgFullScreen)
    gViewer.fullScreenUsed = true;
  else
    loadJpegTexture(0, nullptr, 0);
  // The texture is rebuilt because its size and its place in video memory depend on full screen.
  loadPictureTexture();
}

void rotate(int delta) {
  unzoom();
  // Adding 4 keeps a left turn from 0 positive: (0 - 1 + 4) % 4 = 3. The texture is reloaded
  // because quarter turns are applied while it is prepared, and the countdown restarts.
  gViewer.rotation = (gViewer.rotation + delta + 4) % 4;
  loadPictureTexture();
  waitMilliseconds(500);
  drawPicture();
  gPicture.countdown = gViewer.jpgTimer;
}

// A stick moves zoom or pan within its bounds; false when it is at a bound
// (nothing changes and nothing is drawn).
bool moveWithStick(uint32_t pressed) {
  PictureState& p = gPicture;
  // a is stickAmount / 32. Pan steps shrink as zoom grows: zoom 2 with a = 1 gives 0.025.
  const float a = (float)gInput.stickAmount * 0.03125f;
  const float panStep = 0.05f / p.zoom * a;
  if (pressed & kStickRUp) {
    if (p.zoom >= kZoomMax) return false;
    p.zoom += a * 0.01f;
  } else if (pressed & kStickRDown) {
    if (p.zoom <= 1.0f) return false;
    // Never below the whole picture.
    p.zoom = std::max(1.0f, p.zoom - a * 0.01f);
  } else if (pressed & kStickLRight) {
    if (p.panX >= kPanLimit) return false;
    p.panX += panStep;
  } else if (pressed & kStickLLeft) {
    if (p.panX <= -kPanLimit) return false;
    p.panX -= panStep;
  } else if (pressed & kStickLDown) {
    if (p.panY >= kPanLimit) return false;
    p.panY += panStep;
  } else {
    if (p.panY <= -kPanLimit) return false;
    p.panY -= panStep;
  }
  // Any zoom or pan stops the slideshow.
  gViewer.slideshowRunning = false;
  return true;
}

}  // namespace

void drawPicture() {
  PictureState& p = gPicture;
  const bool full = gViewer.jpgFullScreen != 0;
  // Window mode leaves 16 pixels on each side and sits between the frame lines; full screen uses
  // the whole screen and draws no header.
  const float x1 = full ? 0.0f : 16.0f, y1 = full ? 0.0f : (float)gLayout.frameTopY;
  const float x2 = full ? (float)gLayout.width : (float)(gLayout.width - 16);
  const float y2 = full ? (float)gLayout.height : (float)gLayout.frameBottomY;
  const Margins m = pictureMargins(x2 - x1, y2 - y1, p.aspect);
  // At whole size the pan is dropped, so a later zoom starts centred.
  if (p.zoom == 1.0f) p.panX = p.panY = 0;
  const TextureWindow u = textureWindow(p.textureWidth, p.zoom, p.panX);
  const TextureWindow v = textureWindow(p.textureHeight, p.zoom, p.panY);

  clearScreen(gSettings.GUI_Col_1_ABGR);
  fillSolidRect(gSettings.GUI_Col_8_ABGR, (int)x1, (int)y1, (int)x2, (int)y2);
  // A picture that failed to load shows only its background, never the
  // texture of the picture before it.
  if (p.loaded && gDisplay.gs) {
    // fadeLevel 0..100 scales to 0..128, so 100 gives a tint of 0x80 per channel.
    const unsigned level = (unsigned)(std::clamp(p.fadeLevel, 0, 100) * 1.28);
    const GsColour tint = gsRgba(level, level, level, 0x80);
    // A half turn is not applied to the texture; it is drawn by swapping the texture coordinates
    // of the two corners.
    const bool halfTurn = gViewer.rotation == 2;
    gsTexturedRect(gDisplay.gs, &p.texture, x1 + m.x, y1 + m.y, halfTurn ? u.high : u.low,
                   halfTurn ? v.high : v.low, x2 - m.x, y2 - m.y, halfTurn ? u.low : u.high,
                   halfTurn ? v.low : v.high, 0, tint);
    setTextureTint(50);
  }
  if (!full) {
    char message[400], hint[200];
    std::snprintf(message, sizeof message, "%s  %s: %.256s  %s: %d*%d ", messageText(kMsgJpgViewer), messageText(kMsgPicture),
                  fileNameOf(gViewer.picturePath), messageText(kMsgSize), (int)p.pictureWidth, (int)p.pictureHeight);
    pictureHint(hint, sizeof hint, p.countdown, gViewer.jpgTransition);
    drawScreenHeader(message, hint);
  }
  presentFrame();
}

void showCommandList() {
  const int w = gLayout.width, h = gLayout.height;
  size_t longest = 0;
  // The box width follows the longest of the seven consecutive command messages and the two lines
  // given a 3-character button prefix, up to 200 characters. Example: 30 characters place the box
  // from w/2 - 140 to w/2 + 136.
  for (int id = kMsgStartStartStopSlideshow; id <= kMsgRightJoystickVerticalZoom; ++id) longest = std::max(longest, std::strlen(messageText(id)));
  longest = std::max(longest, std::strlen(messageText(kMsgFullScreenMode)) + 3);
  longest = std::max(longest, std::strlen(messageText(kMsgExitToJpgBrowser)) + 3);
  const int l = (int)std::min<size_t>(longest, 200);
  const int bx2 = w / 2 + (l + 1) * 4 + 12, bx1 = bx2 - (l + 1) * 8 - 28;
  const int by1 = h / 2 - 80, by2 = h / 2 + 80;
  char confirmLine[200], exitLine[200];
  std::snprintf(confirmLine, sizeof confirmLine, gInput.swapKeys ? "\xFF" "1: %s" : "\xFF" "0: %s",
                messageText(kMsgFullScreenMode));
  std::snprintf(exitLine, sizeof exitLine, "\xFF" "3: %s", messageText(kMsgExitToJpgBrowser));
  for (int frame = 0;; ++frame) {
    awaitPadState(0, 0);
    pollInput();
    // Any press closes the list.
    if (gInput.newPresses) return;
    // Two frames cover both fields; the box then stays as drawn.
    if (frame < 2) {
      fillSolidRect(gSettings.GUI_Col_1_ABGR, bx1, by1, bx2, by2);
      outlineRect(bx1, by1, bx2, by2, gSettings.GUI_Col_2_ABGR);
      for (int k = 0; k < 9; ++k) {
        const char* line = k < 7 ? messageText(kMsgStartStartStopSlideshow + k) : k == 7 ? confirmLine : exitLine;
        drawText(line, bx1 + 16, h / 2 - 72 + 16 * k, gSettings.GUI_Col_4_ABGR, 1, 0);
      }
    }
    presentFrame();
  }
}

// A press waiting from a transition, else this frame's.
uint32_t takePresses() {
  const uint32_t pending = gPicture.pendingPresses;
  gPicture.pendingPresses = 0;
  if (pending) return pending;
  awaitPadState(0, 0);
  pollInput();
  return gInput.newPresses;
}

int playTransition(bool arriving) {
  PictureState& p = gPicture;
  const int transition = settledTransition(gViewer.jpgTransition);
  const bool zooms = transition == kTransitionZoom || transition == kTransitionZoomFade;
  const bool fades = transition == kTransitionFade || transition == kTransitionZoomFade;
  // Off draws nothing and returns 0, and showPicture then draws the picture itself.
  if (!zooms && !fades) return 0;
  // Arriving with zoom only starts at full brightness; arriving with fade only starts at whole
  // size.
  if (arriving && transition == kTransitionZoom) p.fadeLevel = 100;
  if (arriving && transition == kTransitionFade) p.zoom = 1.0f;
  // The steps follow the clock: a transition lasts its 100 frames' time at
  // 60 Hz however slowly the frames come (a loaded PC draws fewer, each
  // taking the steps its time is due), never 100 slow frames one after another.
  const bool timed = millisecondClockRunning();
  const uint64_t start = timed ? millisecondsNow() : 0;
  const uint64_t span = (uint64_t)kTransitionFrames * 1000 / 60;
  int frames = 0;
  for (int step = 0; step < kTransitionFrames && !p.pendingPresses;) {
    int due = step + 1;
    if (timed) {
      const uint64_t elapsed = millisecondsNow() - start;
      // At least one step is due per frame, and the count catches up with the clock: 500 ms into
      // the 1666 ms span makes 30 steps due.
      due = std::max(due, (int)std::min<uint64_t>(kTransitionFrames, elapsed * kTransitionFrames / span));
    }
    for (; step < due; ++step) {
      if (arriving) {
        if (fades) ++p.fadeLevel;
        if (zooms) p.zoom = std::max(1.0f, p.zoom - 0.02f);
      } else {
        if (zooms) p.zoom = std::min(kZoomStart, p.zoom + 0.02f);
        if (fades) --p.fadeLevel;
      }
    }
    drawPicture();
    ++frames;
    awaitPadState(0, 0);
    // A press ends the loop at the next check and is kept for takePresses.
    if (pollInput() && gInput.newPresses) p.pendingPresses |= gInput.newPresses;
  }
  return frames;
}

void viewPicture() {
  PictureState& p = gPicture;
  // The countdown ticks once a second by the clock, not once per frame.
  uint64_t nextTick = millisecondsNow() + 1000;
  for (;;) {
    const uint64_t now = millisecondsNow();
    if (now >= nextTick) {
      nextTick = now + 1000;
      if (gViewer.slideshowRunning) {
        // Returning with no stepRequest tells runPictures that the show moved on.
        if (--p.countdown < 1) return;
      } else {
        // While paused, the countdown is held at the full timer.
        p.countdown = gViewer.jpgTimer;
      }
    }
    drawPicture();
    const uint32_t pressed = takePresses();
    if (!pressed) continue;

    if (pressed & (kStickRUp | kStickRDown | kStickLRight | kStickLLeft | kStickLDown | kStickLUp)) {
      if (!moveWithStick(pressed)) continue;
    } else if (pressed & kPadRight) {
      gViewer.stepRequest = +1;
      return;
    } else if (pressed & kPadLeft) {
      gViewer.stepRequest = -1;
      return;
    } else if (pressed & kPadUp) {
      rotate(+1);
    } else if (pressed & kPadDown) {
      rotate(-1);
    } else if (pressed & kPadR1) {
      // The timer and the running countdown move together, each kept within 1..kDisplayTimerMax.
      gViewer.jpgTimer = stepTimer(gViewer.jpgTimer, +1, kDisplayTimerMax);
      waitMilliseconds(100);
      p.countdown = stepTimer(p.countdown, +1, kDisplayTimerMax);
    } else if (pressed & kPadL1) {
      gViewer.jpgTimer = stepTimer(gViewer.jpgTimer, -1, kDisplayTimerMax);
      waitMilliseconds(100);
      p.countdown = stepTimer(p.countdown, -1, kDisplayTimerMax);
    } else if (pressed & kPadR2) {
      gViewer.jpgTransition = stepTransition(gViewer.jpgTransition, +1);
      waitMilliseconds(500);
    } else if (pressed & kPadL2) {
      gViewer.jpgTransition = stepTransition(gViewer.jpgTransition, -1);
      waitMilliseconds(500);
    } else if (pressed & kPadTriangle) {
      gViewer.stopRequest = true;
      return;
    } else if (pressed & kPadStart) {
      unzoom();
      gViewer.slideshowRunning = !gViewer.slideshowRunning;
      waitMilliseconds(500);
      p.countdown = gViewer.jpgTimer;
    } else if (pressed & kPadSelect) {
      showCommandList();
      drawPicture();
      waitMilliseconds(500);
      // Time spent in the command list is not counted against the picture.
      nextTick = millisecondsNow() + 1000;
    } else if (pressed & confirmButton()) {
      unzoom();
      toggleFullScreen();
      waitMilliseconds(500);
    } else {
      // Other buttons change nothing and skip the extra redraw.
      continue;
    }
    drawPicture();
  }
}

bool showPicture() {
  PictureState& p = gPicture;
  const bool loaded = loadPictureTexture() == 1;
  // The reset comes before the load check, so a failed picture leaves the display state at its
  // starting values.
  p.zoom = kZoomStart;
  p.panX = p.panY = 0;
  p.fadeLevel = 0;
  if (!loaded) return false;

  playTransition(true);

  // Fixed end values, because a transition cut short by a press, or set to Off, leaves them
  // partway.
  p.fadeLevel = 100;
  p.countdown = gViewer.jpgTimer;
  p.panX = p.panY = 0;
  p.zoom = 1.0f;
  drawPicture();
  viewPicture();

  // The departure starts from where the user left the picture; a press
  // during it waits for the next picture (or the browser) as pending.
  if (playTransition(false) == 0) drawPicture();
  return true;
}
