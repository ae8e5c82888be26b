/*
 * Builds each test's console in a fresh temporary folder. SetUp makes the folder and its hdd0
 * directory, then boot writes console.cfg, restarts the headless console with the resident
 * modules, resets the globals the manager reads and starts collecting drawn text into trace. The
 * helpers read and write files under that folder, queue pad input and look up scanned partitions
 * in gHdd. TearDown points the console and the trace capture away from the folder before deleting
 * it.
 */
#include "hdd_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_folder.h"
#include "hddmanager/hdl_info.h"
#include "launcher/modules.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/iop.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/input/script.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"

namespace {
constexpr const char* kModules =
    "sio2man,mcman,mcserv,padman,IOX/File_Manager,IOX/File_Manager_Rpc,dev9_driver,atad_driver,"
    "hdd_driver,pfs_driver,hdl_info";
}

void HddTest::SetUp() {
  dir = makeTempFolder("hddmanager");
  ASSERT_FALSE(dir.empty());
  std::filesystem::create_directories(path("hdd0"));
  // A 40960 MB virtual disk; tests that need another size call boot again with their own
  // console.cfg.
  boot("hdd_size_mb = 40960\n");
}

void HddTest::TearDown() {
  // The console moves to a folder that does not exist, and capture stops, before the folder is
  // deleted. That way nothing keeps using the temporary files or the trace member; the error_code
  // keeps a failed delete from throwing.
  releaseAllMountSlots();
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  hostResetConsole(o);
  frameHostCaptureTrace(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void HddTest::boot(const std::string& cfg, bool pal) {
  // console.cfg is written before hostResetConsole, which is given this folder as its console
  // directory.
  put("console.cfg", cfg);
  releaseAllMountSlots();
  HostOptions o;
  o.headless = true;
  o.consoleDir = dir;
  o.residentModules = kModules;
  o.region = pal ? "pal" : "ntsc";
  hostResetConsole(o);
  iopRpcInit();
  gModules = ModuleFlags{};
  moduleCensus();
  initHandleTable();
  forgetHddPartitions();
  unbindHdlInfo();
  resetMessageTable();
  gLayout = ScreenLayout{};
  gDisplay = DisplayState{};
  setDefaultOffsets(pal);
  fillDefaultSettings(gSettings);
  gSettings.USBKBD_USED = 0;
  gInput = InputState{};
  initDisplay(pal ? kGsModePal : kGsModeNtsc);
  initPads();
  memset(&gHdd, 0, sizeof gHdd);
  trace.clear();
  frameHostCaptureTrace(&trace);
}

void HddTest::table(const std::string& text) { put("hdd0/virtual-hard-disk-partition-table.txt", text); }

std::string HddTest::tableText() const { return get("hdd0/virtual-hard-disk-partition-table.txt"); }

void HddTest::put(const std::string& rel, const std::string& content) const {
  std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
  std::ofstream out(path(rel), std::ios::binary | std::ios::trunc);
  out << content;
}

// A missing file yields an empty string.
std::string HddTest::get(const std::string& rel) const {
  std::ifstream in(path(rel), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool HddTest::exists(const std::string& rel) const {
  struct stat st;
  // lstat, so a symbolic link counts even when its target is gone.
  return lstat(path(rel).c_str(), &st) == 0;
}

void HddTest::script(const std::string& text) {
  std::vector<ScriptStep> steps;
  std::string err;
  ASSERT_EQ(parseScript(text, "t", steps, err), 0) << err;
  frameHostSetScript(steps);
}

bool HddTest::traced(const std::string& fragment) const {
  for (const std::string& l : trace)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

void HddTest::addGame(const std::string& partition, const std::string& game, int discType) {
  storage::Disk disk = storage::loadDisk();
  storage::Partition p;
  p.name = partition;
  p.type = kHddTypeGame;
  p.sizeMb = 1024;
  disk.parts.push_back(p);
  ASSERT_EQ(storage::saveDisk(disk), 0);
  ASSERT_EQ(storage::writeHdlHeader(partition, game, "SLUS_000.01", discType), 0);
}

const HddPartition* HddTest::entry(const std::string& name) const {
  int i = findHddPartition(name.c_str());
  return i < 0 ? nullptr : &gHdd.parts[i];
}
