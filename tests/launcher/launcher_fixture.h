// A fresh console with the display up and the launcher's state at its
// start-up values; trace lines of everything drawn are collected.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/modules.h"
#include "launcher/state.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "settings/network.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh("sio2man,mcman,mcserv,padman"); }

  void fresh(const std::string& resident, const std::string& consoleDir = "/nonexistent") {
    HostOptions o;
    o.headless = true;
    o.consoleDir = consoleDir;
    o.residentModules = resident;
    hostResetConsole(o);
    gModules = ModuleFlags{};
    moduleCensus();
    initHandleTable();
    resetMessageTable();
    gLayout = ScreenLayout{};
    setDefaultOffsets(false);
    fillDefaultSettings(gSettings);
    gNetConfig = NetConfig{};  // a test reading another console's network file leaves it set
    gLauncher = LauncherState{};
    gInput = InputState{};
    initDisplay(kGsModeNtsc);
    trace.clear();
    frameHostCaptureTrace(&trace);
  }

  bool traced(const std::string& fragment) const {
    for (const std::string& l : trace)
      if (l.find(fragment) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> trace;
};
