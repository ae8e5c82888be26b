// The numbered settings files that serve as menu pages, and reloading the
// settings with everything that depends on them.
#include <algorithm>
#include <climits>

#include "launcher/modules.h"
#include "launcher/settings_pages.h"
#include "launcher/state.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

// "KESTRELUX99.CNF" is the longest name the settings-file name holds, so
// indexes stay below 100; a page count below 1 still has page 0.
constexpr int kMaxPages = 100;

int pageCount() { return std::clamp(gLauncher.pageCount, 1, kMaxPages); }

}  // namespace

void reloadConfig() {
  if (settingsFileName(gLauncher.settingsIndex, gLauncher.settingsName) < 0) {
    gLauncher.settingsIndex = 0;
    settingsFileName(0, gLauncher.settingsName);
  }
  const int loaded = loadConfig(gLauncher.message, gLauncher.settingsName);
  const std::string tail = loadMessageTail(gLauncher.message, loaded);
  applyCnfPath();
  applyScreenMode(false);
  loadJpegTexture(0, gSettings.SKIN_FILE, 0);
  applyLanguageFile();
  selectFont(gSettings.FONT_FILE);
  rewordLoadMessage(gLauncher.message, loaded, tail);
  gLauncher.autoLaunch = countdownFrames(gSettings.LK_auto_Timer, gLauncher.frameRate);
  if (gSettings.Init_CDVD_Check) loadDiscDrivers();
}

void previousConfig() {
  const int pages = pageCount();
  int index = gLauncher.settingsIndex;
  index = index <= 0 || index > pages ? pages - 1 : index - 1;
  gLauncher.settingsIndex = index;
  reloadConfig();
}

void nextConfig() {
  const int index = gLauncher.settingsIndex + 1;
  gLauncher.settingsIndex = index >= 0 && index < pageCount() ? index : 0;
  reloadConfig();
}
