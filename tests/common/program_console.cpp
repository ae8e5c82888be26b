/*
 * Starts the virtual console for program-level tests and puts the program's globals back to their
 * starting values. startProgramConsole resets the host with the resident drivers, then the card
 * service, the handle table, the mount slots and the known partitions, in that order.
 * resetProgramState clears the message table, layout, display, launcher and browser state and
 * refills the settings. driveScreens readies the display and pads and then hands a parsed input
 * script to the frame host.
 */
#include "common/program_console.h"

#include <vector>

#include "browser/browser_state.h"
#include "browser/host_paths.h"
#include "launcher/state.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/input/script.h"
#include "platform/mcserv.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "settings/settings.h"
#include "ui/input.h"
#include "ui/messages.h"

void startProgramConsole(const std::string& dir, const std::string& extraModules) {
  HostOptions o;
  o.consoleDir = dir;
  o.headless = true;
  o.region = "ntsc";
  o.residentModules =
      "sio2man,padman,mcman,mcserv,IOX/File_Manager,IOX/File_Manager_Rpc,dev9_driver,atad_driver,hdd_driver,"
      "pfs_driver,usb_host_driver,usb_mass_driver,usb_kbd_driver,eth_driver,host_file_driver,cdfs_driver" +
      extraModules;
  hostResetConsole(o);
  mcInit();
  initHandleTable();
  releaseAllMountSlots();
  forgetHddPartitions();
}

void resetProgramState() {
  resetMessageTable();
  gLayout = ScreenLayout{};
  gDisplay = DisplayState{};
  gLauncher = LauncherState{};
  // Settings are filled with defaults first, and only then is the USB keyboard turned off.
  fillDefaultSettings(gSettings);
  gSettings.USBKBD_USED = 0;
  resetBrowserState();
  gHostListPresent = 0;
}

int driveScreens(const std::string& script, std::string& error) {
  initDisplay(kGsModeNtsc);
  gInput = InputState{};
  initPads();
  std::vector<ScriptStep> steps;
  // When the script does not parse, the frame host gets no steps, but the display and pads have
  // already been reset.
  if (parseScript(script, "script", steps, error) != 0) return -1;
  frameHostSetScript(steps);
  return 0;
}
