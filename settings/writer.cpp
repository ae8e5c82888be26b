// Saving the settings file: where it goes, and writing it so that a failed
// write does not cost the user the file they had.
#include <cstdio>
#include <cstring>

#include "launcher/state.h"
#include "settings/card_port.h"
#include "settings/settings_file.h"
#include "storage/replace_file.h"
#include "storage/storage.h"
#include "ui/messages.h"

namespace {


enum WriteResult { kWritten = 0, kOpenFailed = -1, kWriteShort = -2 };

bool fits(int n) { return n >= 0 && n <= kMaxPath; }

bool deviceFileExists(const char* devicePath) {
  const int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return false;
  devClose(fd);
  return true;
}

bool existsReadable(const char* userPath) {
  char devicePath[kMaxPath + 1];
  return resolveDevicePath(userPath, devicePath) >= 0 && deviceFileExists(devicePath);
}

// The new text is first written whole beside the old file and takes its
// place only once complete. No second file can be made here: a missing file
// is written directly; an existing one is left alone rather than risked, and
// the save fails here rather than going to another folder that loads would
// not read first.
WriteResult writeSettingsFile(const char* userPath, const std::string& text) {
  char devicePath[kMaxPath + 1];
  if (resolveDevicePath(userPath, devicePath) < 0) return kOpenFailed;
  FileReplacement file;
  const int opened = beginReplacement(file, devicePath);
  if (opened == kReplaceNoCopy) return kWriteShort;
  if (opened < 0) return kOpenFailed;
  if (writeReplacement(file, text.data(), static_cast<int>(text.size())) < 0) {
    abandonReplacement(file);
    return kWriteShort;
  }
  return finishReplacement(file) < 0 ? kWriteShort : kWritten;
}

// Launch folder + name when the file is there already or CNF_Path is set,
// else the SYS-CONF folder of the memory card when it exists.
bool firstChoice(char (&path)[kMaxPath + 1], const char* name) {
  const char* folder = gLauncher.launchDir;
  if (!fits(std::snprintf(path, sizeof path, "%s%s", folder, name))) return false;
  if (existsReadable(path) || gSettings.CNF_Path[0] != 0) return true;
  const int port = settingsCardPort(folder);
  if (cardConfigFolderExists(port))
    return fits(std::snprintf(path, sizeof path, "mc%d:/SYS-CONF/%s", port, name));
  return true;
}

bool secondChoice(char (&path)[kMaxPath + 1], const char* name) {
  const int port = firstFormattedCardPort();
  if (cardConfigFolderExists(port))
    return fits(std::snprintf(path, sizeof path, "mc%d:/SYS-CONF/%s", port, name));
  return fits(std::snprintf(path, sizeof path, "%s%s", gLauncher.launchDir, name));
}

}  // namespace

int saveConfig(char* message, const char* name) {
  const std::string text = composeConfigText(gSettings, gPathPad);
  char path[kMaxPath + 1];
  WriteResult result = kOpenFailed;
  if (firstChoice(path, name)) result = writeSettingsFile(path, text);
  if (result == kOpenFailed && secondChoice(path, name)) result = writeSettingsFile(path, text);

  switch (result) {
    case kWritten:
      // The message line shows what fits of a long path.
      if (std::snprintf(message, kSettingsMessageSize, "%s (%s)", messageText(kMsgSavedConfig),
                        path) < 0)
        message[0] = 0;
      return 0;
    case kWriteShort:
      std::snprintf(message, kSettingsMessageSize, "%s (%s)", messageText(kMsgFailedWriting), name);
      return -1;
    case kOpenFailed:
      break;
  }
  std::snprintf(message, kSettingsMessageSize, "%s %s", messageText(kMsgFailedToSave), name);
  return -1;
}
