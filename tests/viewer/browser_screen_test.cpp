// The picture browser: listing, page steps and thumbnails as they come into
// view, the thumbnail limit, the drawn boxes, the settings it keeps, and the
// sequencing of pictures that do not load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/settings.h"
#include "ui/input.h"
#include "viewer/picture_load.h"
#include "viewer/viewer_fixture.h"
#include "viewer/viewer_icons.h"
#include "viewer/viewer_screen.h"
#include "viewer/viewer_state.h"

namespace {

class PictureBrowser : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    v = std::make_unique<ViewerScreen>();
  }
  void open(const std::string& folder, int view) {
    enterViewer(*v);
    std::snprintf(v->path, sizeof v->path, "mass:/%s/", folder.c_str());
    reloadList(*v);
    v->viewMode = view;
    resetThumbnails(*v);
    v->thumbsFresh = true;
    frame();
  }
  // One frame of the screen after the keys: the steps jpgViewer runs.
  void frame(uint32_t keys = 0) {
    if (keys) handleViewerKeys(*v, keys);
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
    clampSelection(*v);
    drawViewerScreen(*v);
  }
  int loadedCount() const {
    int n = 0;
    for (int i = 0; i < v->count; ++i) n += v->thumbState[(size_t)i] == 1;
    return n;
  }
  std::unique_ptr<ViewerScreen> v;
};

TEST_F(PictureBrowser, ListsFoldersAndJpgFilesOnly) {
  put("P/a.JPG", gradient(64, 32));
  put("P/b.jpeg", gradient(64, 32));
  put("P/c.jpg", gradient(64, 32));
  put("P/notes.txt", std::string("x"));
  put("P/SUB/d.jpg", gradient(64, 32));
  open("P", 1);
  ASSERT_EQ(v->count, 4);
  const char* want[] = {"..", "SUB", "a.JPG", "c.jpg"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(v->entries[(size_t)i].name, want[i]);
}

TEST_F(PictureBrowser, PageStepLoadsThumbnailsOnTheWayAndStopsAtTheLastEntry) {
  for (int i = 0; i < 8; ++i) put("P/" + std::to_string(i) + ".jpg", gradient(64, 32));
  open("P", 2);  // entries: ".." then 0.jpg .. 7.jpg, four shown on NTSC
  EXPECT_EQ(loadedCount(), 3);  // the first drawing loads what is shown
  frame(kPadRight);
  EXPECT_EQ(v->selected, 3);  // at once: the view did not move
  EXPECT_EQ(loadedCount(), 3);
  frame(kPadRight);
  // Entries 4 and 5 load in this frame, 6 in the next.
  EXPECT_EQ(v->selected, 6);
  EXPECT_EQ(v->thumbState[4], 1);
  EXPECT_EQ(v->thumbState[5], 1);
  EXPECT_EQ(v->thumbState[6], -1);
  frame();
  EXPECT_EQ(v->thumbState[6], 1);
  // Near the end the target is the last entry, never past it.
  frame(kPadRight);
  frame();
  frame();
  EXPECT_EQ(v->selected, 8);
  EXPECT_FALSE(v->pageTargetPending);
  EXPECT_EQ(v->thumbState[8], 1);
  // Scrolling back up loads nothing more.
  const int before = v->thumbCount;
  for (int i = 0; i < 8; ++i) frame(kPadUp);
  EXPECT_EQ(v->thumbCount, before);
}

TEST_F(PictureBrowser, ListViewPageStepClampedToTheList) {
  for (int i = 0; i < 5; ++i) put("P/" + std::to_string(i) + ".jpg", gradient(64, 32));
  open("P", 1);
  frame(kPadDown);
  frame(kPadDown);
  frame(kPadRight);
  EXPECT_EQ(v->selected, 5);
  frame(kPadRight);
  EXPECT_EQ(v->selected, 5);
  frame(kPadLeft);
  EXPECT_EQ(v->selected, 0);
}

TEST_F(PictureBrowser, ThumbnailsLoadedOutOfOrderShowTheirOwnPictures) {
  // Four pictures of clearly different colours.
  put("P/a.jpg", solidJpeg(128, 64, 250, 0, 0));
  put("P/b.jpg", solidJpeg(128, 64, 0, 250, 0));
  put("P/c.jpg", solidJpeg(128, 64, 0, 0, 250));
  enterViewer(*v);
  std::snprintf(v->path, sizeof v->path, "mass:/P/");
  reloadList(*v);
  v->viewMode = 2;
  resetThumbnails(*v);
  v->thumbReset = false;
  // c first, then a: texture numbers 0 and 1 out of entry order.
  loadThumbnail(*v, 3);
  loadThumbnail(*v, 1);
  v->thumbsFresh = true;  // b loads with the drawing, third
  frame();
  EXPECT_EQ(v->thumbTexture[2], 2);
  // Box k at x 40, y 71 + 86 k: sample the middle of each picture.
  const struct {
    int entry;
    uint32_t colourMask;
  } boxes[] = {{1, 0x0000FF}, {2, 0x00FF00}, {3, 0xFF0000}};
  for (const auto& b : boxes) {
    const uint32_t p = pixel(40 + 36, 71 + 86 * b.entry + 27);
    EXPECT_GT(p & b.colourMask, (b.colourMask / 255) * 200) << b.entry << " " << std::hex << p;
  }
}

TEST_F(PictureBrowser, BoxesNamesFolderIconAndScrollBarAreDrawn) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) put(std::string("P/") + n, gradient(64, 32));
  put("P/SUB/x.jpg", gradient(64, 32));
  gSettings.GUI_Col_2_ABGR = gsRgba(0, 200, 0, 0);
  gSettings.GUI_Col_3_ABGR = gsRgba(200, 0, 0, 0);
  gSettings.GUI_Col_4_ABGR = gsRgba(0, 0, 200, 0);
  gSettings.GUI_Col_1_ABGR = gsRgba(90, 90, 90, 0);
  open("P", 2);
  // The selected box (entry 0, "..") in colour 3, the next in colour 4.
  EXPECT_EQ(pixel(40, 71), 0x0000C8u);
  EXPECT_EQ(pixel(40, 71 + 86), 0xC80000u);
  // The folder icon blended over the background: its solid middle is blue,
  // its transparent corner keeps the background.
  EXPECT_GT(pixel(40 + 36, 71 + 30) >> 16 & 0xFF, 150u);
  EXPECT_EQ(pixel(40 + 21, 71 + 11), 0x5A5A5Au);
  // Scroll bar: seven entries, four shown.
  EXPECT_EQ(pixel(640 - 40, 100), 0x00C800u);
  EXPECT_EQ(pixel(640 - 28, 60), 0x00C800u);
}

TEST_F(PictureBrowser, TheThumbnailLimitLeavesTheRestWithTheIcon) {
  // 3000 files: the listing keeps the first 2046, the video memory 188
  // thumbnails.
  const std::vector<uint8_t> small = solidJpeg(64, 32, 10, 100, 200);
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MANY/%04d.jpg", i);
    put(name, small);
  }
  open("MANY", 2);
  ASSERT_EQ(v->count, 2047);
  for (int i = 0; i < v->count; ++i) loadThumbnail(*v, i);
  EXPECT_EQ(loadedCount(), kThumbTextureLimit);
  EXPECT_EQ(v->thumbState[188], 1);
  EXPECT_EQ(v->thumbState[189], 0);
  EXPECT_EQ(v->thumbState[2046], 0);
  EXPECT_LE(gDisplay.gs->vramPointer, kGsVramSize);
  EXPECT_EQ(gThumbTextures[187].vram, kVramViewer + 187u * 0x2000);
}

TEST_F(PictureBrowser, SettingsAreWorkingCopiesWrittenBackOnLeaving) {
  gSettings.JpgView_Timer = -1;
  gSettings.JpgView_Trans = -1;
  gSettings.JpgView_Full = 0;
  enterViewer(*v);
  EXPECT_EQ(gViewer.jpgTimer, 1);
  EXPECT_EQ(gViewer.jpgTransition, kTransitionZoom);
  for (int i = 0; i < 4; ++i) handleViewerKeys(*v, kPadR1);
  handleViewerKeys(*v, kPadL2);
  handleViewerKeys(*v, kPadL2);
  EXPECT_EQ(gSettings.JpgView_Timer, -1);  // not before leaving
  EXPECT_TRUE(handleViewerKeys(*v, kPadSelect));
  leaveViewer();
  EXPECT_EQ(gSettings.JpgView_Timer, 5);
  EXPECT_EQ(gSettings.JpgView_Trans, 4);
  // A timer raised past 300 in the display comes down with the next R1 here.
  gViewer.jpgTimer = 1000;
  handleViewerKeys(*v, kPadR1);
  EXPECT_EQ(gViewer.jpgTimer, 300);
}

TEST_F(PictureBrowser, HintNamesTheViewTimerAndTransition) {
  gViewer.jpgTimer = 12;
  gViewer.jpgTransition = 3;
  char hint[300];
  viewerHint(hint, sizeof hint, 1);
  EXPECT_STREQ(hint, "\xFF" "0:View \xFF" "3:Up \xFF" "2:Thumb Sel:Exit Start:SlideShow L1/R1:12sec L2/R2:Fade");
  gInput.swapKeys = 1;
  viewerHint(hint, sizeof hint, 2);
  EXPECT_STREQ(hint, "\xFF" "1:View \xFF" "3:Up \xFF" "2:List Sel:Exit Start:SlideShow L1/R1:12sec L2/R2:Fade");
}

TEST_F(PictureBrowser, StartOnTheDeviceListDoesNothing) {
  enterViewer(*v);
  reloadList(*v);
  EXPECT_EQ(v->count, 6);
  handleViewerKeys(*v, kPadStart);
  EXPECT_FALSE(gViewer.slideshowRunning);
  EXPECT_FALSE(v->thumbReset && v->path[0]);
}

TEST_F(PictureBrowser, AFolderThatLoadsNothingEndsViewingAndTheSlideshow) {
  // Only damaged pictures: neither viewing one nor the slideshow may spin.
  put("BAD/a.jpg", std::string("not a picture"));
  const std::vector<uint8_t> whole = gradient(200, 100);
  put("BAD/b.jpg", std::vector<uint8_t>(whole.begin(), whole.begin() + 300));
  open("BAD", 1);
  v->selected = 1;
  gViewer.fromSelection = true;
  runPictures(*v, 1, false);
  EXPECT_TRUE(v->thumbReset);
  EXPECT_EQ(gViewer.shownCount, 0);
  gViewer.slideshowRunning = true;
  runPictures(*v, 0, true);
  EXPECT_FALSE(gViewer.slideshowRunning);
  EXPECT_EQ(gViewer.rotation, 0);
}

TEST_F(PictureBrowser, GoingUpReselectsTheFolderWeCameFrom) {
  put("P/A/x.jpg", gradient(64, 32));
  put("P/B/y.jpg", gradient(64, 32));
  open("P/B", 1);
  frame(kPadTriangle);
  EXPECT_STREQ(v->path, "mass:/P/");
  EXPECT_STREQ(v->entries[(size_t)v->selected].name, "B");
  frame(kPadTriangle);
  frame(kPadTriangle);
  EXPECT_STREQ(v->path, "");
  EXPECT_STREQ(v->entries[(size_t)v->selected].name, "mass:");
}

}  // namespace

namespace {
TEST_F(PictureBrowser, PalShowsFiveThumbnailsWithItsOwnSpacing) {
  usePal();
  for (int i = 0; i < 6; ++i) put("P/" + std::to_string(i) + ".jpg", solidJpeg(128, 64, 250, 250, 250));
  gSettings.GUI_Col_4_ABGR = gsRgba(0, 0, 200, 0);
  gSettings.GUI_Col_1_ABGR = gsRgba(90, 90, 90, 0);
  open("P", 2);
  EXPECT_EQ(viewerPageRows(*v), 5);
  EXPECT_EQ(loadedCount(), 4);  // entries 1-4 are shown with ".."
  // Box k at y 67 + 82 k; the fifth box's outline and its picture.
  EXPECT_EQ(pixel(40, 67 + 4 * 82), 0xC80000u);
  EXPECT_GT(pixel(76, 67 + 4 * 82 + 27) & 0xFF, 200u);
  EXPECT_EQ(pixel(40, 67 + 5 * 82), 0x5A5A5Au);
  v->viewMode = 1;
  EXPECT_EQ(viewerPageRows(*v), 26);
}
}  // namespace

namespace {
TEST_F(PictureBrowser, ALongSelectedNameScrollsEverySixteenFrames) {
  put("P/LONGPICTURENAME.jpg", gradient(64, 32));  // 19 bytes, 152 pixels wide
  open("P", 2);
  frame(kPadDown);  // a new press starts the scroll afresh
  v->scrollFrame = 0;
  v->scrollOffset = 0;
  std::vector<std::string> seen;
  for (int f = 0; f < 16 * 12; ++f) {
    drawViewerScreen(*v);
    if (f % 16 == 0) seen.push_back(v->scrollText);
    ++v->scrollFrame;
  }
  EXPECT_EQ(seen[0], "LONGPICTUR");
  EXPECT_EQ(seen[1], "ONGPICTURE");
  EXPECT_EQ(seen[9], "RENAME.jpg");   // the end shows whole
  EXPECT_EQ(seen[10], "LONGPICTUR");  // then back to the start
}
}  // namespace
