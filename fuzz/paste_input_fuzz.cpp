// Any bytes as the files the paste engine unpacks onto a card: a folder's
// attribute backup file (mcPaste) and a PSU file (psuPaste), each pasted
// from the USB stick onto a freshly formatted card.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/browser_state.h"
#include "browser/listing.h"
#include "browser/paste.h"
#include "browser/save_transfer.h"
#include "fuzz_console.h"

namespace {

void pasteOne(const char* name, int mode) {
  static std::vector<FileEntry> entries(kFolderListMax);
  const int n = readDirectory("mass:/", entries.data(), kFolderListMax);
  gBrowser.clipboardCount = 0;
  for (int i = 0; i < n; ++i)
    if (std::strcmp(entries[(size_t)i].name, name) == 0) gBrowser.clipboard[gBrowser.clipboardCount++] = entries[(size_t)i];
  if (gBrowser.clipboardCount == 0) return;
  std::snprintf(gBrowser.clipboardFolder, sizeof gBrowser.clipboardFolder, "mass:/");
  gBrowser.cutFlag = false;
  char message[256];
  pasteClipboard(message, sizeof message, "mc0:/", mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = [] {
    std::vector<uint8_t> icon(964, 'i'), save(3000, 'd');
    putConsoleFile("mass/SAVE/icon.sys", icon.data(), icon.size());
    putConsoleFile("mass/SAVE/DATA", save.data(), save.size());
    return true;
  }();
  (void)made;
  putConsoleFile(std::string("mass/SAVE/") + kAttributeFileName, data, size);
  putConsoleFile("mass/GAME.PSU", data, size);
  formatFuzzCard0();
  pasteOne("SAVE", kPasteMcOntoCard);
  pasteOne("GAME.PSU", kPastePsuOntoCard);
  return 0;
}
