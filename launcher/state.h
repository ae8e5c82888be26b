// Program-wide state of the launcher: where the program started, what the
// launcher last reported, and the countdowns of the home screen.
#pragma once
#include <cstdint>

constexpr int kLauncherMessageSize = 1024;

struct LauncherState {
  char launchDir[1024 + 1] = "";
  char settingsName[15 + 1] = "KESTRELUX.CNF";
  char message[kLauncherMessageSize + 1] = "";
  int frameRate = 60;        // 60 NTSC console, 50 PAL console (by region)
  int32_t initDelay = 0;     // frames
  int32_t autoLaunch = 0;    // frames
  int halted = 0;
  int cursorMode = 0;
  int cursorIndex = 0;
  int pageCount = 1;         // Menu_Pages copied at start-up
  int swapKeys = 0;          // GUI_Swap_Keys copied at start-up
  int powerOffDelay = 0;
  int lastDiscType = -1;
  int noDiscSeen = 0;
  int settingsIndex = 0;     // current numbered settings file
  unsigned redraw = 0;       // this frame's redraw flags
  unsigned prevRedraw = 0;   // the previous frame's
};

extern LauncherState gLauncher;

// The auto-launch countdown in frames for a timer in seconds: one second more
// than the timer, kept within the counter's range (a timer of 99999999999
// saturates to a very long wait, never overflows into an at-once launch).
inline int32_t countdownFrames(int timerSeconds, int frameRate) {
  const long long frames = (static_cast<long long>(timerSeconds) + 1) * frameRate;
  return static_cast<int32_t>(frames < INT32_MIN ? INT32_MIN : frames > INT32_MAX ? INT32_MAX : frames);
}

constexpr unsigned kRedrawFirst = 1;
constexpr unsigned kRedrawPress = 2;
constexpr unsigned kRedrawDisc = 4;
constexpr unsigned kRedrawCount = 8;
