// The picture browser (MISC/JpgViewer): the folders and JPEG pictures of any
// device as a list or as thumbnails, and the sequencing from picture to
// picture when viewing and in the slideshow.
#include "viewer/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "browser/device_path.h"
#include "browser/listing.h"
#include "platform/cdvd.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"
#include "viewer/picture_load.h"
#include "viewer/picture_math.h"
#include "viewer/picture_view.h"
#include "viewer/viewer_icons.h"
#include "viewer/viewer_screen.h"
#include "viewer/viewer_state.h"

// Shared by the browser and the picture display: the working timer, transition and full-screen
// settings, the current picture path and rotation, and the step and stop requests that viewPicture
// leaves for runPictures.
ViewerState gViewer;

namespace {

constexpr int kListView = 1;
constexpr int kThumbView = 2;
// Size in screen pixels of each thumbnail's box; names are centred under it at x + 36, half its
// width.
constexpr int kBoxWidth = 72, kBoxHeight = 55;
constexpr GsColour kNeutralTint = gsRgba(0x80, 0x80, 0x80, 0x80);

bool isFile(const FileEntry& e) { return !isFolder(e); }

void entryLabel(char* out, size_t size, const FileEntry& e) {
  std::snprintf(out, size, "%s%s", e.name, isFolder(e) ? "/" : "");
}

// Measures a string by drawing it at the origin with colour 0 and taking drawText's return value
// as its width.
int textWidth(const char* text) { return drawText(text, 0, 0, 0, 0, 0); }

}  // namespace

// List mode fits one 16-pixel text row per line of the list area. Thumbnail mode shows a fixed
// column of boxes, one more on PAL's taller screen, matching the 82- and 86-pixel steps in
// drawThumbnails.
int viewerPageRows(const ViewerScreen& v) {
  if (v.viewMode == kListView) return (gLayout.listBottomY - gLayout.listTopY) / 16;
  return gDisplay.tvMode == kTvPal ? 5 : 4;
}

// Rewinding the video memory pointer to the viewer's place lets new thumbnail uploads overwrite
// the old ones. Every state goes back to -1 (not tried) so each entry may load again, and the
// selection returns to the first entry.
void resetThumbnails(ViewerScreen& v) {
  if (gDisplay.gs) gDisplay.gs->vramPointer = kVramViewer;
  std::fill(v.thumbState.begin(), v.thumbState.end(), -1);
  v.thumbCount = 0;
  v.selected = 0;
}

// Example: "dev:/a/b/" loses its trailing slash, becomes "dev:/a/" and remembers "b" so that
// reloadList can select the folder just left. A path without a slash is emptied and remembered
// whole.
void goUpFolder(ViewerScreen& v) {
  size_t n = std::strlen(v.path);
  if (n > 0 && v.path[n - 1] == '/') v.path[--n] = 0;
  if (char* slash = std::strrchr(v.path, '/')) {
    std::snprintf(v.reselectName, sizeof v.reselectName, "%s", slash + 1);
    slash[1] = 0;
  } else {
    std::snprintf(v.reselectName, sizeof v.reselectName, "%s", v.path);
    v.path[0] = 0;
  }
  v.reload = v.reselect = true;
}

// After a go-up, the remembered name is searched for. firstShown = i - 3 puts it a few rows down
// and may be negative, which clampSelection corrects before drawing.
void reloadList(ViewerScreen& v) {
  v.count = setFileList(v.path, "jpg", v.entries.data(), 9);
  v.selected = v.firstShown = 0;
  if (v.reselect)
    for (int i = 0; i < v.count; ++i)
      if (std::strcmp(v.entries[(size_t)i].name, v.reselectName) == 0) {
        v.selected = i;
        v.firstShown = i - 3;
        break;
      }
  v.reload = v.reselect = false;
}

// Order matters. The selection is clamped into 0..count-1 first, and is 0 when the list is empty
// because max is applied last. Then the first row is clamped into 0..count-rows, and it moves just
// enough to keep the selection visible. Example: rows 4, count 10, selected 7 and firstShown 2
// give firstShown 4.
void clampSelection(ViewerScreen& v) {
  const int rows = viewerPageRows(v);
  v.selected = std::max(0, std::min(v.selected, v.count - 1));
  v.firstShown = std::max(0, std::min(v.firstShown, v.count - rows));
  if (v.selected >= v.firstShown + rows) v.firstShown = v.selected - rows + 1;
  if (v.selected < v.firstShown) v.firstShown = v.selected;
}

// thumbState is -1 when untried and 0 when tried without a texture (folders, failures, limit
// reached). It is 1 when loaded, with the texture number in thumbTexture. Marking 0 before loading
// keeps a failing picture from being decoded again on every frame.
void loadThumbnail(ViewerScreen& v, int i) {
  if (i < 0 || i >= v.count || v.thumbState[(size_t)i] != -1) return;
  const FileEntry& e = v.entries[(size_t)i];
  v.thumbState[(size_t)i] = 0;
  if (!isFile(e) || v.thumbCount >= kThumbTextureLimit) return;
  char path[kMaxPath + 1];
  if (joinPath(path, v.path, e.name) < 0) return;
  // Kind 3 reaches thumbnailLoader once installViewerLoaders has run. Texture numbers are handed
  // out in load order, so thumbTexture maps an entry to its slot.
  if (loadJpegTexture(3, path, v.thumbCount) == 1) {
    v.thumbState[(size_t)i] = 1;
    v.thumbTexture[(size_t)i] = v.thumbCount++;
  }
}

// Thumbnails are decoded only as entries come into view from above; a page
// step forward is carried out one entry at a time so that each entry it
// passes loads on the way.
void loadAsViewMoves(ViewerScreen& v) {
  // With the view still in place a page step lands at once, since its entries are already on
  // screen.
  if (v.firstShown == v.previousFirst) {
    if (v.pageTargetPending) v.selected = v.pageTarget;
    v.pageTargetPending = false;
  } else if (v.firstShown > v.previousFirst) {
    loadThumbnail(v, v.selected);
    while (v.pageTargetPending) {
      ++v.selected;
      if (v.selected < v.pageTarget) {
        loadThumbnail(v, v.selected);
      } else {
        v.selected = v.pageTarget;
        v.pageTargetPending = false;
      }
    }
  }
  // Remembered so that the next frame can tell which way the view moved.
  v.previousFirst = v.firstShown;
}

namespace {

void drawName(ViewerScreen& v, const FileEntry& e, bool chosen, int x, int y, GsColour c) {
  char label[300];
  entryLabel(label, sizeof label, e);
  const int w = textWidth(label);
  // A name that fits is centred under the box. A long selected name shows a 10-character window
  // that advances one character every 16 frames. It wraps once the offset passes w / 8 - 10: a
  // 160-pixel name shows offsets 0 to 10. Other long names show their first 7 characters and
  // "...".
  if (w <= kBoxWidth) {
    drawText(label, x + 36 - w / 2, y + 58, c, 1, 0);
  } else if (chosen) {
    // jpgViewer zeroes scrollFrame on any press, so a newly selected name gets its window on that
    // same frame.
    if (v.scrollFrame % 16 == 0) {
      const int len = (int)std::strlen(label);
      const int from = std::min(v.scrollOffset, len);
      std::snprintf(v.scrollText, sizeof v.scrollText, "%.10s", label + from);
      if (++v.scrollOffset > w / 8 - 10) v.scrollOffset = 0;
    }
    drawText(v.scrollText, x + 36 - textWidth(v.scrollText) / 2, y + 58, c, 1, 0);
  } else {
    char cut[16];
    std::snprintf(cut, sizeof cut, "%.7s...", label);
    drawText(cut, x - 4, y + 58, c, 1, 0);
  }
}

// Draws the first viewer icon inside the box, with alpha blending switched on only for this
// rectangle.
void drawIcon(int x, int y) {
  if (!gDisplay.gs) return;
  gDisplay.gs->primAlphaEnable = 1;
  gsTexturedRect(gDisplay.gs, &gViewerIcons[0], (float)(x + 20), (float)(y + 10), 0, 0, (float)(x + 52),
                 (float)(y + 45), 16, 16, 0, kNeutralTint);
  gDisplay.gs->primAlphaEnable = 0;
}

// Loading runs before drawing, so this frame already shows thumbnails reached by a move; rows are
// laid out from firstY, one step apart.
void drawThumbnails(ViewerScreen& v) {
  const bool pal = gDisplay.tvMode == kTvPal;
  const int x = gLayout.listLeftX + 13;
  const int firstY = gLayout.listTopY + (pal ? 11 : 15), step = pal ? 82 : 86;
  loadAsViewMoves(v);
  const int rows = viewerPageRows(v);
  for (int k = 0; k < rows && v.firstShown + k < v.count; ++k) {
    const int i = v.firstShown + k, y = firstY + k * step;
    const FileEntry& e = v.entries[(size_t)i];
    const GsColour c = i == v.selected ? gSettings.GUI_Col_3_ABGR : gSettings.GUI_Col_4_ABGR;
    // Folders are marked tried (0) so that loadThumbnail never decodes them, and they share the
    // icon with pictures not yet loaded.
    if (isFolder(e)) {
      v.thumbState[(size_t)i] = 0;
      drawIcon(x, y);
    } else {
      // thumbsFresh is set only after a reset, so the visible page loads once then; afterwards
      // only loadAsViewMoves loads.
      if (v.thumbsFresh) loadThumbnail(v, i);
      if (v.thumbState[(size_t)i] == 1 && gDisplay.gs) {
        gsTexturedRect(gDisplay.gs, &gThumbTextures[v.thumbTexture[(size_t)i]], (float)x, (float)y, 0, 0,
                       (float)(x + kBoxWidth), (float)(y + kBoxHeight), kThumbWidth, kThumbHeight, 0,
                       kNeutralTint);
      } else {
        drawIcon(x, y);
      }
    }
    outlineRect(x, y, x + kBoxWidth, y + kBoxHeight, c);
    drawName(v, e, i == v.selected, x, y, c);
  }
  v.thumbsFresh = false;
}

// A page step in list mode needs no loading, so its target is applied at once, before clamping.
void drawList(ViewerScreen& v) {
  if (v.pageTargetPending) v.selected = v.pageTarget;
  v.pageTargetPending = false;
  clampSelection(v);
  const int rows = viewerPageRows(v);
  for (int k = 0; k < rows && v.firstShown + k < v.count; ++k) {
    const int i = v.firstShown + k;
    char label[300];
    entryLabel(label, sizeof label, v.entries[(size_t)i]);
    drawText(label, gLayout.listLeftX + 4, gLayout.listTopY + 16 * k,
             i == v.selected ? gSettings.GUI_Col_3_ABGR : gSettings.GUI_Col_4_ABGR, 1, 0);
  }
}

// The bar's ends are proportional to firstShown and firstShown + rows over count. Example: a list
// area from 50 to 370 (h 328), count 40, rows 10 and firstShown 10 give a bar from 128 to 210.
void drawScrollBar(const ViewerScreen& v) {
  const int rows = viewerPageRows(v);
  if (v.count <= rows) return;
  const int w = gLayout.width;
  outlineRect(w - 40, gLayout.frameTopY, w - 16, gLayout.frameBottomY, gSettings.GUI_Col_2_ABGR);
  const double h = gLayout.listBottomY - gLayout.listTopY + 8;
  const int top = (int)(gLayout.listTopY + h * v.firstShown / v.count - 4);
  const int bottom = (int)(gLayout.listTopY + h * (v.firstShown + rows) / v.count - 4);
  fillSolidRect(gSettings.GUI_Col_2_ABGR, w - 34, top, w - 22, bottom);
}

}  // namespace

// The literals are split after each "\xFF" because a following hex digit would otherwise be read
// as part of the escape. gInput.swapKeys picks which of the two sequences heads the view entry,
// and the Square entry names the mode that key would switch to.
void viewerHint(char* out, size_t size, int viewMode) {
  std::snprintf(out, size, "%s%s \xFF" "3:%s \xFF" "2:%s Sel:%s Start:%s L1/R1:%dsec L2/R2:%s",
                gInput.swapKeys ? "\xFF" "1:" : "\xFF" "0:", messageText(kMsgView), messageText(kMsgUp),
                messageText(viewMode == kListView ? kMsgThumb : kMsgList), messageText(kMsgExit), messageText(kMsgSlideShow),
                gViewer.jpgTimer, messageText(transitionMessage(gViewer.jpgTransition)));
}

// Body, then scroll bar, then header, then a single present, so each frame is complete when shown.
void drawViewerScreen(ViewerScreen& v) {
  clearScreen(gSettings.GUI_Col_1_ABGR);
  if (v.viewMode == kListView)
    drawList(v);
  else
    drawThumbnails(v);
  drawScrollBar(v);
  char message[1200], hint[300];
  std::snprintf(message, sizeof message, "%s %s: %s", messageText(kMsgJpgViewer), messageText(kMsgPath), v.path);
  viewerHint(hint, sizeof hint, v.viewMode);
  drawScreenHeader(message, hint);
  presentFrame();
}

namespace {

// The next entry in a direction, past either end to the other; going back
// from the first picture skips "..".
int stepEntry(int s, int direction, int count) {
  // Example with count 5: going forward from 4 gives 0. Going back from 3 gives 2, and from 1 or 0
  // it gives 4 or 3, never 0.
  if (direction > 0) return s + 1 >= count ? 0 : s + 1;
  s -= 1;
  return s <= 0 ? s + count - 1 : s;
}

// False when s is outside the entries or when the joined path does not fit.
bool setPicturePath(const ViewerScreen& v, int s) {
  if (s < 0 || s >= v.count) return false;
  return joinPath(gViewer.picturePath, v.path, v.entries[(size_t)s].name) >= 0;
}

// One picture of the sequence: rotation is forgotten and a load counted.
bool showEntry(const ViewerScreen& v, int s) {
  // Folders count as not loaded; the rotation is reset whether or not the picture showed.
  bool loaded = false;
  if (isFile(v.entries[(size_t)s]) && setPicturePath(v, s)) loaded = showPicture();
  gViewer.rotation = 0;
  if (loaded) ++gViewer.shownCount;
  return loaded;
}

}  // namespace

// Plays entries from start until a stop request, an unrequested end while no slideshow runs, or
// count consecutive entries that fail. It then restores what full screen overwrote and clears
// every request and show flag.
void runPictures(ViewerScreen& v, int start, bool slideshow) {
  if (v.count <= 0) return;
  gPicture.pendingPresses = 0;
  int s = std::clamp(start, 0, v.count - 1);
  int direction = +1;
  // A whole round that loaded nothing (a folder of damaged files, a device
  // gone mid-show) ends the viewing rather than spinning without a frame.
  int failuresInARow = 0;
  while (failuresInARow < v.count) {
    const bool loaded = showEntry(v, s);
    failuresInARow = loaded ? 0 : failuresInARow + 1;
    if (gViewer.stopRequest) break;
    // A step sets the direction only after a real view; a failed entry keeps travelling the way it
    // was going.
    if (loaded && gViewer.stepRequest != 0) direction = gViewer.stepRequest;
    // Read before stepRequest is cleared. A load with no request means viewPicture ended on its
    // slideshow countdown.
    const bool requested = gViewer.stepRequest != 0;
    gViewer.stepRequest = 0;
    if (loaded && !requested) {
      // The slideshow moved on: a viewed picture continues as a slideshow.
      if (!gViewer.slideshowRunning || gViewer.shownCount <= 0) break;
      slideshow = true;
      direction = +1;
    }
    if (slideshow && direction > 0 && s + 1 >= v.count) {
      // After the last entry the show starts again only while it runs.
      if (!gViewer.slideshowRunning || gViewer.shownCount <= 0) break;
      s = 0;
      continue;
    }
    // A picture that does not load is passed in the direction of travel.
    s = stepEntry(s, direction, v.count);
  }
  // Full screen placed the picture over the skin's video memory, so the skin (kind 0) and the
  // icons are loaded again.
  if (gViewer.fullScreenUsed) {
    loadJpegTexture(0, nullptr, 0);
    loadViewerIcons();
  }
  gViewer.fullScreenUsed = false;
  gViewer.rotation = 0;
  gViewer.shownCount = 0;
  gViewer.stopRequest = false;
  gViewer.slideshowRunning = false;
  gViewer.stepRequest = 0;
  // The picture window used the thumbnails' memory, so the browser reloads them on its next frame.
  v.thumbReset = true;
}

// Answers true when the viewer is left.
bool handleViewerKeys(ViewerScreen& v, uint32_t pressed) {
  // Moves only change selected, and clampSelection in the main loop brings it back into range, so
  // Up or Left may go below 0 here.
  const int rows = viewerPageRows(v);
  if (pressed & kPadUp) {
    --v.selected;
  } else if (pressed & kPadDown) {
    ++v.selected;
  } else if (pressed & kPadLeft) {
    v.selected -= rows - 1;
  } else if (pressed & kPadRight) {
    // Never past the last entry.
    v.pageTarget = std::min(v.selected + rows - 1, std::max(0, v.count - 1));
    v.pageTargetPending = true;
    // A single step lets loadAsViewMoves see the view move and walk the rest of the way to
    // pageTarget.
    ++v.selected;
  } else if (pressed & kPadTriangle) {
    v.goUp = v.thumbReset = true;
  } else if (pressed & kPadSquare) {
    // Switching to thumbnails starts at the first entry with fresh textures; switching back to the
    // list keeps the selection.
    if (v.viewMode == kListView) {
      v.viewMode = kThumbView;
      v.selected = 0;
      v.thumbReset = true;
    } else {
      v.viewMode = kListView;
    }
  } else if (pressed & kPadR1) {
    gViewer.jpgTimer = stepTimer(gViewer.jpgTimer, +1, kBrowserTimerMax);
  } else if (pressed & kPadL1) {
    gViewer.jpgTimer = stepTimer(gViewer.jpgTimer, -1, kBrowserTimerMax);
  } else if (pressed & kPadR2) {
    gViewer.jpgTransition = stepTransition(gViewer.jpgTransition, +1);
  } else if (pressed & kPadL2) {
    gViewer.jpgTransition = stepTransition(gViewer.jpgTransition, -1);
  } else if (pressed & confirmButton()) {
    if (v.count <= 0) return false;
    const FileEntry& e = v.entries[(size_t)v.selected];
    if (std::strcmp(e.name, "..") == 0 && isFolder(e)) {
      v.goUp = v.thumbReset = true;
    } else if (isFolder(e)) {
      char next[kMaxPath + 1];
      // A folder whose path would not fit is not entered.
      if (joinPath(next, v.path, e.name, true) < 0) return false;
      // Copies the terminator too; joinPath has already confirmed that next fits.
      std::memcpy(v.path, next, std::strlen(next) + 1);
      v.reload = v.thumbReset = true;
    } else {
      gViewer.fromSelection = true;
      runPictures(v, v.selected, false);
    }
  } else if (pressed & kPadSelect) {
    return true;
  } else if (pressed & kPadStart) {
    // Start does nothing while the path is empty. Otherwise the show begins at entry 0 with
    // slideshowRunning already set, which runPictures needs in order to keep going.
    if (v.path[0] != 0) {
      gViewer.slideshowRunning = true;
      gViewer.fromSelection = false;
      runPictures(v, 0, true);
    }
  }
  return false;
}

// Loaders are installed first so that every later picture or thumbnail load goes to the viewer's
// code. Stored settings are then settled into working copies.
void enterViewer(ViewerScreen& v) {
  installViewerLoaders();
  gViewer = ViewerState{};
  gViewer.jpgTimer = settledTimer(gSettings.JpgView_Timer);
  gViewer.jpgTransition = settledTransition(gSettings.JpgView_Trans);
  // Any positive stored value turns full screen on; leaveViewer writes back 0 or 1.
  gViewer.jpgFullScreen = gSettings.JpgView_Full > 0 ? 1 : 0;
  v.viewMode = kListView;
  v.path[0] = 0;
  v.reload = v.thumbReset = true;
  std::fill(v.thumbState.begin(), v.thumbState.end(), -1);
  loadViewerIcons();
}

void leaveViewer() {
  // Releases mount slots 0 and 1, then writes the working timer, transition and full-screen values
  // back into the settings.
  for (int slot = 0; slot < 2; ++slot) releaseMountSlot(slot);
  gSettings.JpgView_Timer = gViewer.jpgTimer;
  gSettings.JpgView_Trans = gViewer.jpgTransition;
  gSettings.JpgView_Full = gViewer.jpgFullScreen;
}

// The ViewerScreen lives on the heap for one browser session. Each pass reads the pad and acts on
// the keys, then applies the reset, go-up and reload in that order. So a go-up's reload in the
// same pass selects the folder just left, and the thumbnail reset happens before the list changes.
void jpgViewer() {
  auto v = std::make_unique<ViewerScreen>();
  enterViewer(*v);
  for (;;) {
    awaitPadState(0, 0);
    pollInput();
    const uint32_t pressed = gInput.newPresses;
    if (pressed) {
      // Any press restarts the name scroll, so a newly selected long name begins at its first
      // character.
      v->scrollOffset = 0;
      v->scrollText[0] = 0;
      v->scrollFrame = 0;
    }
    if (pressed && handleViewerKeys(*v, pressed)) break;
    if (v->thumbReset) {
      resetThumbnails(*v);
      v->thumbsFresh = true;
      v->thumbReset = false;
    }
    if (v->goUp) {
      goUpFolder(*v);
      v->goUp = false;
    }
    if (v->reload) reloadList(*v);
    // Outside cdfs paths the disc is stopped on every pass while Init_CDVD_Check is set.
    if (!startsWith(v->path, "cdfs") && gSettings.Init_CDVD_Check) cdStop();
    clampSelection(*v);
    drawViewerScreen(*v);
    ++v->scrollFrame;
  }
  leaveViewer();
}
