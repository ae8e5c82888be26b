// A fresh virtual console for the browser tests: card 1 formatted, a USB
// stick, a host folder and a formatted hard disk with one partition; helpers
// that make files through the console's services or straight in the PC
// folder, and a display and pads driven by a script.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/host_paths.h"
#include "browser/listing.h"
#include "common/program_console.h"
#include "common/temp_folder.h"
#include "launcher/modules.h"
#include "launcher/state.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/console.h"
#include "platform/host/frame_host.h"
#include "platform/host/input_host.h"
#include "platform/usbkbd.h"
#include "platform/host/script.h"
#include "platform/host/storage_vfs.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"

class BrowserConsoleTest : public ::testing::Test {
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

  void TearDown() override {
    for (int h = 0; h < kHandleCount; ++h) devClose(h);
    releaseAllMountSlots();
    forgetHddPartitions();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Drives the pad with `script`; a long wait at its end keeps the run going
  // after the screen under test returns.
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

  // A file in the console through the device's own service: "mc0:/A/B",
  // "mass:/A", "host:/A", "hdd0:/DATA/A". Folders on the way are made.
  void put(const std::string& path, const std::string& data) {
    makeFolders(path.substr(0, path.rfind('/')));
    int fd;
    char device[kMaxPath + 1];
    ASSERT_GE(resolveDevicePath(path.c_str(), device), 0);
    std::string d = device;
    if (d.rfind("host:/", 0) == 0) d = "host:" + d.substr(6);
    fd = devOpen(d.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(devWrite(fd, data.data(), (int)data.size()), (int)data.size());
    devClose(fd);
  }

  void makeFolders(const std::string& folder) {
    const size_t colon = folder.find(':');
    for (size_t slash = folder.find('/', colon + 2);; slash = folder.find('/', slash + 1)) {
      std::string part = folder.substr(0, slash);
      if (part.size() > colon + 2) {
        if (part.rfind("mc", 0) == 0) {
          mcMkDir(part[2] - '0', 0, part.c_str() + 4);
          int r;
          mcSync(&r);
        } else {
          char device[kMaxPath + 1];
          resolveDevicePath(part.c_str(), device);
          std::string d = device;
          if (d.rfind("host:/", 0) == 0) d = "host:" + d.substr(6);
          if (d.rfind("pfs", 0) == 0) xioMkdir(d.c_str());
          else fioMkdir(d.c_str());
        }
      }
      if (slash == std::string::npos) break;
    }
  }

  // A file straight in the PC folder of the console.
  void putPc(const std::string& relative, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + relative).parent_path());
    std::ofstream(dir_ + "/" + relative, std::ios::binary) << data;
  }
  bool pcExists(const std::string& relative) const { return std::filesystem::exists(dir_ + "/" + relative); }
  std::string partitionDir(const std::string& name) const { return "hdd0/" + name; }

  std::vector<std::string> names(int count) const {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(entries_[(size_t)i].name);
    return out;
  }
  std::vector<std::string> list(const char* path, const char* filter = "*", int mode = 0) {
    return names(setFileList(path, filter, entries_.data(), mode));
  }

  std::string dir_;
  std::vector<FileEntry> entries_;
  std::vector<std::string> trace_;
};
