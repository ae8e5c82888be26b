// The picture browser's state for one call of jpgViewer, and the steps of its
// frame, open to the tests.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "browser/browser_state.h"
#include "browser/file_entry.h"
#include "storage/storage.h"

struct ViewerScreen {
  char path[kMaxPath + 1] = "";  // ends with "/", empty for the device list
  std::vector<FileEntry> entries = std::vector<FileEntry>(kListSize);
  int count = 0;
  int viewMode = 1;  // 1 list, 2 thumbnails
  int selected = 0, firstShown = 0, previousFirst = 0;
  // -1 not tried, 0 none (folder, failed, no room), 1 loaded
  std::array<int, kListSize> thumbState{};
  // The texture number of each loaded thumbnail: entries may load out of
  // order (a page jump, the first drawing after a reset).
  std::array<int, kListSize> thumbTexture{};
  int thumbCount = 0;
  bool pageTargetPending = false;
  int pageTarget = 0;
  bool goUp = false, reload = false, reselect = false;
  char reselectName[256 + 1] = "";
  bool thumbReset = false;   // forget the thumbnails before the next drawing
  bool thumbsFresh = false;  // the next drawing is the first after a reset
  int scrollOffset = 0;
  char scrollText[11] = "";
  unsigned scrollFrame = 0;
};

int viewerPageRows(const ViewerScreen& v);
void enterViewer(ViewerScreen& v);
void leaveViewer();
// Answers true on Select (leave).
bool handleViewerKeys(ViewerScreen& v, uint32_t pressed);
void resetThumbnails(ViewerScreen& v);
void goUpFolder(ViewerScreen& v);
void reloadList(ViewerScreen& v);
void clampSelection(ViewerScreen& v);
void loadThumbnail(ViewerScreen& v, int entry);
void loadAsViewMoves(ViewerScreen& v);
void drawViewerScreen(ViewerScreen& v);
void viewerHint(char* out, size_t size, int viewMode);
// Shows pictures from entry `start`: one viewed picture (with stepping) or
// the slideshow; back in the browser the thumbnails start afresh.
void runPictures(ViewerScreen& v, int start, bool slideshow);
