// The memory-card fallback of the settings reader and writer.
#include "settings/card_port.h"

#include <cstdio>
#include <cstring>

#include "platform/fileio.h"
#include "platform/mcserv.h"

// Asks each port in turn for its card information and waits for it; a port whose request is
// refused, or whose wait finds nothing pending, is skipped. Only kMcCardSeen and kMcNewCard count,
// so an unformatted card (-2) or an empty slot moves on to the next port.
int firstFormattedCardPort() {
  for (int port = 0; port < 2; ++port) {
    int type = 0;
    int freeCount = 0;
    int formatted = 0;
    int result = kMcErrNoCard;
    if (mcGetInfo(port, 0, &type, &freeCount, &formatted) < 0) continue;
    if (mcSync(&result) != 1) continue;
    if (result == kMcCardSeen || result == kMcNewCard) return port;
  }
  return -1;
}

int settingsCardPort(const char* launchDir) {
  // The third character minus '0' is taken as is: "mc1:/APPS/" gives 1, while "mcX:" gives a value
  // outside 0 and 1 that callers must reject.
  if (std::strncmp(launchDir, "mc", 2) == 0) return launchDir[2] - '0';
  return firstFormattedCardPort();
}

bool cardConfigFolderExists(int port) {
  if (port != 0 && port != 1) return false;
  char folder[32];
  std::snprintf(folder, sizeof folder, "mc%d:/SYS-CONF", port);
  const int fd = fioDopen(folder);
  if (fd < 0) return false;
  fioDclose(fd);
  return true;
}
