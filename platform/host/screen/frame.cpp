// The frame boundary: trace lines, the input script, screenshots, the
// frame limit and the window all move on when a frame is presented.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/screen/gs_host.h"
#include "platform/host/screen/png_host.h"
#include "platform/host/input/script.h"
#include "platform/host/screen/window_host.h"

namespace {
// Process-wide state reached only through fs(). Lines go to `sink` at once, but reach the trace
// file only through `pending`, which frameHostPresented writes out under a "frame N" header.
struct FrameState {
  uint64_t presented = 0;
  std::vector<std::string> pending;  // trace lines of the frame being drawn
  FILE* trace = nullptr;
  std::unique_ptr<ScriptRunner> script;
  std::vector<std::string>* sink = nullptr;  // tests read the trace here
};

FrameState& fs() {
  static FrameState s;
  return s;
}

// Backslash is doubled, bytes 0x20 to 0x7E are kept, and every other byte becomes \xHH in upper
// case. So 'A', a backslash and a newline give A\\\x0A, which keeps each trace line on one line
// and lets an escape be told from a literal backslash.
std::string escapeBytes(const char* bytes, size_t n) {
  std::string out;
  char buf[8];
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)bytes[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += (char)c;
    } else {
      // "\xHH" plus its terminator is 5 bytes, so the 8-byte buffer always fits.
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}
}  // namespace

void frameHostCaptureTrace(std::vector<std::string>* sink) { fs().sink = sink; }

void traceText(int x, int y, uint64_t colour, const char* bytes, size_t length) {
  // With neither a file nor a sink, the line is not even formatted.
  if (!fs().trace && !fs().sink) return;
  char head[64];
  // Only the low 32 bits of the colour are printed; the upper half of the 64-bit value is dropped.
  snprintf(head, sizeof head, "text %d %d 0x%08X ", x, y, (unsigned)(colour & 0xFFFFFFFFu));
  std::string line = head + escapeBytes(bytes, length);
  if (fs().sink) fs().sink->push_back(line);
  // `pending` grows only while a trace file is open, so a sink alone never piles up lines.
  if (fs().trace) fs().pending.push_back(line);
}

void traceGlyph(int x, int y, uint64_t colour, int number) {
  if (!fs().trace && !fs().sink) return;
  char line[80];
  snprintf(line, sizeof line, "glyph %d %d 0x%08X %d", x, y, (unsigned)(colour & 0xFFFFFFFFu), number);
  if (fs().sink) fs().sink->push_back(line);
  if (fs().trace) fs().pending.push_back(line);
}

void frameHostReset() {
  FrameState& s = fs();
  if (s.trace) fclose(s.trace);
  // Replacing the whole state also drops the script, the sink pointer and the frame count, which
  // starts again at 0.
  s = FrameState{};
}

int frameHostOpenTrace(const std::string& path) {
  FrameState& s = fs();
  if (s.trace) fclose(s.trace);
  // Closed on exec: a started program replaces this process and must not
  // inherit the trace.
  s.trace = fopen(path.c_str(), "wbe");
  return s.trace ? 0 : -1;
}

void frameHostSetScript(std::vector<ScriptStep> steps) {
  // A new runner replaces any earlier script and is started at once.
  fs().script = std::make_unique<ScriptRunner>(std::move(steps));
  fs().script->start();
}

uint64_t frameHostCount() { return fs().presented; }

void frameHostVsync() { windowHostPumpEvents(); }

void frameHostPresented() {
  FrameState& s = fs();
  // The count goes up before the header is written, so the first frame's header reads "frame 1". A
  // frame with no trace lines writes no header, so numbers in the file can skip.
  ++s.presented;
  if (s.trace && !s.pending.empty()) {
    fprintf(s.trace, "frame %llu\n", (unsigned long long)s.presented);
    for (const std::string& l : s.pending) fprintf(s.trace, "%s\n", l.c_str());
    // Each frame reaches the file whole, whatever way the run ends: a
    // program start replacing the process, a signal, a crash.
    fflush(s.trace);
  }
  // Cleared whether or not a file is open, so lines never carry over into the next frame.
  s.pending.clear();
  windowHostShowPicture();
  const HostOptions& o = hostConsole().options;
  // The run ends with status 0 as soon as the script's frameDone() returns false, or when the
  // count reaches maxFrames. With maxFrames 3 it ends after the third present; a negative value
  // means no limit.
  if (s.script && !s.script->frameDone()) hostEndRun(0, "");
  if (o.maxFrames >= 0 && (long)s.presented >= o.maxFrames) hostEndRun(0, "");
}

void frameHostFinish() {
  FrameState& s = fs();
  if (s.trace) {
    fflush(s.trace);
    fclose(s.trace);
    s.trace = nullptr;
  }
  windowHostClose();
}

int frameHostScreenshot(const std::string& path) {
  int w = 0, h = 0;
  std::vector<uint32_t> pic = gsHostPicture(&w, &h);
  return pngHostWrite(path, pic.data(), w, h);
}

void frameHostScreenshotNamed(const std::string& name) {
  const std::string& dir = hostConsole().options.screenshotDir;
  // An empty folder means the working directory, so the name "title" gives "./title.png".
  std::string path = dir.empty() ? std::string(".") : dir;
  path.append("/").append(name).append(".png");
  if (frameHostScreenshot(path) == 0)
    printf("screenshot: %s\n", path.c_str());
  else
    fprintf(stderr, "kestrelux: cannot write %s\n", path.c_str());
}

std::string frameHostScreenshotKey() {
  namespace fs = std::filesystem;
  const HostOptions& o = hostConsole().options;
  std::error_code ec;
  fs::path dir = o.screenshotDir;
  // With no folder given, it is "screenshots" beside the console folder: consoleDir "/a/console"
  // gives "/a/screenshots". If the absolute path fails, it falls back to a relative "screenshots".
  if (dir.empty()) dir = fs::absolute(o.consoleDir, ec).lexically_normal().parent_path() / "screenshots";
  if (ec) dir = "screenshots";
  // A failure to create the folder is not reported here; it shows up as a failed write below.
  fs::create_directories(dir, ec);
  // Numbered, never overwriting: an earlier picture stays.
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "kestrelux-%04d.png", n);
    const fs::path path = dir / name;
    if (fs::exists(path, ec)) continue;
    // A failed write ends the search instead of trying the next number. All 9999 names being taken
    // leads to the same error message.
    if (frameHostScreenshot(path.string()) != 0) break;
    printf("screenshot: %s\n", path.string().c_str());
    // Flushed so the path appears at once even when stdout is a pipe and block-buffered.
    fflush(stdout);
    return path.string();
  }
  fprintf(stderr, "kestrelux: cannot write a screenshot into %s\n", dir.string().c_str());
  return "";
}
