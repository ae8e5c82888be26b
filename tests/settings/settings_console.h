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

#include "common/console_test.h"
#include "common/temp_folder.h"
#include "launcher/state.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/input/script.h"
#include "ui/input.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/messages.h"

class SettingsConsoleTest : public ConsoleTest {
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

  char message_[kSettingsMessageSize] = "";
};
