// The benchmarks' console: headless, no console folder, the built-in texts,
// default settings and an NTSC display.
#pragma once
#include <string>

#include "platform/mcserv.h"
#include "storage/storage.h"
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

// A console on the folder `dir` with the given modules already resident:
// cards, the handle table, the texts and the default settings ready.
inline void startBenchConsole(const std::string& dir, const char* residentModules) {
  HostOptions o;
  o.headless = true;
  o.consoleDir = dir;
  o.residentModules = residentModules;
  hostResetConsole(o);
  mcInit();
  initHandleTable();
  resetMessageTable();
  setDefaultOffsets(false);
  fillDefaultSettings(gSettings);
}
