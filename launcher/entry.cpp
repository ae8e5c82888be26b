#include "launcher/entry.h"

#include "platform/gs.h"
#include "platform/iop.h"

// Until the start-up sequence lands: a screen that is cleared and presented
// every frame.
int kestreluxMain(int argc, char** argv) {
  iopRpcInit();
  GsContext* gs = gsInitContext(kGsModeNtsc, 0x180000, 0x40000);
  gsInitScreen(gs);
  for (;;) {
    gsClear(gs, gsRgba(0x80, 0x80, 0x80, 0));
    gsFillRect(gs, 16, 16, 200, 40, 0, gsRgba(0, 0, 0x60, 0));
    gsSyncFlip(gs);
    gsQueueExec(gs);
  }
}
