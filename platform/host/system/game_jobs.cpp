/*
 * Runs one command-line job on the hard-disk image's games, either installing a disc image or
 * writing a game out as an ISO, and reports progress and the outcome on stderr. runGameJob fills
 * the storage request, hands the storage layer a ProgressLine callback that limits output to about
 * one line a second, and turns a negative storage result into exit status 1. settleGameInstalls
 * asks the storage layer to clear installs a stopped run left unfinished and names each one it
 * removed.
 */
#include "platform/host/system/game_jobs.h"

#include <chrono>
#include <cstdio>

#include "platform/host/disks/hdl_install_host.h"

namespace {

// One progress line a second at most, and the last one always.
struct ProgressLine {
  const char* what;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), last{};
  bool operator()(uint64_t done, uint64_t total) {
    auto now = std::chrono::steady_clock::now();
    // Calls within a second of the last printed line print nothing but still answer true, so the
    // job goes on; done reaching total always prints.
    if (done < total && now - last < std::chrono::seconds(1)) return true;
    last = now;
    const double secs = std::chrono::duration<double>(now - start).count();
    // Time left scales the elapsed time by the remaining share: 30 s for 256 of 1024 MB gives
    // 30*768/256 = 90 s, printed as 1:30; with nothing done yet it is left out.
    const long left = done ? (long)(secs * (double)(total - done) / (double)done) : -1;
    std::fprintf(stderr, "%s: %3d%%  %llu of %llu MB", what, total ? (int)(done * 100 / total) : 100,
                 (unsigned long long)(done >> 20), (unsigned long long)(total >> 20));
    if (left >= 0) std::fprintf(stderr, "  %ld:%02ld left", left / 60, left % 60);
    std::fprintf(stderr, "\n");
    return true;
  }
};

}  // namespace

int runGameJob(const GameJob& job) {
  // A set install field makes the job an install; only otherwise does it extract.
  if (!job.install.empty()) {
    storage::GameInstall in;
    in.source = job.install;
    in.title = job.title;
    in.discType = job.discType;
    ProgressLine line{"installing"};
    in.progress = [&](uint64_t d, uint64_t t) { return line(d, t); };
    int r = storage::imageInstallGame(in);
    if (r < 0) {
      std::fprintf(stderr, "kestrelux: %s: %s\n", job.install.c_str(), in.why.c_str());
      return 1;
    }
    std::fprintf(stderr, "kestrelux: installed %s as %s\n", job.install.c_str(), in.partition.c_str());
    return 0;
  }
  std::string why;
  ProgressLine line{"extracting"};
  int r = storage::imageExtractGame(job.extract, job.extractTo, [&](uint64_t d, uint64_t t) { return line(d, t); },
                                    why);
  if (r < 0) {
    std::fprintf(stderr, "kestrelux: %s: %s\n", job.extract.c_str(), why.c_str());
    return 1;
  }
  std::fprintf(stderr, "kestrelux: wrote %s\n", job.extractTo.c_str());
  return 0;
}

void settleGameInstalls() {
  std::vector<std::string> removed;
  storage::settleImageInstalls(removed);
  for (const std::string& name : removed)
    std::fprintf(stderr, "kestrelux: removed %s, an install a stopped run left unfinished\n", name.c_str());
}
