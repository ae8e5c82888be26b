// The power-off service: closing the window (or a script's power request)
// presses the power button; the shutdown ends the run.
#include "platform/poweroff.h"

#include "platform/host/system/console.h"
#include "platform/host/system/poweroff_host.h"

namespace {
PoweroffCallback gCallback = nullptr;
void* gArg = nullptr;
bool gStarted = false;
}  // namespace

int poweroffInit() {
  gStarted = true;
  return 0;
}

void poweroffSetCallback(PoweroffCallback callback, void* arg) {
  gCallback = callback;
  gArg = arg;
}

void poweroffShutdown() { hostEndRun(0, "the console was switched off"); }

void poweroffHostPressButton() {
  // Without the service running the button cuts the power at once.
  if (gStarted && gCallback) {
    gCallback(gArg);
    return;
  }
  hostEndRun(0, "the console was switched off");
}

void poweroffHostReset() {
  gCallback = nullptr;
  gArg = nullptr;
  gStarted = false;
}
