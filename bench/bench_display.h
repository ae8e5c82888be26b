// A display for the benchmarks that measure a real window: the one the
// session has, else an Xvfb server started once for the run (ended when the
// run ends).
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// "" when a display is there (DISPLAY set), else why there is none.
inline std::string benchDisplay() {
  static std::string why = [] {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return std::string();
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return std::string("no display and no Xvfb (make bench installs it)");
    static pid_t server = fork();
    if (server == 0) {
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", ":93", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", (char*)nullptr);
      _exit(127);
    }
    std::atexit([] {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    });
    setenv("DISPLAY", ":93", 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return std::string();
  }();
  return why;
}
