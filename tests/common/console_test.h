// The base of every test that runs on a fresh virtual console folder: files
// made and read through the console's own services by their user paths
// ("mc0:/A/B", "mass:/A", "host:/A", "hdd0:/DATA/A"), files straight in the
// PC folder, and a clean stop that closes every handle and slot.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/mcserv.h"
#include "storage/storage.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int h = 0; h < kHandleCount; ++h) devClose(h);
    releaseAllMountSlots();
    forgetHddPartitions();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The device path of a user path; the network host's device form has no
  // slash after its colon.
  static std::string devicePathOf(const std::string& userPath) {
    char device[kMaxPath + 1];
    if (resolveDevicePath(userPath.c_str(), device) < 0) return "";
    std::string d = device;
    if (d.rfind("host:/", 0) == 0) d = "host:" + d.substr(6);
    return d;
  }

  // Makes `folder` and every folder above it.
  void makeFolders(const std::string& folder) {
    const size_t colon = folder.find(':');
    for (size_t slash = folder.find('/', colon + 2);; slash = folder.find('/', slash + 1)) {
      const std::string part = folder.substr(0, slash);
      if (part.size() > colon + 2) {
        if (part.rfind("mc", 0) == 0) {
          mcMkDir(part[2] - '0', 0, part.c_str() + 4);
          int r;
          mcSync(&r);
        } else {
          const std::string d = devicePathOf(part);
          if (d.rfind("pfs", 0) == 0) xioMkdir(d.c_str());
          else fioMkdir(d.c_str());
        }
      }
      if (slash == std::string::npos) break;
    }
  }

  // A file through the device's own service; the folders on the way are made.
  void put(const std::string& path, const std::string& data) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > path.find(':') + 1) makeFolders(path.substr(0, slash));
    const std::string d = devicePathOf(path);
    ASSERT_FALSE(d.empty()) << path;
    const int fd = devOpen(d.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(devWrite(fd, data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    devClose(fd);
  }

  // A file's bytes as the console reads them, or nothing when it cannot be read.
  std::optional<std::string> get(const std::string& path) {
    const std::string d = devicePathOf(path);
    if (d.empty()) return std::nullopt;
    const int fd = devOpen(d.c_str(), kOpenRead);
    if (fd < 0) return std::nullopt;
    const int64_t size = devSeek(fd, 0, 2);
    devSeek(fd, 0, 0);
    std::string text(static_cast<size_t>(size < 0 ? 0 : size), '\0');
    const int got = devRead(fd, text.data(), static_cast<int>(text.size()));
    devClose(fd);
    if (size < 0 || got != size) return std::nullopt;
    return text;
  }

  void removeFile(const std::string& path) {
    const std::string d = devicePathOf(path);
    if (!d.empty()) devRemove(d.c_str());
  }

  // A file straight in the PC folder of the console.
  void putPc(const std::string& relative, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + relative).parent_path());
    std::ofstream(dir_ + "/" + relative, std::ios::binary) << data;
  }
  bool pcExists(const std::string& relative) const { return std::filesystem::exists(dir_ + "/" + relative); }

  std::string dir_;
};
