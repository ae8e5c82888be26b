/*
 * Loads the kanji font file from the launch folder into a buffer that gFont owns, then passes it
 * to the text drawer. The file is used only when its length is exactly kKanjiFontSize, and a
 * "cdrom" launch folder gets the ";1" suffix.
 */
#include "browser/kanji_font.h"

#include <cstdio>
#include <memory>

#include "browser/device_path.h"
#include "launcher/state.h"
#include "storage/dev_handle.h"
#include "storage/storage.h"
#include "ui/text.h"

namespace {
std::unique_ptr<uint8_t[]> gFont;
}

int loadKanjiFont() {
  if (kanjiFontLoaded()) return 1;
  char path[kMaxPath + 8], device[kMaxPath + 1];
  const int n = std::snprintf(path, sizeof path, "%sELISA100.FNT%s", gLauncher.launchDir,
                              startsWith(gLauncher.launchDir, "cdrom") ? ";1" : "");
  if (n < 0 || n > kMaxPath || browserDevicePath(path, device) < 0) return -1;
  DevHandle h(devOpen(device, kOpenRead));
  if (!h.valid()) return -1;
  const int64_t size = devSeek(h.get(), 0, 2);
  // The seek back to 0 must succeed, or the read would start at the end of the file.
  if (size != (int64_t)kKanjiFontSize || devSeek(h.get(), 0, 0) != 0) return 0;
  auto font = std::make_unique<uint8_t[]>(kKanjiFontSize);
  const int got = devRead(h.get(), font.get(), (int)kKanjiFontSize);
  h.close();
  if (got != (int)kKanjiFontSize) return 0;
  // gFont is set only after a full read, so a short read leaves no font installed.
  gFont = std::move(font);
  setKanjiFont(gFont.get(), kKanjiFontSize);
  return 1;
}
