// Driver modules and device readiness. Every module carries a loaded flag,
// set when its first load is attempted whatever the result, so a device's
// drivers are tried once per IOP life, in dependency order.
#include "launcher/modules.h"

#include "launcher/module_images.h"
#include "launcher/state.h"
#include "platform/cdvd.h"
#include "platform/debug.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/iop.h"
#include "platform/kernel.h"
#include "platform/mcserv.h"
#include "platform/poweroff.h"
#include "platform/usbkbd.h"
#include "settings/network.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/header.h"
#include "ui/messages.h"
#include "platform/starts_with.h"

// Shared by every loader below. resetIop clears the group and network/USB flags and the census
// resets the rest.
ModuleFlags gModules;

namespace {

// A module name paired with a pointer to its flag, so one loop can set every flag.
struct CensusEntry {
  const char* name;
  bool ModuleFlags::*flag;
};

// Modules that may already be resident, found on the IOP by name. This includes ROM modules that
// have no embedded image.
const CensusEntry kCensus[] = {
    {"sio2man", &ModuleFlags::sio2man},
    {"mcman", &ModuleFlags::mcman},
    {"mcserv", &ModuleFlags::mcserv},
    {"padman", &ModuleFlags::padman},
    {"fakehost", &ModuleFlags::fakehost},
    {"Poweroff_Handler", &ModuleFlags::poweroff},
    {"IOX/File_Manager", &ModuleFlags::ioxManager},
    {"IOX/File_Manager_Rpc", &ModuleFlags::ioxRpc},
    {"dev9_driver", &ModuleFlags::dev9},
    {"TCP/IP Stack", &ModuleFlags::tcpip},
    {"atad_driver", &ModuleFlags::atad},
    {"hdd_driver", &ModuleFlags::hdd},
    {"pfs_driver", &ModuleFlags::pfs},
    {"PS2_TcpFileDriver", &ModuleFlags::netfs},
};

// The hard-disk and partition drivers' argument blocks: NUL-separated.
constexpr char kHddArgs[] = "-o\0" "4\0" "-n\0" "20";       // 11 bytes with the final NUL
constexpr char kPfsArgs[] = "-m\0" "4\0" "-o\0" "10\0" "-n\0" "40";  // 17 bytes
// One argument: ten characters plus the NUL, 11 bytes.
constexpr char kFtpArgs[] = "-anonymous";

// Loads an embedded module once: the flag is set before the attempt so
// that nothing can start it a second time.
bool loadEmbedded(bool& flag, ModuleId id, int argLength = 0, const char* args = nullptr) {
  if (flag) return false;
  // The flag stays set even if the load fails, so a failed module is not retried until resetIop
  // clears it.
  flag = true;
  ModuleImage img = moduleImage(id);
  int moduleResult = 0;
  // Only the load call's own status decides the result. The module's result is ignored.
  return iopLoadModuleImage(img.data, img.size, argLength, args, &moduleResult) >= 0;
}

// Same once-only rule for a module read from a ROM path; its result is ignored.
void loadRom(bool& flag, const char* path) {
  if (flag) return;
  flag = true;
  int moduleResult = 0;
  iopLoadModuleFile(path, 0, nullptr, &moduleResult);
}

// Operations under way (a paste): the power button then asks them to stop
// the way CANCEL does, and the console goes off when the last one ends, so
// that no half-written copy is left behind.
int gLongOperations = 0;
bool gPowerRequested = false;

// Power-button callback: during a long operation it only records the request.
void powerButtonPressed(void*) {
  if (gLongOperations > 0) {
    gPowerRequested = true;
    return;
  }
  poweroffShutdown();
}

void watchPowerButton() {
  // Registers the callback at most once. resetIop leaves this flag set.
  if (gModules.poweroffService) return;
  gModules.poweroffService = true;
  poweroffInit();
  poweroffSetCallback(powerButtonPressed, nullptr);
}

int readAll(int handle, std::vector<uint8_t>& out) {
  // Seeking to the end (whence 2) gives the size. An empty file or one over 64 MiB fails, and the
  // single read must return every byte.
  int64_t size = devSeek(handle, 0, 2);
  if (size <= 0 || size > 64 * 1024 * 1024) return -1;
  devSeek(handle, 0, 0);
  out.resize((size_t)size);
  return devRead(handle, out.data(), (int)size) == (int)size ? 0 : -1;
}
}  // namespace

void beginLongOperation() {
  // The power-off module and its callback come first, so the button is watched while the count is
  // above zero.
  loadEmbedded(gModules.poweroff, kModPoweroff);
  watchPowerButton();
  ++gLongOperations;
}

void endLongOperation() {
  // The count never goes below zero. The console goes off only when the last operation ends with a
  // request pending.
  if (gLongOperations > 0) --gLongOperations;
  if (gLongOperations == 0 && gPowerRequested) poweroffShutdown();
}

bool powerRequested() { return gPowerRequested; }

void moduleCensus() {
  // Sets each census flag to true or false, so it also clears the flags of modules that are gone.
  for (const CensusEntry& c : kCensus) gModules.*(c.flag) = iopFindModule(c.name) >= 0;
}

// ROM modules the census already found resident are skipped.
void loadRomModules() {
  loadRom(gModules.sio2man, "rom0:SIO2MAN");
  loadRom(gModules.mcman, "rom0:MCMAN");
  loadRom(gModules.mcserv, "rom0:MCSERV");
  loadRom(gModules.padman, "rom0:PADMAN");
}

void applyIopPatches() {
  if (gModules.patches) return;
  gModules.patches = true;
  iopApplyPatches();
}

// The callback is set up before the power-off module loads, then the IOX file manager, its RPC and
// the dev9 driver follow.
void loadPowerOff() {
  watchPowerButton();
  loadEmbedded(gModules.poweroff, kModPoweroff);
  loadEmbedded(gModules.ioxManager, kModIoxManager);
  loadEmbedded(gModules.ioxRpc, kModIoxRpc);
  loadEmbedded(gModules.dev9, kModDev9);
}

void loadHddModules() {
  if (gModules.hddGroup) return;
  showStatusMessage(messageText(kMsgLoadingHddModules));
  // The group flag is set after the message, so the message shows only once per IOP life.
  gModules.hddGroup = true;
  loadPowerOff();
  loadEmbedded(gModules.atad, kModAtad);
  // The byte count includes the final NUL.
  loadEmbedded(gModules.hdd, kModHdd, (int)sizeof kHddArgs, kHddArgs);
  loadEmbedded(gModules.pfs, kModPfs, (int)sizeof kPfsArgs, kPfsArgs);
}

// There is no group flag here; each module's own flag keeps it to a single load. The ethernet
// driver gets the network configuration block as its arguments.
void loadNetwork() {
  loadEmbedded(gModules.ioxManager, kModIoxManager);
  loadEmbedded(gModules.dev9, kModDev9);
  loadEmbedded(gModules.tcpip, kModTcpIp);
  loadEmbedded(gModules.ethernet, kModEthernet, gNetConfig.blockLength, gNetConfig.block);
}

void loadHostDriver() {
  loadNetwork();
  loadEmbedded(gModules.hostFile, kModHostFile);
}

void loadFtpServer() {
  loadNetwork();
  loadEmbedded(gModules.ftp, kModFtp, (int)sizeof kFtpArgs, kFtpArgs);
}

void loadNetFileServer() {
  loadNetwork();
  loadEmbedded(gModules.netfs, kModNetFs);
}

void loadPs2Net() {
  if (!gModules.ps2netGroup) {
    gModules.ps2netGroup = true;
    loadHddModules();
    loadUsbMass();
    showStatusMessage(messageText(kMsgLoadingNetFSAndFtpServerModules));
    loadNetFileServer();
    loadFtpServer();
  }
  // The message line is refreshed on every call, even after the group has loaded.
  snprintf(gLauncher.message, sizeof gLauncher.message, "%s", gNetConfig.line);
}

void loadUsbHost() {
  if (gModules.usbHost) return;
  // The flag is set before the override file is read. A mass:/ override then calls loadUsbMass,
  // which finds this flag set and does not come back here.
  gModules.usbHost = true;
  ModuleImage img = moduleImage(kModUsbHost);
  loadModuleWithOverride(gSettings.USBD_FILE, img.data, img.size);
}

// The result is always 1, whatever the loads did.
int loadUsbMass() {
  loadUsbHost();
  if (gModules.usbHost && !gModules.usbMass) {
    gModules.usbMass = true;
    ModuleImage img = moduleImage(kModUsbMass);
    loadModuleWithOverride(gSettings.USBMASS_FILE, img.data, img.size);
    // The console waits here for the stick to settle; the virtual USB stick
    // is ready at once.
  }
  return 1;
}

void loadUsbKeyboard() {
  loadUsbHost();
  if (gModules.usbHost && !gModules.usbKbd) {
    gModules.usbKbd = true;
    ModuleImage img = moduleImage(kModUsbKbd);
    loadModuleWithOverride(gSettings.USBKBD_FILE, img.data, img.size);
  }
}

void loadDiscDrivers() {
  if (gModules.discGroup) return;
  gModules.discGroup = true;
  // The CDFS flag is local, so CDFS loads again each time discGroup is clear, as after resetIop.
  bool cdfs = false;
  loadEmbedded(cdfs, kModCdfs);
  cdInit();
}

void loadHdlInfo() {
  if (gModules.hdlInfo) return;
  // The message shows only before the first attempt, because loadEmbedded sets the flag.
  showStatusMessage(messageText(kMsgLoadingHdlInfoModule));
  loadEmbedded(gModules.hdlInfo, kModHdlInfo);
}

// A named file is read whole and loaded from that copy. If it is empty or fails to load, the
// embedded image is loaded instead. Returns 1 if one of the loads succeeds.
int loadModuleWithOverride(const char* file, const void* image, size_t size) {
  int moduleResult = 0;
  if (file && *file) {
    std::vector<uint8_t> copy = readWholeFile(file);
    if (!copy.empty() && iopLoadModuleImage(copy.data(), copy.size(), 0, nullptr, &moduleResult) >= 0)
      return 1;
  }
  return iopLoadModuleImage(image, size, 0, nullptr, &moduleResult) >= 0 ? 1 : 0;
}

// "mass:/A/B.ELF" opens "mass:A/B.ELF". "hdd0:/PART/dir/f" mounts "hdd0:PART" at pfs0: and opens
// "pfs0:/dir/f". An hdd0 path with no slash after the partition gives an empty result.
std::vector<uint8_t> readWholeFile(const char* path) {
  std::vector<uint8_t> out;
  if (!path || strnlen(path, kMaxPath + 1) > kMaxPath) return out;
  char device[kMaxPath + 8];
  bool mounted = false;
  if (startsWith(path, "mass:/")) {
    loadUsbMass();
    snprintf(device, sizeof device, "mass:%s", path + 6);
  } else if (startsWith(path, "hdd0:/")) {
    const char* part = path + 6;
    const char* slash = strchr(part, '/');
    if (!slash) return out;
    loadHddModules();
    char mountName[kMaxPath + 8];
    snprintf(mountName, sizeof mountName, "hdd0:%.*s", (int)(slash - part), part);
    // Slot 0's partition (if any) gives way, and the slot is free again after.
    releaseMountSlot(0);
    if (xioMount("pfs0:", mountName, kXioMountReadOnly) < 0) return out;
    mounted = true;
    snprintf(device, sizeof device, "pfs0:%s", slash);
  } else {
    if (startsWith(path, "cdfs")) {
      loadDiscDrivers();
      cdFlushCache();
      cdWaitReady();
    }
    snprintf(device, sizeof device, "%s", path);
  }
  int h = devOpen(device, 1);
  if (h >= 0) {
    if (readAll(h, out) < 0) out.clear();
    devClose(h);
  }
  // Only a partition mounted here is unmounted.
  if (mounted) xioUmount("pfs0:");
  return out;
}

// After the reboot, RPC is restarted and the caches are flushed. The census runs before the ROM
// modules so resident ones are not loaded twice. hdlInfo, poweroffService and kbdStarted keep
// their values.
void resetIop() {
  iopReboot("rom0:UDNL rom0:EELOADCNF");
  iopSync();
  iopRpcExit();
  iopRpcInit();
  FlushCache(0);
  FlushCache(2);
  gModules.usbHost = false;
  gModules.discGroup = false;
  gModules.ethernet = false;
  gModules.usbMass = false;
  gModules.ftp = false;
  gModules.hostFile = false;
  gModules.ps2netGroup = false;
  gModules.usbKbd = false;
  gModules.patches = false;
  gModules.hddGroup = false;
  moduleCensus();
  loadRomModules();
  mcInit();
}

// A launcher started from USB, or from host without fakehost, counts those drivers as already
// loaded.
void markStartPathModules(const char* startPath) {
  if (startsWith(startPath, "mass")) {
    gModules.usbHost = true;
    gModules.usbMass = true;
  } else if (startsWith(startPath, "host") && !gModules.fakehost) {
    gModules.ethernet = true;
    gModules.hostFile = true;
  }
}

void startUsbKeyboard() {
  dbgPrintf("Entering startKbd()\r");
  loadUsbKeyboard();
  // kbdStarted is set only when the keyboard opens.
  if (kbdOpen() >= 0) gModules.kbdStarted = true;
  if (!gSettings.KBDMAP_FILE[0]) return;
  int fd = fioOpen("usbkbd:dev", kFioRead);
  dbgPrintf("kbd_fd=%d; Loading Kbd map file \"%s\"\r\n", fd, gSettings.KBDMAP_FILE);
  std::vector<uint8_t> map = readWholeFile(gSettings.KBDMAP_FILE);
  // A map must be exactly 1536 bytes: 768 bytes, then three blocks of 256, each sent through its
  // own ioctl.
  if (map.size() == 1536 && fd >= 0) {
    fioIoctl(fd, 4, map.data(), 768);
    fioIoctl(fd, 7, map.data() + 768, 256);
    fioIoctl(fd, 5, map.data() + 1024, 256);
    fioIoctl(fd, 6, map.data() + 1280, 256);
  }
  dbgPrintf("Freeing buffer after setting Kbd maps\r");
  if (fd >= 0) fioClose(fd);
}

bool usbKeyboardStarted() { return gModules.kbdStarted; }

void closeUsbKeyboard() {
  if (!gModules.kbdStarted) return;
  kbdClose();
  gModules.kbdStarted = false;
}
