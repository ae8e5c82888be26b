// The benchmarks' console: headless, no console folder, the built-in texts,
// default settings and an NTSC display.
#pragma once
#include "platform/host/system/console.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/messages.h"

inline void startBenchDisplay() {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  hostResetConsole(o);
  resetMessageTable();
  setDefaultOffsets(false);
  fillDefaultSettings(gSettings);
  initDisplay(kGsModeNtsc);
}
