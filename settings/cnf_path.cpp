// CNF_Path: a settings folder chosen by the user that replaces the launch
// folder for later loads and saves.
#include <cstdio>
#include <cstring>

#include "browser/browser.h"
#include "launcher/state.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/messages.h"

namespace {

constexpr int kBrowseSettingsFile = 6;
constexpr int kMsgValid = 10;
constexpr int kMsgBogus = 11;
constexpr int kMsgCnfPath = 12;

}  // namespace

void applyCnfPath() {
  if (gSettings.CNF_Path[0] == 0) return;
  char devicePath[kMaxPath + 1];
  if (resolveDevicePath(gSettings.CNF_Path, devicePath) < 0) return;
  static_assert(sizeof gLauncher.launchDir >= sizeof gSettings.CNF_Path);
  std::memcpy(gLauncher.launchDir, gSettings.CNF_Path, sizeof gSettings.CNF_Path);
}

void setCnfPath() {
  browseFiles(gSettings.CNF_Path, kBrowseSettingsFile);
  gSettings.CNF_Path[sizeof gSettings.CNF_Path - 1] = 0;
  // Keep the chosen file's folder.
  if (char* slash = std::strrchr(gSettings.CNF_Path, '/'); slash != nullptr) slash[1] = 0;
  applyCnfPath();
  const bool valid = std::strcmp(gSettings.CNF_Path, gLauncher.launchDir) == 0;
  // The message line shows what fits of a long path.
  if (std::snprintf(gLauncher.message, sizeof gLauncher.message, "%s %s = \"%s\"",
                    messageText(valid ? kMsgValid : kMsgBogus), messageText(kMsgCnfPath),
                    gSettings.CNF_Path) < 0)
    gLauncher.message[0] = 0;
}
