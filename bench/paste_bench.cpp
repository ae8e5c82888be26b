// The paste engine against the PC's own tools on the same files in the same
// run: a 64 MB file from the USB stick to the host, and a tree of 2000 small
// files from the stick to the host and from the stick to a folder of the
// stick (targets: 0.9x and 0.5x the speed of cp / cp -r), and psuPaste of a
// 2 MB save against mymcplus exporting it from a card image (target: 20x
// faster).
#include <benchmark/benchmark.h>

#include "bench/bench_console.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/listing.h"
#include "browser/paste.h"
#include "launcher/state.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/input/script.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/clock.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"

namespace {

using Clock = std::chrono::steady_clock;
// Elapsed milliseconds since t, as a double.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string benchDir() { return std::string(KX_BINARY_DIR) + "/bench-paste"; }

// Installs a script made of a single long wait, so scripted input presses nothing during a paste.
// It also queries card slot 0 once and waits for the result before any paste.
void startConsole() {
  startBenchConsole(benchDir(), "sio2man,padman,mcman,mcserv,usb_host_driver,usb_mass_driver,host_file_driver");
  resetBrowserState();
  initDisplay(kGsModeNtsc);
  gInput = InputState{};
  initPads();
  std::vector<ScriptStep> steps;
  std::string err;
  parseScript("wait 100000000\n", "bench", steps, err);
  frameHostSetScript(steps);
  // The progress box follows the console's clock, as in the program.
  if (millisecondClockRunning()) stopMillisecondClock();
  startMillisecondClock();
  int type, freeCount, formatted, r;
  mcGetInfo(0, 0, &type, &freeCount, &formatted);
  mcSync(&r);
}

// Writes size bytes of fill in 1 MiB blocks, with the last block cut short: a 1500-byte file is a
// single write of 1500.
void writePc(const std::string& path, size_t size, char fill) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, fill);
  for (size_t done = 0; done < size; done += block.size()) out.write(block.data(), (std::streamsize)std::min(block.size(), size - done));
}

// Puts every entry of folder whose name matches on the clipboard as a copy, not a cut. If none
// match, clipboardCount stays 0. At most kFolderListMax entries are read.
void clip(const char* folder, const char* name) {
  std::vector<FileEntry> list(kFolderListMax);
  const int n = readDirectory(folder, list.data(), kFolderListMax);
  std::snprintf(gBrowser.clipboardFolder, sizeof gBrowser.clipboardFolder, "%s", folder);
  gBrowser.clipboardCount = 0;
  for (int i = 0; i < n; ++i)
    if (std::strcmp(list[(size_t)i].name, name) == 0) gBrowser.clipboard[gBrowser.clipboardCount++] = list[(size_t)i];
  gBrowser.cutFlag = false;
}

// Pastes mass:/<name> to `to` (host:/ or the stick's COPY/) and copies the
// same with cp -r; counters give both times and the speed ratio.
void pasteAgainstCp(benchmark::State& state, const char* name, const char* to = "host:/") {
  const std::string dir = benchDir();
  // mass:/ maps to the bench folder's mass/ and host:/ to host/, so these are the PC-side paths of
  // the paste's destination.
  const std::string pcTo = std::strcmp(to, "host:/") == 0 ? dir + "/host/" : dir + "/mass/COPY/";
  double pasteMs = 0, cpMs = 0;
  int failures = 0;
  for (auto _ : state) {
    // Both destinations are cleared every iteration, so neither copy overwrites the previous one.
    std::filesystem::remove_all(pcTo + name);
    std::filesystem::create_directories(pcTo);
    std::filesystem::remove_all(dir + "/cp/" + name);
    std::filesystem::create_directories(dir + "/cp");
    char message[256];
    clip("mass:/", name);
    auto t = Clock::now();
    // Failures are counted, not fatal, so a row still reports its times.
    if (pasteClipboard(message, sizeof message, to, kPastePlain) < 0) ++failures;
    pasteMs += msSince(t);
    t = Clock::now();
    if (std::system(("cp -r '" + dir + "/mass/" + name + "' '" + dir + "/cp/'").c_str()) != 0) ++failures;
    cpMs += msSince(t);
  }
  const double n = (double)state.iterations();
  state.counters["paste_ms"] = pasteMs / n;
  state.counters["cp_ms"] = cpMs / n;
  // Above 1 means paste is faster: cp at 100 ms and paste at 125 ms give 0.8.
  state.counters["speed_vs_cp"] = cpMs / pasteMs;
  state.counters["failures"] = failures;
}

}  // namespace

// Starts from an empty bench folder and writes the 64 MiB file on the PC side under mass/, which
// the console sees as the stick's root.
static void BM_Paste64MBFileAgainstCp(benchmark::State& state) {
  std::filesystem::remove_all(benchDir());
  std::filesystem::create_directories(benchDir() + "/host");
  writePc(benchDir() + "/mass/BIG.BIN", 64u << 20, 'b');
  startConsole();
  pasteAgainstCp(state, "BIG.BIN");
}
BENCHMARK(BM_Paste64MBFileAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20 folders of 100 files, sized from 1000 to 2980 bytes in steps of 20 (F000 is 1000, F099 is
// 2980).
void makeTree() {
  std::filesystem::remove_all(benchDir());
  std::filesystem::create_directories(benchDir() + "/host");
  for (int d = 0; d < 20; ++d)
    for (int f = 0; f < 100; ++f) {
      char path[256];
      std::snprintf(path, sizeof path, "%s/mass/TREE/D%02d/F%03d.TXT", benchDir().c_str(), d, f);
      writePc(path, 1000 + (size_t)f * 20, 't');
    }
}

static void BM_PasteTreeOf2000SmallFilesAgainstCp(benchmark::State& state) {
  makeTree();
  startConsole();
  pasteAgainstCp(state, "TREE");
}
BENCHMARK(BM_PasteTreeOf2000SmallFilesAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(3);

// The destination mass:/COPY/ is the PC folder mass/COPY/, so cp -r copies into dir/cp as in the
// other rows.
static void BM_PasteTreeStickToStickAgainstCp(benchmark::State& state) {
  makeTree();
  startConsole();
  pasteAgainstCp(state, "TREE", "mass:/COPY/");
}
BENCHMARK(BM_PasteTreeStickToStickAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(3);

// Tool lookup: a non-empty KX_MYMCPLUS, then two paths relative to the source folder.
static void BM_PsuPaste2MBSaveAgainstMymcplus(benchmark::State& state) {
  const char* env = std::getenv("KX_MYMCPLUS");
  std::string tool = env && *env ? env : std::string(KX_SOURCE_DIR) + "/../shared/tools/mymcplus-run";
  if (!std::filesystem::exists(tool)) tool = std::string(KX_SOURCE_DIR) + "/../../shared/tools/mymcplus-run";
  if (!std::filesystem::exists(tool)) {
    state.SkipWithError("mymcplus-run not found (set KX_MYMCPLUS)");
    return;
  }
  const std::string dir = benchDir();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/mass");
  std::filesystem::create_directories(dir + "/host");
  // The card lives in the bench folder's mc0, formatted before the console starts.
  storage::cardFormat(dir + "/mc0", 1700000000);
  startConsole();
  mcMkDir(0, 0, "/BESLES-20480BIG");
  int r;
  mcSync(&r);
  std::string data(1 << 20, 's');
  for (const char* f : {"mc0:/BESLES-20480BIG/icon.sys", "mc0:/BESLES-20480BIG/DATA0", "mc0:/BESLES-20480BIG/DATA1"}) {
    const int fd = devOpen(f, kOpenWrite | kOpenCreate | kOpenTruncate);
    // f + 21 skips the 21-character "mc0:/BESLES-20480BIG/" prefix, so icon.sys gets 964 bytes and
    // each data file 1 MiB.
    devWrite(fd, data.data(), std::strcmp(f + 21, "icon.sys") == 0 ? 964 : (int)data.size());
    devClose(fd);
  }
  // The witness's card image holds the same save, from our PSU.
  clip("mc0:/", "BESLES-20480BIG");
  char message[256];
  pasteClipboard(message, sizeof message, "mass:/", kPastePsuOffCard);
  const std::string image = dir + "/card.ps2";
  const std::string quiet = " >/dev/null 2>&1";
  // The witness's card image is formatted and the PSU imported once, outside the timed loop.
  std::system(("'" + tool + "' '" + image + "' format" + quiet).c_str());
  std::system(("'" + tool + "' '" + image + "' import '" + dir + "/mass/BESLES-20480BIG.psu'" + quiet).c_str());
  double oursMs = 0, theirsMs = 0;
  int failures = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    if (pasteClipboard(message, sizeof message, "mass:/", kPastePsuOffCard) < 0) ++failures;
    oursMs += msSince(t);
    std::filesystem::create_directories(dir + "/exported");
    t = Clock::now();
    // Output goes to exported, which is created each iteration before the timer starts.
    if (std::system(("'" + tool + "' '" + image + "' export -f -p -d '" + dir + "/exported' BESLES-20480BIG" + quiet)
                        .c_str()) != 0)
      ++failures;
    theirsMs += msSince(t);
  }
  const double n = (double)state.iterations();
  state.counters["psu_ms"] = oursMs / n;
  state.counters["mymcplus_ms"] = theirsMs / n;
  // Above 1 means psuPaste is faster; the target is 20.
  state.counters["speed_vs_mymcplus"] = theirsMs / oursMs;
  state.counters["failures"] = failures;
  // Size of the PSU left by the last paste.
  state.counters["psu_bytes"] = (double)std::filesystem::file_size(dir + "/mass/BESLES-20480BIG.psu");
}
BENCHMARK(BM_PsuPaste2MBSaveAgainstMymcplus)->Unit(benchmark::kMillisecond)->Iterations(3);
