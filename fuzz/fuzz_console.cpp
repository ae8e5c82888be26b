/*
 * Builds one headless console per process in a fresh temporary folder and gives its path to the
 * other helpers. fuzzConsole makes the device folders, formats both cards, resets program state,
 * starts the services, formats the hard disk and starts the clock. putConsoleFile and
 * removeConsoleTree call it first, so either one boots the console on first use. formatFuzzCard0
 * rebuilds card mc0 and resets the card service around it.
 */
#include "fuzz_console.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/program_console.h"
#include "platform/hdd.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/mcserv.h"
#include "storage/storage.h"
#include "ui/clock.h"

namespace {

std::string gDir;

void removeAtExit() {
  std::error_code ec;
  if (!gDir.empty()) std::filesystem::remove_all(gDir, ec);
}

// The console's services on gDir, with the screen up and the pads driven by
// a long wait: any dialog a reader raises is left waiting until it ends.
void startServices() {
  startProgramConsole(gDir, ",hdl_info");
  std::string err;
  driveScreens("wait 100000\n", err);
  int type, freeCount, formatted, result;
  for (int port = 0; port < 2; ++port) {
    mcGetInfo(port, 0, &type, &freeCount, &formatted);
    mcSync(&result);
  }
}

}  // namespace

const std::string& fuzzConsole() {
  // A non-empty gDir means the console is already up; it is set only after mkdtemp succeeds, so
  // the exit hook below is registered once.
  if (!gDir.empty()) return gDir;
  char tmpl[] = "/tmp/kx_fuzz_console_XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  gDir = tmpl;
  std::atexit(removeAtExit);
  for (const char* sub : {"mass", "host", "hdd0", "cdrom0"}) std::filesystem::create_directories(gDir + "/" + sub);
  if (storage::cardFormat(gDir + "/mc0", 1700000000) < 0 || storage::cardFormat(gDir + "/mc1", 1700000000) < 0)
    abort();
  resetProgramState();
  startServices();
  if (hddFormat() < 0 || hddMakeFilesystem(128, "DATA", kHddGroupCommon) < 0) abort();
  startMillisecondClock();
  return gDir;
}

void putConsoleFile(const std::string& relative, const uint8_t* data, size_t size) {
  const std::string path = fuzzConsole() + "/" + relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
}

void removeConsoleTree(const std::string& relative) {
  std::error_code ec;
  std::filesystem::remove_all(fuzzConsole() + "/" + relative, ec);
}

void formatFuzzCard0() {
  fuzzConsole();
  // Handles are closed and mount slots released before mc0 is removed, so nothing still refers to
  // the deleted card.
  for (int h = 0; h < kHandleCount; ++h) devClose(h);
  releaseAllMountSlots();
  removeConsoleTree("mc0");
  if (storage::cardFormat(gDir + "/mc0", 1700000000) < 0) abort();
  // Cached indexes and card service state are dropped after the new format, so later reads see the
  // fresh card.
  storage::forgetIndexCache();
  storage::resetCardService();
  int type, freeCount, formatted, result;
  mcGetInfo(0, 0, &type, &freeCount, &formatted);
  mcSync(&result);
}
