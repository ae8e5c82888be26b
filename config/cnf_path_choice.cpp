// MISC/Set CNF_Path: the settings folder chosen in the file browser, with
// the outcome on the launcher message line.
#include <cstdio>
#include <cstring>

#include "browser/browser.h"
#include "config/config_menu.h"
#include "launcher/state.h"
#include "settings/settings.h"
#include "ui/messages.h"

namespace {

constexpr int kBrowseSettingsFile = 6;

}  // namespace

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
