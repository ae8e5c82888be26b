// Loading the settings file: the launch folder, the short-stem name there,
// then the SYS-CONF folder of a memory card.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "launcher/state.h"
#include "platform/debug.h"
#include "settings/card_port.h"
#include "settings/settings_file.h"
#include "storage/replace_file.h"
#include "storage/storage.h"
#include "ui/messages.h"

namespace {

constexpr char kStem[] = "KESTRELUX";
constexpr char kShortStem[] = "KSTRLUX";  // for devices that keep 8-letter names

// Formats into a path buffer; false when the path would not fit.
bool formatPath(char (&out)[kMaxPath + 1], const char* folder, const char* stem, const char* rest,
                const char* suffix) {
  const int n = std::snprintf(out, sizeof out, "%s%s%s%s", folder, stem, rest, suffix);
  return n >= 0 && n <= kMaxPath;
}

int openTranslated(const char* userPath) {
  char devicePath[kMaxPath + 1];
  if (resolveDevicePath(userPath, devicePath) < 0) return -1;
  // A save that a kill or power cut interrupted is finished or undone first.
  recoverReplacement(devicePath);
  return devOpen(devicePath, kOpenRead);
}

constexpr int64_t kMaxSettingsFileBytes = 16 << 20;

// Reads an open file whole, NUL-terminated; null when it cannot.
std::unique_ptr<char[]> readWholeText(int fd) {
  const int64_t size = devSeek(fd, 0, 2);
  dbgPrintf("CNF_size=%d\n", static_cast<int>(size < INT_MIN ? INT_MIN : size > INT_MAX ? INT_MAX : size));
  // Checked before any memory is taken; settings with long comments still fit.
  if (size < 0 || size > kMaxSettingsFileBytes) return nullptr;
  if (devSeek(fd, 0, 0) < 0) return nullptr;
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (!text) return nullptr;
  const int got = size > 0 ? devRead(fd, text.get(), static_cast<int>(size)) : 0;
  if (got < 0) return nullptr;
  text[static_cast<size_t>(got)] = 0;
  return text;
}

}  // namespace

int loadConfig(char* message, const char* name) {
  fillDefaultSettings(gSettings);
  std::memset(gPathPad, 0, sizeof gPathPad);

  const char* folder = gLauncher.launchDir;
  const char* suffix = std::strncmp(folder, "cdrom", 5) == 0 ? ";1" : "";
  char loadedPath[kMaxPath + 1];
  int fd = -1;
  if (formatPath(loadedPath, folder, "", name, suffix)) fd = openTranslated(loadedPath);

  if (fd < 0 && std::strncmp(name, kStem, sizeof kStem - 1) == 0) {
    char shortPath[kMaxPath + 1];
    if (formatPath(shortPath, folder, kShortStem, name + sizeof kStem - 1, suffix))
      fd = openTranslated(shortPath);
  }

  if (fd < 0) {
    const int port = settingsCardPort(folder);
    if (port == 0 || port == 1) {
      char cardFolder[32];
      std::snprintf(cardFolder, sizeof cardFolder, "mc%d:/SYS-CONF/", port);
      char cardPath[kMaxPath + 1];
      if (formatPath(cardPath, cardFolder, "", name, "")) {
        recoverReplacement(cardPath);
        fd = devOpen(cardPath, kOpenRead);
      }
      if (fd >= 0) {
        std::snprintf(gLauncher.launchDir, sizeof gLauncher.launchDir, "%s", cardFolder);
        std::memcpy(loadedPath, cardPath, sizeof loadedPath);
      }
    }
  }

  int result = -1;
  if (fd >= 0) {
    std::unique_ptr<char[]> text = readWholeText(fd);
    devClose(fd);
    if (text && parseConfigText(gSettings, gPathPad, text.get()) == 0) result = 0;
  }

  if (result < 0) {
    // A failed load leaves nothing of the file behind.
    fillDefaultSettings(gSettings);
    std::memset(gPathPad, 0, sizeof gPathPad);
    std::snprintf(message, kSettingsMessageSize, "%s %s", messageText(kMsgFailedToLoad), name);
    return -1;
  }
  std::snprintf(message, kSettingsMessageSize, "%s (%s)", messageText(kMsgLoadedConfig),
                loadedPath);
  return 0;
}

std::string loadMessageTail(const char* message, int loadResult) {
  const char* text = messageText(loadResult == 0 ? kMsgLoadedConfig : kMsgFailedToLoad);
  const size_t n = std::strlen(text);
  if (std::strncmp(message, text, n) != 0) return std::string();
  return std::string(message + n);
}

void rewordLoadMessage(char* message, int loadResult, std::string_view tail) {
  std::snprintf(message, kSettingsMessageSize, "%s%.*s",
                messageText(loadResult == 0 ? kMsgLoadedConfig : kMsgFailedToLoad),
                static_cast<int>(tail.size()), tail.data());
}
