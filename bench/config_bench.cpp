// One Screen Settings frame: the colour grid is the busiest configuration
// screen.
#include <benchmark/benchmark.h>

#include "platform/host/console.h"
#include "settings/config_menu.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/messages.h"

static void BM_ScreenSettingsFrame(benchmark::State& state) {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  hostResetConsole(o);
  resetMessageTable();
  setDefaultOffsets(false);
  fillDefaultSettings(gSettings);
  initDisplay(kGsModeNtsc);
  int selected = 0;
  for (auto _ : state) {
    drawScreenSettings(selected);
    presentFrame();
    selected = (selected + 1) % 34;
  }
}
BENCHMARK(BM_ScreenSettingsFrame)->Unit(benchmark::kMicrosecond);
