// Picture viewer measures: a 4000 x 3000 JPEG loaded as the window picture
// (decoded, resampled in two steps, uploaded), against libjpeg's djpeg
// decoding it piped into ImageMagick resizing it to 640 x 512 in the same
// run; and a thumbnail page of four such pictures (target: under 150 ms).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_display.h"
#include "platform/host/screen/window_host.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/gs_host.h"
#include "platform/host/system/kernel_host.h"
#include "platform/host/system/timer_host.h"
#include "settings/settings.h"
#include "tools/jpeg_writer/jpeg_writer.h"
#include "ui/display.h"
#include "viewer/picture_load.h"
#include "viewer/picture_math.h"
#include "viewer/picture_view.h"
#include "viewer/viewer_state.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A photograph-like picture: smooth light with fine detail and grain, so
// that the decoder has real work (a flat picture decodes unrealistically
// fast). Each of the four differs a little.
std::vector<uint8_t> photo(int seed) {
  std::vector<uint8_t> out((size_t)kWidth * kHeight * 3);
  uint32_t grain = 77u + (uint32_t)seed;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      grain = grain * 1103515245u + 12345u;
      const int n = (int)((grain >> 16) % 13) - 6;
      uint8_t* p = &out[((size_t)y * kWidth + x) * 3];
      p[0] = (uint8_t)std::clamp(x * 200 / kWidth + ((x / 7 + y / 5 + seed) % 9) * 3 + n, 0, 255);
      p[1] = (uint8_t)std::clamp(y * 180 / kHeight + ((x / 11 + seed) % 7) * 4 + n, 0, 255);
      p[2] = (uint8_t)std::clamp(120 + ((x + y) / 40 % 5) * 10 + n, 0, 255);
    }
  return out;
}

std::string workDir() {
  static std::string dir = [] {
    std::string d = std::string(KX_BINARY_DIR) + "/bench-viewer";
    std::filesystem::create_directories(d + "/console/mass/PICS");
    return d;
  }();
  return dir;
}

// mass:/PICS/P0.JPG .. P3.JPG, written once per build folder.
std::string picturePath(int n) {
  static bool made = false;
  if (!made) {
    for (int k = 0; k < 4; ++k) {
      const std::string p = workDir() + "/console/mass/PICS/P" + std::to_string(k) + ".JPG";
      if (std::filesystem::exists(p)) continue;
      std::vector<uint8_t> px = photo(k), jpeg = writeJpeg(px.data(), kWidth, kHeight, 3, 90);
      std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), (std::streamsize)jpeg.size());
    }
    made = true;
  }
  return workDir() + "/console/mass/PICS/P" + std::to_string(n) + ".JPG";
}

void freshConsole() {
  picturePath(0);
  HostOptions o;
  o.consoleDir = workDir() + "/console";
  o.headless = true;
  o.region = "ntsc";
  o.residentModules = "usb_mass_driver";
  hostResetConsole(o);
  gsHostReset();
  kernelHostReset();
  timerHostReset();
  gLayout = ScreenLayout{};
  gDisplay = DisplayState{};
  fillDefaultSettings(gSettings);
  initDisplay(kGsModeNtsc);
  installViewerLoaders();
}

double childCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void BM_ViewerPicture4000x3000(benchmark::State& state) {
  freshConsole();
  gViewer = ViewerState{};
  std::snprintf(gViewer.picturePath, sizeof gViewer.picturePath, "mass:/PICS/P0.JPG");
  for (auto _ : state) {
    if (loadJpegTexture(2, gViewer.picturePath, 0) != 1) state.SkipWithError("picture not loaded");
  }
  state.SetLabel("decode, 4000x3000 -> 640x3000 -> 640x512, upload");
}
BENCHMARK(BM_ViewerPicture4000x3000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The default transition of a picture (the arrival zoom, 100 frames) as the
// viewer plays it, each frame drawn and presented in a real window (scale 2;
// under Xvfb when there is no display, headless when there is neither): the
// time of each and the slowest one, against the 60 Hz budget of 16.7 ms.
void BM_ViewerTransitionFrames(benchmark::State& state) {
  freshConsole();
  const bool window = benchDisplay().empty() && windowHostOpen(2, false) == 0;
  gViewer = ViewerState{};
  gViewer.jpgTransition = settledTransition(gSettings.JpgView_Trans);
  std::snprintf(gViewer.picturePath, sizeof gViewer.picturePath, "mass:/PICS/P0.JPG");
  if (loadPictureTexture() != 1) {
    state.SkipWithError("picture not loaded");
    for (auto _ : state) {
    }
    return;
  }
  double slowest = 0, total = 0;
  long frames = 0, over = 0;
  for (auto _ : state) {
    gPicture.zoom = 3.0f;
    gPicture.fadeLevel = 0;
    gPicture.pendingPresses = 0;
    // Frame by frame, as playTransition steps it (zoom and fade together,
    // the costlier pair), each one timed.
    for (int i = 0; i < 100; ++i) {
      gPicture.zoom = std::max(1.0f, gPicture.zoom - 0.02f);
      gPicture.fadeLevel = i + 1;
      auto t0 = std::chrono::steady_clock::now();
      drawPicture();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      slowest = std::max(slowest, ms);
      over += ms > 1000.0 / 60;
      total += ms;
      ++frames;
    }
  }
  if (window) windowHostClose();
  state.counters["frames"] = benchmark::Counter((double)frames / (double)state.iterations());
  state.counters["ms_per_frame"] = benchmark::Counter(total / (double)frames);
  state.counters["slowest_ms"] = benchmark::Counter(slowest);
  state.counters["budget_ms"] = benchmark::Counter(1000.0 / 60);
  state.counters["over_budget_frames"] = benchmark::Counter((double)over / (double)state.iterations());
  state.SetLabel(std::string(window ? "window: " : "headless: ") +
                 (slowest <= 1000.0 / 60 ? "every frame within 60 Hz" : "over the 60 Hz budget"));
}
BENCHMARK(BM_ViewerTransitionFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

// djpeg decoding the same file, piped into ImageMagick's box-filter resize
// to the same texture size, as whole processes.
void BM_DjpegPlusImageMagick(benchmark::State& state) {
  // The real ImageMagick, not whatever else answers to "convert" first.
  const std::string convert = runs("/usr/bin/convert -version") ? "/usr/bin/convert" : "";
  const std::string djpeg = runs("djpeg -version </dev/null") || runs("command -v djpeg") ? "djpeg" : "";
  if (convert.empty() || djpeg.empty()) {
    state.SkipWithError("djpeg or ImageMagick is not installed (make bench installs them)");
    for (auto _ : state) {
    }
    return;
  }
  const std::string cmd = "sh -c '" + djpeg + " -ppm " + picturePath(0) + " | " + convert +
                          " ppm:- -filter box -resize 640x512! " + workDir() + "/out.ppm' >/dev/null 2>&1";
  double cpu = 0;
  for (auto _ : state) {
    const double cpu0 = childCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    cpu += childCpuSeconds() - cpu0;
    if (rc != 0) state.SkipWithError("djpeg | convert failed");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["tool_cpu_ms"] = benchmark::Counter(cpu * 1000 / (double)state.iterations());
}
BENCHMARK(BM_DjpegPlusImageMagick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One thumbnail page: four 4000 x 3000 pictures decoded at 1/8 scale (500 x
// 375, still at least twice 64 x 32), resampled to 64 x 32 and uploaded.
void BM_ThumbnailPage4x4000x3000(benchmark::State& state) {
  freshConsole();
  char paths[4][64];
  for (int k = 0; k < 4; ++k) std::snprintf(paths[k], sizeof paths[k], "mass:/PICS/P%d.JPG", k);
  for (auto _ : state) {
    gDisplay.gs->vramPointer = kVramViewer;
    for (int k = 0; k < 4; ++k)
      if (loadJpegTexture(3, paths[k], k) != 1) state.SkipWithError("thumbnail not loaded");
  }
}
BENCHMARK(BM_ThumbnailPage4x4000x3000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor for the page: djpeg decoding the same four files at 1/8 scale,
// as whole processes.
void BM_DjpegEighthScalePage(benchmark::State& state) {
  if (!runs("command -v djpeg")) {
    state.SkipWithError("djpeg is not installed (make bench installs it)");
    for (auto _ : state) {
    }
    return;
  }
  std::string cmd = "sh -c '";
  for (int k = 0; k < 4; ++k) cmd += "djpeg -scale 1/8 -outfile /dev/null " + picturePath(k) + "; ";
  cmd += "' >/dev/null 2>&1";
  double cpu = 0;
  for (auto _ : state) {
    const double cpu0 = childCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("djpeg failed");
    auto t1 = std::chrono::steady_clock::now();
    cpu += childCpuSeconds() - cpu0;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["tool_cpu_ms"] = benchmark::Counter(cpu * 1000 / (double)state.iterations());
}
BENCHMARK(BM_DjpegEighthScalePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
