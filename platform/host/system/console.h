// The virtual console on the PC: the options of the run, the console folder
// and its console.cfg, and the virtual clock that every host service shares.
// Only platform/host/ and the host main include this.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct HostOptions {
  std::string consoleDir = "console";
  std::string startPath = "mc0:/BOOT/BOOT.ELF";
  std::string region;  // "ntsc", "pal" or empty (console.cfg decides)
  bool headless = false;
  bool realtime = false;
  std::string inputScript;
  long maxFrames = -1;
  std::string screenshotDir;
  std::string textTrace;
  int scale = 2;
  std::string residentModules;  // comma-separated names
  std::string execCmd;          // command for programs not built for this PC
  std::string debugConsole;     // where the console's debug lines go: a file, "-" stderr, "" nowhere
};

struct HostConsole {
  HostOptions options;
  std::map<std::string, std::string> config;  // console.cfg, keys lower case
  std::map<std::string, int> configLine;      // where each key stands in console.cfg
  bool pal = false;
  bool virtualTime = true;
};

HostConsole& hostConsole();

// Reads console.cfg (missing file: defaults). Answers 0, or -1 with a one-line
// message in `error`.
int hostLoadConsoleConfig(const std::string& consoleDir, std::string& error);
// A console.cfg value, or `fallback` when absent.
std::string hostConfig(const std::string& key, const std::string& fallback = "");
// The console state handed to the next program travels in its environment;
// each field is percent-encoded so that no byte of a path or name (";", "=",
// ",", a line end) can change the structure around it.
std::string envEncode(std::string_view text);
std::string envDecode(std::string_view text);
// Says on the error output, once, what is wrong with the files console.cfg
// puts in the slots, the drive and the disk: a file that is not there, an
// image that cannot be written, a disk image too short to be a disk.
void hostReportConsoleMedia();
// Resets every host service to a fresh console (used by tests and at start).
void hostResetConsole(const HostOptions& options);

// Virtual time in timer-0 counts (576 000 per second) since the console was
// started. In headless mode it moves only when the program reads the timer
// (+1 ms) or flips a frame (to the next vertical blank); otherwise it follows
// the PC's monotonic clock.
uint64_t hostNowCounts();
void hostAdvanceCounts(uint64_t counts);
void hostAdvanceToVblank();
uint32_t hostCountsPerFrame();

// Unix seconds of the console's wall clock (Japan time is applied by callers
// that stamp card times): console.cfg "clock" start plus the run's own time,
// or the PC's clock.
int64_t hostWallClockUnix();

// Called when the run ends normally (power-off, exit to browser, script end):
// flushes the trace and screenshots, then ends the process with `status`.
[[noreturn]] void hostEndRun(int status, const char* why);
