// What replacing a file safely costs: a 64 MiB file and 2000 small files,
// each replacing one that is there, on the USB stick (the new content is
// copied over the old file) and on the network host (renamed in). Compare a
// build before and after a change to the replace helper (docs/crash-safety.md
// keeps the figures).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/system/console.h"
#include "storage/replace_file.h"
#include "storage/storage.h"

namespace {

std::string replaceDir() { return std::string(KX_BINARY_DIR) + "/bench-replace"; }

void startConsole() {
  std::filesystem::remove_all(replaceDir());
  for (const char* d : {"/mass/SMALL", "/host/SMALL"}) std::filesystem::create_directories(replaceDir() + d);
  HostOptions o;
  o.headless = true;
  o.consoleDir = replaceDir();
  o.residentModules = "usb_host_driver,usb_mass_driver,host_file_driver";
  hostResetConsole(o);
  initHandleTable();
}

void replaceBig(benchmark::State& state, const char* device) {
  startConsole();
  static const std::vector<char> big(64u << 20, 'r');
  replaceFileContents(device, big.data(), (int64_t)big.size());
  int failures = 0;
  for (auto _ : state)
    if (replaceFileContents(device, big.data(), (int64_t)big.size()) < 0) ++failures;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)big.size());
  state.counters["failures"] = failures;
}

void replaceSmall(benchmark::State& state, const char* folder) {
  startConsole();
  const std::string text(1500, 's');
  std::vector<std::string> paths;
  for (int i = 0; i < 2000; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "%sF%04d.TXT", folder, i);
    paths.emplace_back(path);
    replaceFileContents(path, text.data(), (int64_t)text.size());
  }
  int failures = 0;
  for (auto _ : state)
    for (const std::string& p : paths)
      if (replaceFileContents(p.c_str(), text.data(), (int64_t)text.size()) < 0) ++failures;
  state.counters["failures"] = failures;
}

}  // namespace

static void BM_Replace64MiBOnTheStick(benchmark::State& s) { replaceBig(s, "mass:BIG.BIN"); }
static void BM_Replace64MiBOnTheHost(benchmark::State& s) { replaceBig(s, "host:BIG.BIN"); }
static void BM_Replace2000SmallFilesOnTheStick(benchmark::State& s) { replaceSmall(s, "mass:SMALL/"); }
static void BM_Replace2000SmallFilesOnTheHost(benchmark::State& s) { replaceSmall(s, "host:SMALL\\"); }
BENCHMARK(BM_Replace64MiBOnTheStick)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Replace64MiBOnTheHost)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Replace2000SmallFilesOnTheStick)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Replace2000SmallFilesOnTheHost)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
