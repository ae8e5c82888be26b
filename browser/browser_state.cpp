/*
 * Defines the remembered folder and the shared browser state; resetBrowserState returns every
 * per-call field to its first value, while gRememberedFolder is cleared only by
 * forgetRememberedFolder.
 */
#include "browser/browser_state.h"

#include <cstring>

char gRememberedFolder[kBrowserPathSize] = "";
BrowserState gBrowser;

void forgetRememberedFolder() { gRememberedFolder[0] = 0; }

void resetBrowserState() {
  gBrowser.freeSpace = 0;
  gBrowser.freeSpaceKnown = false;
  gBrowser.titlesShown = false;
  gBrowser.sortByTitle = false;
  std::memset(gBrowser.marks, 0, sizeof gBrowser.marks);
  gBrowser.markCount = 0;
  gBrowser.clipboardFolder[0] = 0;
  gBrowser.clipboardCount = 0;
  gBrowser.cutFlag = false;
  gBrowser.settledDevices.clear();
}
