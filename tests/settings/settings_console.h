// A fresh virtual console for the settings tests: a temporary console folder
// with the card, USB and hard-disk drivers resident, and helpers that put
// files on its devices and read them back.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "launcher/state.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/host/console.h"
#include "platform/host/frame_host.h"
#include "platform/host/script.h"
#include "ui/input.h"
#include "platform/host/storage_vfs.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/messages.h"

class SettingsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempFolder("settings");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::create_directories(dir_ + "/mass");
    std::filesystem::create_directories(dir_ + "/hdd0");
    restartConsole();
    resetMessageTable();
    gLayout = ScreenLayout{};
    gLayout.defaultX = 632;
    gLayout.defaultY = 50;
    gLauncher = LauncherState{};
    fillDefaultSettings(gSettings);
    std::memset(gPathPad, 0, sizeof gPathPad);
  }

  // A fresh start of the console on the same folder (after console.cfg
  // changes).
  void restartConsole() {
    HostOptions o;
    o.consoleDir = dir_;
    o.headless = true;
    o.region = "ntsc";
    o.residentModules = "sio2man,padman,mcman,mcserv,usb_mass_driver,IOX/File_Manager_Rpc,hdd_driver,pfs_driver";
    hostResetConsole(o);
    mcInit();
    initHandleTable();
    releaseAllMountSlots();
    forgetHddPartitions();
  }

  void TearDown() override {
    for (int h = 0; h < kHandleCount; ++h) devClose(h);
    releaseAllMountSlots();
    forgetHddPartitions();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A formatted card in port 0 or 1.
  void insertCard(int port) {
    ASSERT_GE(storage::cardFormat(dir_ + (port == 0 ? "/mc0" : "/mc1"), 1700000000), 0);
    int type, freeCount, formatted, result;
    mcGetInfo(port, 0, &type, &freeCount, &formatted);
    mcSync(&result);
  }
  // A card folder that holds no valid format.
  void insertUnformattedCard(int port) {
    std::filesystem::create_directories(dir_ + (port == 0 ? "/mc0" : "/mc1"));
  }

  // Makes a folder and the folders above it through the file service.
  void makeFolder(const std::string& userPath) {
    const size_t colon = userPath.find(':');
    size_t slash = userPath.find('/', colon + 2);
    for (;; slash = userPath.find('/', slash + 1)) {
      char device[kMaxPath + 1];
      resolveDevicePath(userPath.substr(0, slash).c_str(), device);
      if (std::strncmp(device, "pfs", 3) == 0)
        xioMkdir(device);
      else
        fioMkdir(device);
      if (slash == std::string::npos) break;
    }
  }

  // Writes a file through the console's services, making its folders.
  void putFile(const std::string& userPath, const std::string& text) {
    const size_t slash = userPath.rfind('/');
    if (slash != std::string::npos && slash > userPath.find(':') + 1)
      makeFolder(userPath.substr(0, slash));
    char device[kMaxPath + 1];
    ASSERT_GE(resolveDevicePath(userPath.c_str(), device), 0) << userPath;
    const int fd = devOpen(device, kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_GE(fd, 0) << userPath;
    ASSERT_EQ(devWrite(fd, text.data(), static_cast<int>(text.size())),
              static_cast<int>(text.size()));
    devClose(fd);
  }

  // A file's text as the console reads it, or nothing when it cannot be read.
  std::optional<std::string> getFile(const std::string& userPath) {
    char device[kMaxPath + 1];
    if (resolveDevicePath(userPath.c_str(), device) < 0) return std::nullopt;
    const int fd = devOpen(device, kOpenRead);
    if (fd < 0) return std::nullopt;
    const int64_t size = devSeek(fd, 0, 2);
    devSeek(fd, 0, 0);
    std::string text(static_cast<size_t>(size), '\0');
    const int got = devRead(fd, text.data(), static_cast<int>(size));
    devClose(fd);
    if (got != size) return std::nullopt;
    return text;
  }

  void removeFile(const std::string& userPath) {
    char device[kMaxPath + 1];
    resolveDevicePath(userPath.c_str(), device);
    devRemove(device);
  }

  // The next screen that reads the pad sees `script` on port 0 (the
  // browser, a dialog), with a picture to draw on.
  void answerScreens(const char* script) {
    initDisplay(kGsModeNtsc);
    gInput = InputState{};
    initPads();
    std::vector<ScriptStep> steps;
    std::string err;
    ASSERT_EQ(parseScript(script, "t", steps, err), 0) << err;
    frameHostSetScript(steps);
  }

  void setLaunchDir(const char* folder) {
    std::snprintf(gLauncher.launchDir, sizeof gLauncher.launchDir, "%s", folder);
  }

  std::string dir_;
  char message_[kSettingsMessageSize] = "";
};
