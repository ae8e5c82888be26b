// The picture viewer's program-wide state: the slideshow settings the user
// changes while viewing, the sequencing flags shared by the browser screen
// and the picture display, and the one picture on screen.
#pragma once
#include <cstdint>

#include "platform/gs.h"
#include "storage/storage.h"

constexpr int kTransitionOff = 1;
constexpr int kTransitionZoom = 2;
constexpr int kTransitionFade = 3;
constexpr int kTransitionZoomFade = 4;
constexpr int kBrowserTimerMax = 300;
constexpr int kDisplayTimerMax = 3600;

struct ViewerState {
  // Working copies of JpgView_Timer, JpgView_Trans and JpgView_Full.
  int jpgTimer = 5;
  int jpgTransition = kTransitionZoom;
  int jpgFullScreen = 0;
  bool slideshowRunning = false;
  bool stopRequest = false;
  int stepRequest = 0;  // -1, 0, +1
  bool fromSelection = false;
  int shownCount = 0;
  int rotation = 0;  // quarter turns clockwise
  // Full screen was on at some time since the viewing began: the skin's and
  // the icons' video memory then held a picture.
  bool fullScreenUsed = false;
  char picturePath[kMaxPath + 1] = "";
};

extern ViewerState gViewer;

struct PictureState {
  bool loaded = false;
  float pictureWidth = 0, pictureHeight = 0;  // exchanged after a quarter turn
  float textureWidth = 0, textureHeight = 0;
  double aspect = 1;  // width / height on screen, corrected for the TV system
  GsTexture texture;
  float zoom = 1, panX = 0, panY = 0;
  int fadeLevel = 100;  // percent of normal brightness
  int countdown = 0;    // seconds before the slideshow moves on
  // Presses read during a transition: it ends at once, and the display
  // handles them as its first input (no key is lost to an animation).
  uint32_t pendingPresses = 0;
};

extern PictureState gPicture;
