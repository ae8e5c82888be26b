// Folder memory cards at their largest: listing a save folder of 500 entries
// with its index (target under 5 ms), with the index parsed before or anew;
// the parse of that index by the YAML library and by the one-line reader;
// and the program's start-up headless with a card folder of 10 000 files and
// a matching index (target under 100 ms; measured against the same start-up
// without them).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/card_types.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/mcserv.h"

namespace {

// The emulator's one-line index for FILE00000.DAT, FILE00001.DAT, ...
std::string emulatorIndex(int files) {
  std::string index = "{$ROOT: {timeCreated: 1709327700, timeModified: 1709327702}";
  for (int i = 0; i < files; ++i) {
    char name[32];
    snprintf(name, sizeof name, "FILE%05d.DAT", i);
    index += std::string(", ") + name + ": {order: " + std::to_string(i + 1) +
             ", timeCreated: 1709327700, timeModified: 1709327701}";
  }
  return index + "}";
}

// A card folder in the emulator's style: `files` small files and a flow index.
void fillCardFolder(const std::string& folder, int files) {
  std::system(("mkdir -p '" + folder + "'").c_str());
  for (int i = 0; i < files; ++i) {
    char name[32];
    snprintf(name, sizeof name, "FILE%05d.DAT", i);
    std::ofstream(folder + "/" + name) << "x";
  }
  std::ofstream(folder + "/_pcsx2_index") << emulatorIndex(files);
}

// The parse alone of the 500-entry index that a first listing pays: arg 0
// with the YAML library (as every index was read before), arg 1 with the
// one-line reader that the listing now uses for the emulator's form.
void BM_ParseCardIndexOf500(benchmark::State& state) {
  const std::string text = emulatorIndex(500);
  for (auto _ : state) {
    storage::FolderIndex index;
    bool ok = state.range(0) ? storage::readFlowIndex(text, index) : storage::parseIndexWithLibrary(text, index);
    if (!ok || index.files.size() != 500) state.SkipWithError("index not read");
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_ParseCardIndexOf500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// arg 1: the index parsed anew every time (as on the first listing).
void BM_ListCardFolderOf500(benchmark::State& state) {
  std::string dir = std::string(KX_BINARY_DIR) + "/bench-card";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  storage::cardFormat(dir + "/mc0", 1709327700);
  fillCardFolder(dir + "/mc0/SAVE", 500);
  HostOptions o;
  o.headless = true;
  o.consoleDir = dir;
  o.residentModules = "sio2man,mcman,mcserv";
  hostResetConsole(o);
  mcInit();
  std::vector<CardFileInfo> table(2046);
  for (auto _ : state) {
    if (state.range(0)) storage::forgetIndexCache();
    int result = 0;
    mcGetDir(0, 0, "/SAVE/*", (int)table.size(), table.data());
    mcSync(&result);
    if (result != 502) state.SkipWithError(("listing incomplete: " + std::to_string(result)).c_str());
  }
}
BENCHMARK(BM_ListCardFolderOf500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole program started headless for a few frames; arg 0 the sample
// console as it is, arg 1 with 10 000 files and their index in its start folder.
void BM_StartUpWithBigCardFolder(benchmark::State& state) {
  std::string dir = std::string(KX_BINARY_DIR) + "/bench-start-" + std::to_string(state.range(0));
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" + KX_BINARY_DIR + "/mkconsole' '" + dir +
               "/console' >/dev/null")
                  .c_str());
  if (state.range(0)) fillCardFolder(dir + "/console/mc0/SYS-CONF", 10000);
  std::ofstream(dir + "/start.script") << "wait 2\n";
  std::string cmd = std::string("'") + KX_BINARY_DIR + "/kestrelux' --headless --console '" + dir +
                    "/console' --input '" + dir + "/start.script' >/dev/null 2>&1";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("run failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_StartUpWithBigCardFolder)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
