// A fresh virtual console for the browser tests: card 1 formatted, a USB
// stick, a host folder and a formatted hard disk with one partition; helpers
// that make files through the console's services or straight in the PC
// folder, and a display and pads driven by a script.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/host_paths.h"
#include "browser/listing.h"
#include "common/console_test.h"
#include "common/program_console.h"
#include "common/temp_folder.h"
#include "launcher/modules.h"
#include "launcher/state.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/input/input_host.h"
#include "platform/usbkbd.h"
#include "platform/host/input/script.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"

class BrowserConsoleTest : public ConsoleTest {
 protected:
  void SetUp() override {
    dir_ = makeTempFolder("browser");
    ASSERT_FALSE(dir_.empty());
    for (const char* sub : {"mass", "host", "hdd0", "cdrom0"}) std::filesystem::create_directories(dir_ + "/" + sub);
    ASSERT_GE(storage::cardFormat(dir_ + "/mc0", 1700000000), 0);
    startConsole();
    resetProgramState();
    std::memset(gPathPad, 0, sizeof gPathPad);
    forgetRememberedFolder();
    ASSERT_GE(hddFormat(), 0);
    ASSERT_GE(hddMakeFilesystem(128, "DATA", kHddGroupCommon), 0);
    int type, freeCount, formatted, result;
    mcGetInfo(0, 0, &type, &freeCount, &formatted);
    mcSync(&result);
    entries_.resize(kListSize);
  }

  // (Re)starts the virtual console on the test's folder, reading its
  // console.cfg.
  void startConsole() { startProgramConsole(dir_); }

  void restartWithConfig(const std::string& cfg) {
    std::ofstream(dir_ + "/console.cfg", std::ios::binary) << cfg;
    startConsole();
  }

  // Drives the pad with `script`; a long wait at its end keeps the run going
  // after the screen under test returns. A screen still waiting when even
  // that has run out ends the process as the console would, which must not
  // read as a test that passed (tests/common/exit_guard.cpp).
  void answerScreens(const std::string& script) {
    std::string err;
    ASSERT_EQ(driveScreens(script + "\nwait 100000\n", err), 0) << err;
    frameHostCaptureTrace(&trace_);
  }

  bool traced(const std::string& s) const {
    for (const auto& l : trace_)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }

  std::string partitionDir(const std::string& name) const { return "hdd0/" + name; }

  std::vector<std::string> names(int count) const {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(entries_[(size_t)i].name);
    return out;
  }
  std::vector<std::string> list(const char* path, const char* filter = "*", int mode = 0) {
    return names(setFileList(path, filter, entries_.data(), mode));
  }

  std::vector<FileEntry> entries_;
  std::vector<std::string> trace_;
};
