// The window's cost: a still home screen left alone for 10 s in a real
// window (under Xvfb when there is no display), measured as the CPU time the
// program spends, against the goal of next to nothing.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/bench_display.h"

namespace {

// User plus system clock ticks of a process, from /proc.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

void BM_WindowIdleCpu(benchmark::State& state) {
  const std::string why = benchDisplay();
  if (!why.empty()) {
    state.SkipWithError(("no window measured: " + why).c_str());
    for (auto _ : state) {
    }
    return;
  }
  const std::string console = std::string(KX_BINARY_DIR) + "/bench-idle-console";
  const std::string copy = "rm -rf '" + console + "' && cp -r '" + KX_BINARY_DIR + "/sample-console' '" + console + "'";
  if (std::system(copy.c_str()) != 0) {
    state.SkipWithError("no sample console (build the sample-console target)");
    for (auto _ : state) {
    }
    return;
  }
  const long hz = sysconf(_SC_CLK_TCK);
  double share = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string bin = std::string(KX_BINARY_DIR) + "/kestrelux";
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(bin.c_str(), bin.c_str(), "--console", console.c_str(), (char*)nullptr);
      _exit(127);
    }
    // Started, drawn and settled on the still home screen first.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long before = cpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long after = cpuTicks(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (before < 0 || after < 0) state.SkipWithError("the program did not stay up");
    share += (double)(after - before) / (double)hz / 10.0;
  }
  state.counters["core_percent"] = benchmark::Counter(100.0 * share / (double)state.iterations());
  state.SetLabel("a still home screen, 10 s, window scale 2");
}
BENCHMARK(BM_WindowIdleCpu)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
