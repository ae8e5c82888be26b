// One Screen Settings frame: the colour grid is the busiest configuration
// screen.
#include <benchmark/benchmark.h>

#include "bench/bench_console.h"
#include "platform/host/system/console.h"
#include "config/config_menu.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/messages.h"

static void BM_ScreenSettingsFrame(benchmark::State& state) {
  startBenchDisplay();
  int selected = 0;
  for (auto _ : state) {
    drawScreenSettings(selected);
    presentFrame();
    selected = (selected + 1) % 34;
  }
}
BENCHMARK(BM_ScreenSettingsFrame)->Unit(benchmark::kMicrosecond);
