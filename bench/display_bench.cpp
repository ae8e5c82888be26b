// Display measures: resampling a large picture to the screen (against
// ImageMagick's box filter), loading a large JPEG skin (against libjpeg's
// djpeg), and queueing a full screen of text. The outside tools are timed as
// whole processes in the same run and skipped when they are not installed.
#include <benchmark/benchmark.h>
#include "tools/jpeg_writer/jpeg_writer.h"
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/system/console.h"
#include "platform/host/screen/gs_host.h"
#include "platform/host/system/kernel_host.h"
#include "platform/host/system/timer_host.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/jpeg.h"
#include "ui/text.h"

namespace {

constexpr int kBigWidth = 4000;
constexpr int kBigHeight = 3000;

// A smooth picture with some detail, the same every run.
int bigPixel(int x, int y, int c) {
  int v = (x * (c + 1) * 7 / 100 + y * (3 - c) * 5 / 90 + ((x / 37 + y / 23) % 5) * 9) & 0xFF;
  return v;
}

const std::vector<uint8_t>& bigPicture() {
  static std::vector<uint8_t> p = [] {
    std::vector<uint8_t> out((size_t)kBigWidth * kBigHeight * 3);
    for (int y = 0; y < kBigHeight; ++y)
      for (int x = 0; x < kBigWidth; ++x)
        for (int c = 0; c < 3; ++c) out[((size_t)y * kBigWidth + x) * 3 + c] = (uint8_t)bigPixel(x, y, c);
    return out;
  }();
  return p;
}

std::string workDir() {
  static std::string dir = [] {
    std::string d = std::string(KX_BINARY_DIR) + "/bench-display";
    std::filesystem::create_directories(d + "/console/mass");
    return d;
  }();
  return dir;
}

const std::string& bigPpm() {
  static std::string path = [] {
    std::string p = workDir() + "/big.ppm";
    std::ofstream out(p, std::ios::binary);
    out << "P6\n" << kBigWidth << " " << kBigHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(bigPicture().data()), (std::streamsize)bigPicture().size());
    return p;
  }();
  return path;
}

std::vector<uint8_t> encodeBigJpeg() {
  return writeJpeg(bigPicture().data(), kBigWidth, kBigHeight, 3, 90);
}

const std::string& bigJpeg() {
  static std::string path = [] {
    std::string p = workDir() + "/console/mass/skin.jpg";
    std::vector<uint8_t> bytes = encodeBigJpeg();
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return p;
  }();
  return path;
}

// The first of the candidates whose version line names `marker`, or "".
std::string findTool(std::initializer_list<const char*> candidates, const char* versionArg,
                     const char* marker) {
  for (const char* c : candidates) {
    std::string cmd = std::string(c) + " " + versionArg + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) continue;
    char buf[512] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    buf[n] = 0;
    if (std::strstr(buf, marker)) return c;
  }
  return "";
}

double childCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of a command (-1 when it failed); its processor time is added
// to *cpu, which tells more than the wall time on a busy machine.
double runSeconds(const std::string& command, double* cpu) {
  const double cpu0 = childCpuSeconds();
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(command.c_str());
  auto t1 = std::chrono::steady_clock::now();
  *cpu += childCpuSeconds() - cpu0;
  return rc == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

void freshConsole() {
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
}

void BM_ResampleToScreen(benchmark::State& state) {
  const std::vector<uint8_t>& src = bigPicture();
  for (auto _ : state) {
    uint8_t* out = nullptr;
    if (!resampleImage(src.data(), kBigWidth, kBigHeight, &out, 640, 448)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}
BENCHMARK(BM_ResampleToScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

// ImageMagick's box-filter resize of the same picture, as a whole process
// (reading and writing PPM included; its plain copy is measured next to it).
void BM_ImageMagickBoxResize(benchmark::State& state) {
  std::string tool = findTool({"/usr/bin/convert", "convert"}, "-version", "ImageMagick");
  if (tool.empty()) {
    state.SkipWithError("ImageMagick's convert is not installed");
    for (auto _ : state) {
    }
    return;
  }
  const std::string in = bigPpm(), out = workDir() + "/small.ppm";
  const bool resize = state.range(0) != 0;
  const std::string cmd = tool + " " + in + (resize ? " -filter box -resize 640x448!" : "") + " " +
                          out + " >/dev/null 2>&1";
  double cpu = 0;
  for (auto _ : state) {
    double s = runSeconds(cmd, &cpu);
    if (s < 0) state.SkipWithError("convert failed");
    state.SetIterationTime(s);
  }
  state.counters["tool_cpu_ms"] = benchmark::Counter(cpu * 1000 / (double)state.iterations());
  state.SetLabel(resize ? "resize" : "copy only");
}
BENCHMARK(BM_ImageMagickBoxResize)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadSkin4000x3000(benchmark::State& state) {
  bigJpeg();
  freshConsole();
  std::snprintf(gSettings.SKIN_FILE, sizeof gSettings.SKIN_FILE, "mass:/skin.jpg");
  for (auto _ : state) {
    if (loadJpegTexture(0, nullptr, 0) != 1) state.SkipWithError("skin not loaded");
  }
}
BENCHMARK(BM_LoadSkin4000x3000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The decoding step of the skin load alone, from memory.
void BM_DecodeJpeg4000x3000(benchmark::State& state) {
  std::ifstream in(bigJpeg(), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    JpegPicture pic;
    if (decodeJpegMemory(bytes.data(), bytes.size(), &pic) != 0) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(pic.pixels.get());
  }
}
BENCHMARK(BM_DecodeJpeg4000x3000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Row-by-row decoding without keeping the rows, for comparison.
void BM_StreamJpeg4000x3000(benchmark::State& state) {
  std::ifstream in(bigJpeg(), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    int w = 0, h = 0;
    JpegStream* s = openJpegStream(bytes.data(), bytes.size(), &w, &h);
    std::vector<uint8_t> row(jpegStreamRowBytes(s));
    for (int y = 0; y < h; ++y) readJpegRow(s, row.data());
    finishJpegStream(s);
    closeJpegStream(s);
  }
}
BENCHMARK(BM_StreamJpeg4000x3000)->Unit(benchmark::kMillisecond)->Iterations(10);

// libjpeg's own command-line decoder on the same file, as a whole process.
void BM_Djpeg4000x3000(benchmark::State& state) {
  std::string tool = findTool({"djpeg", "/usr/bin/djpeg"}, "-version", "jpeg");
  if (tool.empty()) {
    state.SkipWithError("djpeg is not installed");
    for (auto _ : state) {
    }
    return;
  }
  const std::string cmd = tool + " -outfile /dev/null " + bigJpeg() + " >/dev/null 2>&1";
  double cpu = 0;
  for (auto _ : state) {
    double s = runSeconds(cmd, &cpu);
    if (s < 0) state.SkipWithError("djpeg failed");
    state.SetIterationTime(s);
  }
  state.counters["tool_cpu_ms"] = benchmark::Counter(cpu * 1000 / (double)state.iterations());
}
BENCHMARK(BM_Djpeg4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// 22 rows of 70 characters, the largest text screen: queueing the glyphs'
// rectangles, then (second measure) also executing the queue.
void drawTextScreen() {
  static const std::string row = [] {
    std::string r;
    for (int i = 0; i < 70; ++i) r += (char)('A' + (i * 7) % 58);
    return r;
  }();
  for (int i = 0; i < 22; ++i) drawText(row.c_str(), 27 + 4, 56 + 16 * i, gsRgba(255, 255, 255, 0), 1, 0);
}

void BM_TextScreen(benchmark::State& state) {
  freshConsole();
  selectFont("");
  const bool execute = state.range(0) != 0;
  for (auto _ : state) {
    drawTextScreen();
    if (execute) {
      gsQueueExec(displayContext());
    } else {
      state.PauseTiming();
      gsQueueExec(displayContext());
      state.ResumeTiming();
    }
  }
  state.SetLabel(execute ? "queue and draw" : "queue only");
}
BENCHMARK(BM_TextScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
