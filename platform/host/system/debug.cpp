#include "platform/debug.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/host/system/debug_host.h"

namespace {
// The console's debug console: nowhere by default, so stderr carries only the
// program's own errors and stdout stays the started programs' own.
FILE* gDebugConsole = nullptr;
}  // namespace

int debugHostOpen(const std::string& where) {
  if (gDebugConsole && gDebugConsole != stderr) fclose(gDebugConsole);
  gDebugConsole = nullptr;
  if (where.empty()) return 0;
  if (where == "-") {
    gDebugConsole = stderr;
    return 0;
  }
  gDebugConsole = fopen(where.c_str(), "ae");
  return gDebugConsole ? 0 : -1;
}

int dbgPrintf(const char* format, ...) {
  if (!gDebugConsole) return 0;
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(gDebugConsole, format, ap);
  va_end(ap);
  fflush(gDebugConsole);
  return n;
}

int conPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(stdout, format, ap);
  va_end(ap);
  fflush(stdout);
  return n;
}
