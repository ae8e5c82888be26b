// The hard-disk manager's heaviest frame: sizes, the list and two pie charts
// (1 080 lines each), built and drawn by the virtual graphics chip. Target
// under 2 ms. The table is filled in directly so that only drawing is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "hddmanager/hdd_info.h"
#include "hddmanager/hdd_manager.h"
#include "platform/hdd.h"
#include "platform/host/system/console.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/messages.h"

namespace {
void fillTable() {
  memset(&gHdd, 0, sizeof gHdd);
  gHdd.connected = gHdd.formatted = 1;
  gHdd.totalMb = 40960;
  gHdd.count = 30;
  for (int i = 0; i < gHdd.count; ++i) {
    HddPartition& e = gHdd.parts[i];
    snprintf(e.name, sizeof e.name, "+PARTITION_%02d", i);
    e.index = i;
    e.group = kHddGroupCommon;
    e.kind = kKindFileSystem;
    e.rawSize = e.totalSize = 1024;
    e.fsUsed = 300;
    e.fsFree = 724;
    gHdd.usedMb += 1024;
  }
  recomputeHddFree();
}

void startScreen(int kitMode) {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  hostResetConsole(o);
  resetMessageTable();
  gLayout = ScreenLayout{};
  gDisplay = DisplayState{};
  setDefaultOffsets(kitMode == kGsModePal);
  fillDefaultSettings(gSettings);
  initDisplay(kitMode);
  fillTable();
}
}  // namespace

static void BM_HddManagerFrame(benchmark::State& state) {
  startScreen(state.range(0) ? kGsModePal : kGsModeNtsc);
  for (auto _ : state) {
    drawHddManager(3, 0);
    presentFrame();
  }
  state.SetLabel(state.range(0) ? "PAL" : "NTSC");
}
BENCHMARK(BM_HddManagerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The two charts alone: 2 160 lines queued and drawn.
static void BM_TwoPieCharts(benchmark::State& state) {
  startScreen(kGsModeNtsc);
  for (auto _ : state) {
    drawPieChart(161, 206, 83);
    drawPieChart(161, 363, 70);
    presentFrame();
  }
}
BENCHMARK(BM_TwoPieCharts)->Unit(benchmark::kMicrosecond);
