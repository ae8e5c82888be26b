// Saving the settings file: where it goes, and writing it so that a failed
// write does not cost the user the file they had.
#include <cstdio>
#include <cstring>

#include "launcher/state.h"
#include "platform/filexio.h"
#include "settings/card_port.h"
#include "settings/settings_file.h"
#include "storage/storage.h"
#include "ui/messages.h"

namespace {

constexpr int kMsgFailedToSave = 40;
constexpr int kMsgSavedConfig = 42;
constexpr int kMsgFailedWriting = 44;
constexpr int kCreateForWriting = kOpenWrite | kOpenCreate | kOpenTruncate;
constexpr char kTempSuffix[] = ".TMP";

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

// Creates or truncates `devicePath` and writes all of `text` with one write.
WriteResult writeFile(const char* devicePath, const std::string& text) {
  const int fd = devOpen(devicePath, kCreateForWriting);
  if (fd < 0) return kOpenFailed;
  const int written = devWrite(fd, text.data(), static_cast<int>(text.size()));
  devClose(fd);
  return written == static_cast<int>(text.size()) ? kWritten : kWriteShort;
}

// The new text is first written whole beside the old file. Partitions can
// rename, so the copy then takes the old file's place. Other devices cannot:
// the old file is overwritten only once the copy is known to be complete, and
// the copy stays behind as the only complete text if that overwrite falls
// short.
WriteResult writeSettingsFile(const char* userPath, const std::string& text) {
  char devicePath[kMaxPath + 1];
  if (resolveDevicePath(userPath, devicePath) < 0) return kOpenFailed;
  char tempPath[kMaxPath + 1];
  if (!fits(std::snprintf(tempPath, sizeof tempPath, "%s%s", devicePath, kTempSuffix)))
    return writeFile(devicePath, text);

  const bool hadFile = deviceFileExists(devicePath);
  const WriteResult temp = writeFile(tempPath, text);
  // No second file can be made here: a missing file is written directly; an
  // existing one is left alone rather than risked, and the save fails here
  // rather than going to another folder that loads would not read first.
  if (temp == kOpenFailed) return hadFile ? kWriteShort : writeFile(devicePath, text);
  if (temp == kWriteShort) {
    devRemove(tempPath);
    return kWriteShort;
  }
  if (std::strncmp(devicePath, "pfs", 3) == 0) {
    devRemove(devicePath);
    if (xioRename(tempPath, devicePath) >= 0) return kWritten;
  }
  const WriteResult final = writeFile(devicePath, text);
  if (final == kWritten) devRemove(tempPath);
  return final == kOpenFailed ? kWriteShort : final;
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
