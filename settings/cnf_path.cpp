// CNF_Path: a settings folder chosen by the user that replaces the launch
// folder for later loads and saves.
#include <cstring>

#include "launcher/state.h"
#include "settings/settings.h"
#include "storage/storage.h"

void applyCnfPath() {
  if (gSettings.CNF_Path[0] == 0) return;
  char devicePath[kMaxPath + 1];
  if (resolveDevicePath(gSettings.CNF_Path, devicePath) < 0) return;
  static_assert(sizeof gLauncher.launchDir >= sizeof gSettings.CNF_Path);
  std::memcpy(gLauncher.launchDir, gSettings.CNF_Path, sizeof gSettings.CNF_Path);
}
