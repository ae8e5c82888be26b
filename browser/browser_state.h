// The browser's program-wide state: the remembered folder that outlives a
// browser call, and the per-call state (titles, marks, clipboard, free space)
// that the listing, the popups and the file operations read.
#pragma once
#include <string>
#include <vector>
#include <cstdint>

#include "browser/file_entry.h"

constexpr int kListSize = 2048;        // entry slots of one listing
constexpr int kFolderListMax = 2046;   // entries a device reader may return
constexpr int kBrowserPathSize = 1024 + 1;

extern char gRememberedFolder[kBrowserPathSize];
void forgetRememberedFolder();

struct BrowserState {
  int64_t freeSpace = 0;
  bool freeSpaceKnown = false;
  bool titlesShown = false;
  bool sortByTitle = false;
  uint8_t marks[kListSize] = {};
  int markCount = 0;
  char clipboardFolder[kBrowserPathSize] = "";
  FileEntry clipboard[kListSize];
  int clipboardCount = 0;
  bool cutFlag = false;
  // The devices (a card, the stick, the host, a partition: "hdd0:/+DATA/")
  // whose leftovers of stopped runs this browser visit has settled.
  std::vector<std::string> settledDevices;
};

extern BrowserState gBrowser;
// Back to the state of a freshly opened browser (the remembered folder and
// the kanji font stay).
void resetBrowserState();
