// The command line's jobs on the hard-disk image's games, run without a
// window: progress on stderr, exit status 0 only when the job is whole.
#pragma once
#include <string>

struct GameJob {
  std::string install;       // a disc image to install
  std::string title;         // its title (default: the startup file)
  uint32_t discType = 0;     // 0: told by the container
  std::string extract;       // a game (title or partition) to write out
  std::string extractTo;     // the ISO's PC path
  bool any() const { return !install.empty() || !extract.empty(); }
};
int runGameJob(const GameJob& job);
// Settles what a stopped install left on the image (at every start).
void settleGameInstalls();
