/*
 * Gives each test a fresh temporary folder, lets it write, read and link files there, and boots
 * the host console on it with a console.cfg and a chosen set of resident modules. boot() must come
 * before formatDisk(). TearDown resets the console onto "/nonexistent" before deleting the folder,
 * so no console state points into a removed tree.
 */
#include "console_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_folder.h"
#include "platform/hdd.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"

// Comma-separated module names, used as boot()'s default resident set.
const char* const kStorageModules =
    "sio2man,mcman,mcserv,IOX/File_Manager,IOX/File_Manager_Rpc,dev9_driver,atad_driver,"
    "hdd_driver,pfs_driver,usb_host_driver,usb_mass_driver,eth_driver,host_file_driver,"
    "cdfs_driver,usb_kbd_driver,hdl_info";

void ConsoleFolder::SetUp() {
  dir = makeTempFolder("storage");
  ASSERT_FALSE(dir.empty());
}

void ConsoleFolder::TearDown() {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  hostResetConsole(o);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing during teardown.
  std::filesystem::remove_all(dir, ec);
}

void ConsoleFolder::boot(const std::string& cfg, const char* modules) {
  // console.cfg is written before the reset so the reset finds it.
  put("console.cfg", cfg);
  HostOptions o;
  o.headless = true;
  o.consoleDir = dir;
  o.residentModules = modules;
  hostResetConsole(o);
}

void ConsoleFolder::put(const std::string& rel, const std::string& content) const {
  // Creating parent folders first lets rel name a file in nested folders that do not exist yet.
  std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
  std::ofstream out(path(rel), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ConsoleFolder::get(const std::string& rel) const {
  std::ifstream in(path(rel), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ConsoleFolder::exists(const std::string& rel) const {
  struct stat st;
  // lstat rather than stat, so a symlink whose target is missing still counts as existing.
  return lstat(path(rel).c_str(), &st) == 0;
}

void ConsoleFolder::makeFolder(const std::string& rel) const {
  std::filesystem::create_directories(path(rel));
}

void ConsoleFolder::link(const std::string& target, const std::string& rel) const {
  ASSERT_EQ(symlink(target.c_str(), path(rel).c_str()), 0);
}

void ConsoleFolder::formatCard(int port) const {
  // Port 0 formats mc0 and any other port formats mc1.
  ASSERT_EQ(storage::cardFormat(path(port == 0 ? "mc0" : "mc1"), 1767225600), 0);
}

void ConsoleFolder::formatDisk() const { ASSERT_EQ(hddFormat(), 0); }
