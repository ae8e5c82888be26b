// A fresh virtual console for each test: its own temporary console folder,
// virtual time, the default settings and a display in the chosen mode.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/gs_host.h"
#include "platform/host/system/kernel_host.h"
#include "platform/host/system/timer_host.h"
#include "settings/settings.h"
#include "ui/display.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempFolder("console");
    ASSERT_FALSE(dir_.empty());
    resetConsole("ntsc");
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // region "ntsc" or "pal"; extra resident modules for device tests.
  void resetConsole(const std::string& region, const std::string& resident = "") {
    HostOptions o;
    o.consoleDir = dir_;
    o.headless = true;
    o.region = region;
    o.residentModules = resident;
    hostResetConsole(o);
    gsHostReset();
    kernelHostReset();
    timerHostReset();
    gLayout = ScreenLayout{};
    gDisplay = DisplayState{};
    setDefaultOffsets(region == "pal");
    fillDefaultSettings(gSettings);
  }

  void startDisplay(bool pal = false, bool interlace = true) {
    gSettings.Screen_Interlace = interlace ? 1 : 0;
    initDisplay(pal ? kGsModePal : kGsModeNtsc);
  }

  // Executes the queued frame and answers a displayed pixel as 0xBBGGRR.
  static uint32_t pixel(int x, int y) { return gsHostPixel(x, y) & 0xFFFFFF; }
  static void showFrame() { gsQueueExec(displayContext()); }

  static constexpr uint64_t kRed = gsRgba(255, 0, 0, 0);
  static constexpr uint64_t kGreen = gsRgba(0, 255, 0, 0);
  static constexpr uint64_t kBlue = gsRgba(0, 0, 255, 0);

  std::string dir_;
};
