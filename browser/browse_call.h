// The state of one browser call, and the drawing of its picture (shared with
// the frame benchmark).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "browser/browser_state.h"
#include "browser/file_entry.h"
#include "storage/storage.h"

inline constexpr int kBrowseMessageSize = kMaxPath + 128;
inline constexpr int kNameEditLength = 36;

struct BrowseCall {
  int mode = 0;
  char path[kBrowserPathSize] = "";
  char filter[8] = "*";
  std::vector<FileEntry> entries = std::vector<FileEntry>(kListSize);
  int count = 0;
  int cursor = 0;
  int topRow = 0;
  int rows = 1;
  char message[kBrowseMessageSize] = "";
  bool showPath = true;
  bool refresh = true;
  bool goUp = false;
  bool reselect = false;
  char reselectName[sizeof FileEntry{}.name] = "";
  bool redraw = true;
  bool redrawPrevious = false;
  bool fontFailed = false;
};

// The free-space figure as the message line shows it: "[1.0KB free]".
void formatFreeSpace(char* out, size_t size, int64_t bytes);

// Draws the whole browser picture for the call's state (not presented).
void drawBrowser(BrowseCall& b);
