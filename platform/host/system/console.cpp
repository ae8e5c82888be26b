// The virtual console's shared state: options, console.cfg and the clock.
#include "platform/host/system/console.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host/screen/frame_host.h"
#include "platform/host/screen/gs_host.h"
#include "platform/host/input/input_host.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/system/kernel_host.h"
#include "platform/host/system/poweroff_host.h"
#include "platform/host/system/timer_host.h"
#include "platform/host/files/storage_host.h"

namespace {
// The one console state hostConsole() hands out; hostResetConsole refills its options, config
// maps, region and time mode for each run.
HostConsole gConsole;
// Counts elapsed in virtual-time mode; only hostAdvanceCounts and hostAdvanceToVblank move it, and
// a reset sets it back to 0.
uint64_t gVirtualCounts = 0;
// Origin for real-time counts and for the vblank sleep targets; each console reset moves it to the
// moment of the reset.
std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();
int64_t gClockStartUnix = 0;  // console.cfg "clock", 0 when the PC's clock is used

// Strips spaces, tabs and line ends from both ends; an all-blank string gives an empty one.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// "YYYY-MM-DD hh:mm:ss" as a UTC moment (the console shows it as it stands).
bool parseClock(const std::string& text, int64_t& unixSeconds) {
  std::tm tm{};
  if (sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
             &tm.tm_min, &tm.tm_sec) != 6)
    return false;
  // Fields are range-checked as written and only then turned into struct tm's offsets (year minus
  // 1900, month minus 1); e.g. "2030-01-02 03:04:05" passes, timegm reads it as UTC, and nine
  // hours are taken off.
  if (tm.tm_year < 1970 || tm.tm_year > 2099 || tm.tm_mon < 1 || tm.tm_mon > 12 ||
      tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // The console keeps Japan time; the clock value is that local time.
  unixSeconds = timegm(&tm) - 9 * 3600;
  return true;
}
}  // namespace

HostConsole& hostConsole() { return gConsole; }

namespace {
// Every key console.cfg may hold (docs/console-folder.md). A misspelt key
// would otherwise be a setting silently not made, e.g. "mcl" for "mc1".
bool knownConfigKey(const std::string& key) {
  // The caller lower-cases keys before the lookup, so the list holds lower-case names only.
  static const char* const kKeys[] = {
      "region", "disc", "mc0", "mc1", "cdrom0", "mc0_type", "mc1_type", "hdd0", "hdd", "hdd_size_mb",
      "clock", "native_programs", "mass_size_mb", "host_size_mb", "read_error", "lost_write",
      "rename_error", "fail_once"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}
}  // namespace

int hostLoadConsoleConfig(const std::string& consoleDir, std::string& error) {
  // Both maps are emptied first so a reload keeps no key the file no longer holds; a missing file
  // leaves them empty and still succeeds.
  gConsole.config.clear();
  gConsole.configLine.clear();
  std::string path = consoleDir + "/console.cfg";
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;  // every entry has a default
  std::string line;
  int lineNo = 0;
  // Each line is trimmed, blank and '#' lines are skipped, and the first bad line stops the read
  // with its line number in the message.
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
      error = path + ":" + std::to_string(lineNo) + ": expected \"key = value\"";
      return -1;
    }
    // Only the first '=' splits, so a value may itself contain '='; a key given twice keeps the
    // later value and line number.
    std::string key = trim(t.substr(0, eq));
    for (char& c : key) c = (char)tolower((unsigned char)c);
    if (!knownConfigKey(key)) {
      error = path + ":" + std::to_string(lineNo) + ": unknown key \"" + key +
              "\" (the keys are in docs/console-folder.md)";
      return -1;
    }
    gConsole.config[key] = trim(t.substr(eq + 1));
    gConsole.configLine[key] = lineNo;
  }
  // Values are checked after the whole file is read, so an unknown key on any line is reported
  // before a bad region or clock.
  std::string region = hostConfig("region", "ntsc");
  if (region != "ntsc" && region != "pal") {
    error = path + ": region must be ntsc or pal";
    return -1;
  }
  std::string clock = hostConfig("clock");
  // Cleared first, so a file without "clock" makes hostWallClockUnix fall back to the PC's clock
  // or the fixed headless start.
  gClockStartUnix = 0;
  if (!clock.empty() && !parseClock(clock, gClockStartUnix)) {
    error = path + ": clock must be YYYY-MM-DD hh:mm:ss";
    return -1;
  }
  return 0;
}

std::string hostConfig(const std::string& key, const std::string& fallback) {
  auto it = gConsole.config.find(key);
  return it == gConsole.config.end() ? fallback : it->second;
}

// Letters, digits and . _ - / : + pass unchanged; every other byte becomes '%' and two upper-case
// hex digits, e.g. ';' gives %3B and a space %20, so ',', ';', '=' and '%' never appear bare.
std::string envEncode(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '+') {
      out += (char)c;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string envDecode(std::string_view text) {
  // One hex digit of either case to 0..15, anything else to -1.
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; otherwise it is copied as it stands,
    // including a cut-off escape at the end.
    if (text[i] == '%' && i + 2 < text.size() + 0 && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += (char)(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void hostResetConsole(const HostOptions& options) {
  gConsole.options = options;
  std::string err;
  // A bad console.cfg is reported but the reset goes on, using whatever entries were read before
  // the failing line.
  if (hostLoadConsoleConfig(options.consoleDir, err) < 0) fprintf(stderr, "kestrelux: %s\n", err.c_str());
  // The command line's region wins over console.cfg's; any value other than "pal" runs as NTSC.
  std::string region = options.region.empty() ? hostConfig("region", "ntsc") : options.region;
  gConsole.pal = region == "pal";
  // Virtual time only for headless runs not asked to run in real time; a windowed run follows the
  // PC's clock.
  gConsole.virtualTime = options.headless && !options.realtime;
  gVirtualCounts = 0;
  gStart = std::chrono::steady_clock::now();
  iopHostReset(options.residentModules);
  frameHostReset();
  kernelHostReset();
  timerHostReset();
  padHostReset();
  poweroffHostReset();
  gsHostReset();
  storageHostReset();
}

// Counts per frame: 576000/50 = 11520 for PAL, 576000/60 = 9600 for NTSC.
uint32_t hostCountsPerFrame() { return gConsole.pal ? 576000 / 50 : 576000 / 60; }

uint64_t hostNowCounts() {
  if (gConsole.virtualTime) return gVirtualCounts;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - gStart).count();
  // The 128-bit product keeps ns * 576000 from overflowing; e.g. 1.5 s = 1 500 000 000 ns gives
  // 864 000 counts.
  return (uint64_t)((__int128)ns * 576000 / 1000000000);
}

void hostAdvanceCounts(uint64_t counts) {
  // Ignored in real time, where the clock moves on its own.
  if (gConsole.virtualTime) gVirtualCounts += counts;
}

void hostAdvanceToVblank() {
  uint64_t per = hostCountsPerFrame();
  if (gConsole.virtualTime) {
    // Always moves to the next frame boundary, even from one: at 9600 per frame, 9600 becomes
    // 19200 and 12000 becomes 19200.
    gVirtualCounts = (gVirtualCounts / per + 1) * per;
    return;
  }
  // Real time: sleep until the next vertical blank of the console's rate.
  uint64_t now = hostNowCounts();
  uint64_t next = (now / per + 1) * per;
  // The boundary is converted back into nanoseconds from gStart, so wake-ups land on multiples of
  // the frame length instead of drifting by each call's own delay.
  auto target = gStart + std::chrono::nanoseconds((int64_t)((__int128)next * 1000000000 / 576000));
  std::this_thread::sleep_until(target);
}

int64_t hostWallClockUnix() {
  // Whole seconds of the run, so a configured clock advances with virtual or real time alike.
  int64_t runSeconds = (int64_t)(hostNowCounts() / 576000);
  if (gClockStartUnix != 0) return gClockStartUnix + runSeconds;
  // Without a configured clock, headless virtual-time runs start from a fixed moment, so their
  // clock reads the same in every run.
  if (gConsole.virtualTime) return 1767225600 + runSeconds;  // headless without a clock: fixed
  return (int64_t)std::time(nullptr);
}

void hostEndRun(int status, const char* why) {
  // The frame host is finished first so its trace and screenshots are complete before the message
  // and the process exit.
  frameHostFinish();
  if (why && *why) fprintf(stderr, "kestrelux: %s\n", why);
  fflush(stdout);
  std::exit(status);
}
