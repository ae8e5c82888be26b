// The paste engine's figures that need no device: buffer caps, the progress
// box text and the one spelling of a path.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/device_path.h"
#include "browser/paste.h"
#include "ui/messages.h"

// Picks a copy buffer size from the destination's device prefix first and the source's after, and
// the first match wins, so a copy onto mass gets 50000 bytes even from host. Turns one sample of
// bytes and milliseconds into a current speed and time left. Lays out the progress box's lines
// with a bounded appending helper that stops at the buffer's end. Gives each path one spelling, so
// two paths can be compared as plain strings.
int pasteBufferCap(const char* dest, const char* source) {
  if (startsWith(dest, "mass")) return 50000;
  if (startsWith(dest, "mc")) return 125000;
  if (startsWith(source, "mc")) return 200000;
  if (startsWith(dest, "host")) return 350000;
  if (startsWith(source, "mass")) return 500000;
  if (startsWith(source, "host")) return 500000;
  return 1048576;
}

void progressSample(ProgressFigures& f, uint64_t bytes, uint64_t elapsedMs, uint64_t remaining) {
  f.remainTime = -1;
  // Speed stays -1 (Unknown) when no time has passed; zero bytes over some time reads as 0. Time
  // left is known only for a positive speed.
  if (bytes == 0) {
    f.speed = elapsedMs == 0 ? -1 : 0;
    return;
  }
  if (elapsedMs == 0) {
    f.speed = -1;
    return;
  }
  // Example: 50000 bytes in 100 ms give 500000 bytes/sec, and with 1000000 bytes remaining that is
  // 2 seconds left.
  f.speed = (int64_t)(bytes * 1000 / elapsedMs);
  if (f.speed > 0) f.remainTime = (int64_t)(remaining / (uint64_t)f.speed);
}

namespace {

// Appends with snprintf semantics, never past the end.
void add(char* out, size_t size, size_t& n, const char* format, ...) __attribute__((format(__printf__, 4, 5)));
void add(char* out, size_t size, size_t& n, const char* format, ...) {
  if (n >= size) return;
  va_list args;
  va_start(args, format);
  const int w = std::vsnprintf(out + n, size - n, format, args);
  va_end(args);
  // On truncation n stops at size - 1, the terminator's place, so later appends write only that
  // terminator.
  if (w > 0) n = n + (size_t)w < size ? n + (size_t)w : size - 1;
}

// Up to 1024 bytes/sec shows bytes, and above that whole kilobytes, so 1536 reads as 1.
void addSpeed(char* out, size_t size, size_t& n, int64_t speed) {
  if (speed < 0) add(out, size, n, "%s", messageText(kMsgUnknown));
  else if (speed <= 1024) add(out, size, n, "%d %s/sec", (int)speed, messageText(kMsgBytes));
  else add(out, size, n, "%d %s/sec", (int)(speed / 1024), messageText(kMsgKbytes));
}

}  // namespace

void formatProgress(char* out, size_t size, const ProgressFigures& f) {
  if (size == 0) return;
  out[0] = 0;
  size_t n = 0;
  add(out, size, n, "%s : %s", messageText(kMsgPastingFile), f.name);
  add(out, size, n, "\n%s : ", messageText(kMsgRemainSize));
  if (f.remaining <= 1024) add(out, size, n, "%lu %s", (unsigned long)f.remaining, messageText(kMsgBytes));
  else add(out, size, n, "%lu %s", (unsigned long)(f.remaining >> 10), messageText(kMsgKbytes));
  add(out, size, n, "\n%s: ", messageText(kMsgCurrentSpeed));
  addSpeed(out, size, n, f.speed);
  add(out, size, n, "\n%s : ", messageText(kMsgRemainTime));
  // Example: 3725 seconds show as 1 h 2 m 5 sec.
  const int64_t t = f.remainTime;
  if (t < 0) add(out, size, n, "%s", messageText(kMsgUnknown));
  else if (t < 60) add(out, size, n, "%d sec", (int)t);
  else if (t < 3600) add(out, size, n, "%d m %d sec", (int)(t / 60), (int)(t % 60));
  else add(out, size, n, "%d h %d m %d sec", (int)(t / 3600), (int)(t % 3600 / 60), (int)(t % 60));
  add(out, size, n, "\n\n%s: ", messageText(kMsgWrittenTotal));
  add(out, size, n, "%ld %s", (long)(f.written >> 10), messageText(kMsgKbytes));
  add(out, size, n, "\n%s: ", messageText(kMsgAverageSpeed));
  addSpeed(out, size, n, f.averageSpeed);
}

bool canonicalPath(const char* path, char* out, size_t size) {
  const char* colon = std::strchr(path, ':');
  if (!colon || size == 0) return false;
  std::string device(path, (size_t)(colon - path));
  for (char& c : device) c = (char)std::tolower((unsigned char)c);
  // mass0 and mass are one device, and only its names are folded to upper case.
  if (device == "mass0") device = "mass";
  const bool foldCase = device == "mass";
  std::string result = device + ":";
  const char* p = colon + 1;
  while (*p) {
    while (*p == '/' || *p == '\\') ++p;
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    std::string name(p, (size_t)(end - p));
    p = end;
    // Empty names from repeated separators and "." are dropped, so "mc0:/A//./B/" becomes
    // "mc0:/A/B"; ".." is kept as a name.
    if (name.empty() || name == ".") continue;
    if (foldCase)
      for (char& c : name) c = (char)std::toupper((unsigned char)c);
    result += "/" + name;
  }
  // The terminator must fit too; on false, out is left untouched.
  if (result.size() + 1 > size) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}
