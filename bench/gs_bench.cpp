// The software graphics chip's textured sprite: a full screen of skin-sized
// texture drawn in one sprite (the skin background, the viewer's pictures),
// against copying the same frame with memcpy in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gs.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/gs_host.h"

namespace {

struct Screen {
  GsContext* gs;
  GsTexture texture;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 448 * 3);
  Screen() {
    HostOptions o;
    o.headless = true;
    o.consoleDir = "/nonexistent";
    hostResetConsole(o);
    gsHostReset();
    gs = gsInitContext(kGsModeNtsc, 0x180000, 0x40000);
    gsInitScreen(gs);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i * 7 / 3);
    texture.width = 640;
    texture.height = 448;
    texture.psm = kGsPsm24;
    texture.mem = pixels.data();
    texture.vram = 0x140000;
    gsTextureUpload(gs, &texture);
  }
};

// Arg: 0 plain (the skin), 1 tinted (a fade), 2 tinted and alpha-blended.
void BM_FullScreenTexturedSprite(benchmark::State& state) {
  static Screen s;
  const int kind = (int)state.range(0);
  s.gs->primAlphaEnable = kind == 2;
  const GsColour tint = kind == 0 ? gsRgba(128, 128, 128, 128) : gsRgba(90, 90, 90, 100);
  for (auto _ : state) {
    gsTexturedRect(s.gs, &s.texture, 0, 0, 0, 0, 640, 448, 640, 448, 0, tint);
    gsQueueExec(s.gs);
  }
  s.gs->primAlphaEnable = 0;
}
BENCHMARK(BM_FullScreenTexturedSprite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The floor: one frame's words copied.
void BM_FullScreenMemcpy(benchmark::State& state) {
  std::vector<uint32_t> from(640 * 448, 0x00405060u), to(640 * 448);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullScreenMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
