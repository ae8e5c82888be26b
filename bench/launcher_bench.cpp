// The home screen's cost: one launcher-menu frame with all fifteen keys shown
// (target under 0.5 ms), and the time from a key press to the started
// program's first line of output, headless.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/launcher_menu.h"
#include "launcher/state.h"
#include "bench/bench_console.h"
#include "platform/host/system/console.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/messages.h"

// Fills every launch key with a distinct path and its flag, with paths shown, so each frame draws
// all keys. The launcher state is reset and given two pages and an autoLaunch value before
// initDisplay.
static void BM_LauncherMenuFrame(benchmark::State& state) {
  startBenchDisplay();
  gSettings.Menu_Hide_Paths = 0;
  for (int k = 0; k < kLaunchKeyCount; ++k) {
    snprintf(gSettings.LK_Path[k], sizeof gSettings.LK_Path[k], "mc0:/APPS/PROGRAM_%02d.ELF", k);
    gSettings.LK_Flag[k] = 1;
  }
  gLauncher = LauncherState{};
  gLauncher.pageCount = 2;
  gLauncher.autoLaunch = 600;
  initDisplay(kGsModeNtsc);
  for (auto _ : state) {
    // DoNotOptimize keeps the menu's return value live, so the draw cannot be dropped.
    benchmark::DoNotOptimize(drawLauncherMenu());
    presentFrame();
  }
}
BENCHMARK(BM_LauncherMenuFrame)->Unit(benchmark::kMicrosecond);

// Builds a console with mkconsole, a settings file binding one key to HELLO.ELF, and an input
// script that waits, presses cross and waits again. Each iteration starts the headless program and
// times until that path is printed.
static void BM_KeyPressToProgramOutput(benchmark::State& state) {
  std::string dir = std::string(KX_BINARY_DIR) + "/bench-launch";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" + KX_BINARY_DIR + "/mkconsole' '" +
               dir + "/console' >/dev/null")
                  .c_str());
  FILE* f = fopen((dir + "/console/mass/KESTRELUX.CNF").c_str(), "wb");
  fputs("CNF_version = 3\r\nLK_Cross_E1 = mc0:/APPS/HELLO.ELF\r\n", f);
  fclose(f);
  f = fopen((dir + "/press.script").c_str(), "wb");
  fputs("wait 2\npress cross\nwait 600\n", f);
  fclose(f);
  std::string cmd = std::string("'") + KX_BINARY_DIR + "/kestrelux' --headless --start-path mass:/BOOT.ELF --console '" +
                    dir + "/console' --input '" + dir + "/press.script' 2>/dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    char line[256];
    bool seen = false;
    while (fgets(line, sizeof line, p))
      if (std::string(line) == "mc0:/APPS/HELLO.ELF\n") {
        seen = true;
        break;
      }
    auto end = std::chrono::steady_clock::now();
    // pclose waits for the process to exit, but end was taken before it, so shutdown is not timed.
    pclose(p);
    if (!seen) state.SkipWithError("the program did not start");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
// Manual time makes only the measured span count. The count is fixed at ten because each iteration
// starts a whole process.
BENCHMARK(BM_KeyPressToProgramOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
