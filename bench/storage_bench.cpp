// Reading and writing a 64 MiB file through the basic file service ("mass:")
// against plain read/write calls on the same file, in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "platform/host/system/console.h"

namespace {

// Each pass is 256 calls of 256 KiB.
constexpr size_t kFileBytes = 64u << 20;
constexpr size_t kChunk = 256u << 10;

// Built on first use only. The console is reset once per process and shared by all four
// benchmarks, with mass:bench.bin being dir/mass/bench.bin.
const std::string& benchConsole() {
  static std::string dir = [] {
    std::string d = std::string(KX_BINARY_DIR) + "/bench-console";
    std::filesystem::create_directories(d + "/mass");
    HostOptions o;
    o.headless = true;
    o.consoleDir = d;
    o.residentModules = "usb_host_driver,usb_mass_driver";
    hostResetConsole(o);
    return d;
  }();
  return dir;
}

// One 256 KiB buffer of 'k', shared by both write benchmarks.
std::vector<char>& chunk() {
  static std::vector<char> c(kChunk, 'k');
  return c;
}

void serviceWrite(benchmark::State& state) {
  benchConsole();
  for (auto _ : state) {
    int fd = fioOpen("mass:bench.bin", kFioWrite | kFioCreate | kFioTruncate);
    if (fd < 0) state.SkipWithError("open failed");
    // Write results are not checked, so the byte count below assumes every chunk was written.
    for (size_t done = 0; done < kFileBytes; done += kChunk) fioWrite(fd, chunk().data(), (int)kChunk);
    fioClose(fd);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileBytes);
}

void plainWrite(benchmark::State& state) {
  std::string path = benchConsole() + "/mass/bench.bin";
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) state.SkipWithError("open failed");
    for (size_t done = 0; done < kFileBytes; done += kChunk)
      benchmark::DoNotOptimize(::write(fd, chunk().data(), kChunk));
    ::close(fd);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileBytes);
}

void serviceRead(benchmark::State& state) {
  benchConsole();
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    int fd = fioOpen("mass:bench.bin", kFioRead);
    if (fd < 0) state.SkipWithError("open failed");
    // Reads until fioRead returns zero or a negative value. The bytes read are not counted.
    while (fioRead(fd, buf.data(), (int)kChunk) > 0) {
    }
    fioClose(fd);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileBytes);
}

void plainRead(benchmark::State& state) {
  std::string path = benchConsole() + "/mass/bench.bin";
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) state.SkipWithError("open failed");
    while (::read(fd, buf.data(), kChunk) > 0) {
    }
    ::close(fd);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFileBytes);
}

}  // namespace

// Write first: the read benchmarks read the file the writes leave.
BENCHMARK(serviceWrite)->Name("Storage/Write64MiB/fileService")->Unit(benchmark::kMillisecond)->UseRealTime();
// Registration order sets the run order, which the read benchmarks depend on.
BENCHMARK(plainWrite)->Name("Storage/Write64MiB/plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(serviceRead)->Name("Storage/Read64MiB/fileService")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainRead)->Name("Storage/Read64MiB/plain")->Unit(benchmark::kMillisecond)->UseRealTime();
