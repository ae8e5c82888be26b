// A console folder with cards, a USB stick, a disc folder and a formatted disk
// of three partitions, started with the storage drivers resident.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_folder.h"
#include "platform/hdd.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "storage/storage.h"

namespace {

// The drivers loaded at start: card, hard disk and partition, USB, disc and host file services,
// and the file-manager RPC.
inline const char* const kModules =
    "sio2man,mcman,mcserv,IOX/File_Manager,IOX/File_Manager_Rpc,dev9_driver,atad_driver,"
    "hdd_driver,pfs_driver,usb_host_driver,usb_mass_driver,cdfs_driver,host_file_driver";

// Each test gets its own console folder and a freshly formatted disk.
struct Layer : ::testing::Test {
  std::string dir;
  void SetUp() override {
    dir = makeTempFolder("layer");
    ASSERT_FALSE(dir.empty());
    for (const char* f : {"mass", "hdd0", "cdrom0", "host"}) std::filesystem::create_directories(dir + "/" + f);
    // Formats the card image in the mc0 folder. The DATA folder gives the read/write test a place
    // to write on the card.
    ASSERT_EQ(storage::cardFormat(dir + "/mc0", 1767225600), 0);
    std::filesystem::create_directories(dir + "/mc0/DATA");
    HostOptions o;
    o.headless = true;
    o.consoleDir = dir;
    o.residentModules = kModules;
    hostResetConsole(o);
    initHandleTable();
    releaseAllMountSlots();
    forgetHddPartitions();
    ASSERT_EQ(hddFormat(), 0);
    // Three 128 MB partitions, which the tests name +A, +B and +C.
    for (const char* p : {"A", "B", "C"}) ASSERT_GT(hddMakeFilesystem(128, p, kHddGroupCommon), 0);
  }
  // Closes every handle and frees the mounts before pointing the console at a folder that does not
  // exist. Only then is the test folder deleted, so nothing still refers to it.
  void TearDown() override {
    for (int h = 0; h < kHandleCount; ++h) devClose(h);
    releaseAllMountSlots();
    forgetHddPartitions();
    HostOptions o;
    o.headless = true;
    o.consoleDir = "/nonexistent";
    hostResetConsole(o);
    std::filesystem::remove_all(dir);
  }
  // `rel` starts with a device folder, so "mass/f.txt" is what the console sees as mass:f.txt.
  void put(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + rel).parent_path());
    std::ofstream(dir + "/" + rel, std::ios::binary) << text;
  }
  // The translated path is returned as text, and the result code is passed back only when the
  // caller asks for it.
  std::string resolved(const char* user, int* result = nullptr) {
    char device[kMaxPath + 1];
    int r = resolveDevicePath(user, device);
    if (result) *result = r;
    return device;
  }
};

}  // namespace
