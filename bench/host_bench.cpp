// The virtual console's own costs: presenting a full text screen (a clear and
// 20 000 small rectangles, as glyph runs are drawn) and an idle headless frame.
#include <benchmark/benchmark.h>

#include "platform/gs.h"
#include "platform/host/system/console.h"

namespace {
GsContext* freshChip() {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  hostResetConsole(o);
  GsContext* gs = gsInitContext(kGsModeNtsc, 0x180000, 0x40000);
  gsInitScreen(gs);
  return gs;
}
}  // namespace

static void BM_FullTextScreen(benchmark::State& state) {
  GsContext* gs = freshChip();
  for (auto _ : state) {
    gsClear(gs, gsRgba(128, 128, 128, 0));
    for (int i = 0; i < 20000; ++i) {
      float x = (float)(8 + (i % 78) * 8), y = (float)(16 + (i / 78 % 26) * 16);
      gsFillRect(gs, x, y, x + 1, y + 3, 1, gsRgba(0, 0, 0, 0));
    }
    gsQueueExec(gs);
  }
}
BENCHMARK(BM_FullTextScreen)->Unit(benchmark::kMillisecond);

static void BM_IdleHeadlessFrame(benchmark::State& state) {
  GsContext* gs = freshChip();
  for (auto _ : state) {
    gsSyncFlip(gs);
    gsQueueExec(gs);
  }
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleHeadlessFrame);
