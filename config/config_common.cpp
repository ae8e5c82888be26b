// What every configuration screen shares: the hint forms, the port-free
// launch path and the colour-component arithmetic.
#include <cstdio>
#include <cstring>

#include "config/config_menu.h"
#include "storage/storage.h"
#include "ui/input.h"
#include "ui/messages.h"

std::string twoButtonHint(int first, int second) {
  char buf[256];
  std::snprintf(buf, sizeof buf, gInput.swapKeys ? "\xFF" "1:%s \xFF" "0:%s" : "\xFF" "0:%s \xFF" "1:%s",
                messageText(first), messageText(second));
  return buf;
}

std::string oneButtonHint(int message) {
  char buf[160];
  std::snprintf(buf, sizeof buf, gInput.swapKeys ? "\xFF" "1:%s" : "\xFF" "0:%s", messageText(message));
  return buf;
}

std::string withReturn(const std::string& hint) {
  return hint + " \xFF" "3:" + messageText(kMsgReturn);
}

void makePortFree(char* path) {
  if (std::strncmp(path, "mc0", 3) != 0 && std::strncmp(path, "mc1", 3) != 0) return;
  // Built in a separate buffer: the text moves onto itself otherwise.
  char portFree[kMaxPath + 1];
  std::snprintf(portFree, sizeof portFree, "mc%s", path + 3);
  std::memcpy(path, portFree, std::strlen(portFree) + 1);
}

uint32_t directionKey(uint32_t presses) {
  for (uint32_t key : {kPadUp, kPadDown, kPadLeft, kPadRight})
    if (presses & key) return key;
  return 0;
}

int stepComponent(int value, int step) {
  const int v = value + step;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}
