/*
 * Probes the network host for its list file and converts paths between "/" and "\" separators;
 * probeHost loads the host driver first and stores its answer in gHostListPresent for the listing
 * code.
 */
#include "browser/host_paths.h"

#include "launcher/modules.h"
#include "platform/fileio.h"

int gHostListPresent = 0;

int probeHost() {
  loadHostDriver();
  int fd = fioOpen("host:elflist.txt", kFioRead);
  gHostListPresent = fd >= 0;
  if (fd >= 0) fioClose(fd);
  return gHostListPresent;
}

namespace {
// Copies at most 1024 characters, replacing one separator by the other.
void convert(char* dst, const char* src, char from, char to) {
  int i = 0;
  // dst needs room for 1025 bytes: up to 1024 copied characters plus the terminator.
  for (; i < 1024 && src[i]; ++i) dst[i] = src[i] == from ? to : src[i];
  dst[i] = 0;
}
}  // namespace

void toHostPath(char* dst, const char* src) { convert(dst, src, '/', '\\'); }
void fromHostPath(char* dst, const char* src) { convert(dst, src, '\\', '/'); }
