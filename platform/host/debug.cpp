#include "platform/debug.h"

#include <cstdarg>
#include <cstdio>

// The console's debug line goes to stderr so that stdout stays the started
// programs' own.
int dbgPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(stderr, format, ap);
  va_end(ap);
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
