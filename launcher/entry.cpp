// The program's entry: the start-up sequence once, then the launcher loop,
// one pass per displayed frame.
#include "launcher/entry.h"

#include "browser/browser_state.h"
#include "launcher/launch.h"
#include "launcher/launcher_menu.h"
#include "launcher/modules.h"
#include "launcher/state.h"
#include "platform/cdvd.h"
#include "platform/iop.h"
#include "platform/mcserv.h"
#include "settings/network.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/clock.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {
// The launch directory: the start path cut after its last "/", else "\",
// else ":"; with none of them the whole path.
void setLaunchDir(const char* startPath) {
  // "mc0:/BOOT/BOOT.ELF" becomes "mc0:/BOOT/".
  snprintf(gLauncher.launchDir, sizeof gLauncher.launchDir, "%s", startPath);
  char* cut = strrchr(gLauncher.launchDir, '/');
  if (!cut) cut = strrchr(gLauncher.launchDir, '\\');
  if (!cut) cut = strrchr(gLauncher.launchDir, ':');
  if (cut) cut[1] = 0;
}

void countdownTest(int32_t remaining) {
  // Marks a redraw once per second as the counter falls. At 60 frames per second it fires at 119,
  // 59 and so on.
  if (remaining % gLauncher.frameRate == gLauncher.frameRate - 1) gLauncher.redraw |= kRedrawCount;
}

// Each call stops the disc, then reads its type. Only a type change asks for a redraw. Types
// outside 0 to 4 show the stop message just once after a no-disc reading, because that clears the
// flag.
void discWatch() {
  cdStop();
  int type = cdGetDiscType();
  if (type != gLauncher.lastDiscType) gLauncher.redraw |= kRedrawDisc;
  gLauncher.lastDiscType = type;
  if (type == 0) {
    snprintf(gLauncher.message, sizeof gLauncher.message, "%s", messageText(kMsgNoDisc));
    gLauncher.noDiscSeen = 1;
  } else if (type >= 1 && type <= 4) {
    snprintf(gLauncher.message, sizeof gLauncher.message, "%s", messageText(kMsgDetectingDisc));
  } else if (gLauncher.noDiscSeen) {
    snprintf(gLauncher.message, sizeof gLauncher.message, "%s", messageText(kMsgStopDisc));
    gLauncher.noDiscSeen = 0;
  }
}

void startUp(const char* startPath) {
  iopRpcInit();
  moduleCensus();
  loadRomModules();
  mcInit();
  initHandleTable();
  resetMessageTable();
  markStartPathModules(startPath);
  setLaunchDir(startPath);
  forgetRememberedFolder();
  // Offsets are first set from the console's region. After the settings load they are set again:
  // TV_mode 2 forces PAL, 1 forces NTSC, and any other value follows the console.
  bool pal = consoleIsPal();
  gLauncher.frameRate = pal ? 50 : 60;
  setDefaultOffsets(pal);
  snprintf(gLauncher.settingsName, sizeof gLauncher.settingsName, "KESTRELUX.CNF");
  int loaded = loadConfig(gLauncher.message, gLauncher.settingsName);
  std::string tail = loadMessageTail(gLauncher.message, loaded);
  // Init_Delay is in seconds, kept as a count of frames.
  gLauncher.initDelay = gSettings.Init_Delay * gLauncher.frameRate;
  bool palScreen = gSettings.TV_mode == 2 || (gSettings.TV_mode != 1 && pal);
  setDefaultOffsets(palScreen);
  gLauncher.pageCount = gSettings.Menu_Pages;
  gLauncher.swapKeys = gSettings.GUI_Swap_Keys;
  gInput.swapKeys = gSettings.GUI_Swap_Keys;
  if (gSettings.Init_Reset_IOP) {
    resetIop();
    // When the launcher itself came from mass:, the patches and the USB mass driver are loaded
    // right after the reset.
    if (strncmp(gLauncher.launchDir, "mass:", 5) == 0) {
      applyIopPatches();
      loadUsbMass();
    }
  }
  readIpConfig();
  initPads();
  applyIopPatches();
  if (gSettings.Init_CDVD_Check) loadDiscDrivers();
  initDisplay(palScreen ? kGsModePal : kGsModeNtsc);
  clearScreen(0);
  if (gSettings.USBKBD_USED) startUsbKeyboard();
  startMillisecondClock();
  millisecondsNow();
  selectFont("");
  applyLanguageFile();
  selectFont(gSettings.FONT_FILE);
  loadJpegTexture(0, nullptr, 0);
  clearScreen(0);
  rewordLoadMessage(gLauncher.message, loaded, tail);
  applyCnfPath();
  gLauncher.autoLaunch = countdownFrames(gSettings.LK_auto_Timer, gLauncher.frameRate);
  gLauncher.redraw = kRedrawFirst;
}

void launcherLoop() {
  for (;;) {
    if (gSettings.Init_CDVD_Check) discWatch();
    if (gLauncher.powerOffDelay && --gLauncher.powerOffDelay == 0) launchPowerOffFollowUp();
    if (gLauncher.initDelay) {
      countdownTest(--gLauncher.initDelay);
    } else if (gLauncher.autoLaunch && !gLauncher.halted) {
      countdownTest(--gLauncher.autoLaunch);
    }
    // Drawing also happens on the frame after a redraw request, so each change is drawn twice.
    if (gLauncher.redraw || gLauncher.prevRedraw) drawLauncherMenu();
    presentFrame();
    gLauncher.prevRedraw = gLauncher.redraw;
    gLauncher.redraw = 0;
    // Pads are ignored until the start-up delay has run out.
    if (gLauncher.initDelay == 0) {
      awaitAnyPad();
      if (pollInput() && gInput.newPresses) {
        gLauncher.redraw |= kRedrawPress;
        handleLauncherPress(gInput.newPresses);
      }
    }
    // The loop keeps waiting while at least one whole second of the auto-launch countdown remains.
    // At 60 frames per second, 59 frames left gives 0 and falls through. An unset timer falls
    // through on every pass.
    if (gLauncher.autoLaunch / gLauncher.frameRate) continue;
    if (gSettings.LK_Path[0][0] && !gLauncher.cursorMode && !gLauncher.halted) {
      char path[kMaxPath + 1];
      snprintf(path, sizeof path, "%s", gSettings.LK_Path[0]);
      launchPath(path);
      gLauncher.redraw |= kRedrawCount;
      // halted allows only one automatic attempt, and it also stops the countdown in later passes.
      gLauncher.halted = 1;
    }
  }
}
}  // namespace

int kestreluxMain(int argc, char** argv) {
  // Without arguments, the start path is empty.
  const char* startPath = argc > 0 && argv && argv[0] ? argv[0] : "";
  startUp(startPath);
  launcherLoop();
  return 0;
}
