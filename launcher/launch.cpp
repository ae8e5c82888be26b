// Launch paths. The first form that matches decides; every form that finds
// a target ends in the launch tail, which hands the console to the loader.
#include "launcher/launch.h"

#include "browser/browser.h"
#include "browser/browser_state.h"
#include "browser/host_paths.h"
#include "editor/editor.h"
#include "hddmanager/hdd_manager.h"
#include "launcher/loader/loader_image.h"
#include "launcher/modules.h"
#include "launcher/settings_pages.h"
#include "launcher/state.h"
#include "platform/cdvd.h"
#include "platform/elf_image.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/iop.h"
#include "platform/kernel.h"
#include "platform/poweroff.h"
#include "launcher/module_images.h"
#include "config/config_menu.h"
#include "settings/settings.h"
#include "storage/dev_handle.h"
#include "storage/storage.h"
#include "ui/clock.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"
#include "viewer/viewer.h"
#include "platform/starts_with.h"

namespace {
// The target and its partition live between launch attempts.
char gTarget[kMaxPath + 1];
char gPartition[kMaxPath + 1];

void notFound(const char* path) {
  // The message line shows what fits of a long path.
  if (snprintf(gLauncher.message, sizeof gLauncher.message, "%s %s.", path, messageText(kMsgIsNotFound)) < 0)
    gLauncher.message[0] = 0;
}

// A target that is there but cannot be read is no missing one.
void notLaunchable(const char* path, int elf) {
  if (elf != kElfDamaged) return notFound(path);
  if (snprintf(gLauncher.message, sizeof gLauncher.message, "%s %s.", path, messageText(kMsgIsDamaged)) < 0)
    gLauncher.message[0] = 0;
}

void setTarget(const char* target, const char* partition) {
  // Every target is built from a launch path of at most kMaxPath characters
  // and never grows longer than it.
  snprintf(gTarget, sizeof gTarget, "%.*s", kMaxPath, target);
  snprintf(gPartition, sizeof gPartition, "%.*s", kMaxPath, partition);
}

void launchTail() {
  // A hard-disk target's partition is mounted before anything is released,
  // so a failed mount leaves the launcher running with its message.
  if (startsWith(gPartition, "hdd0:") && startsWith(gTarget, "pfs0:")) {
    releaseMountSlot(0);
    if (xioMount("pfs0:", gPartition, kXioMountReadOnly) < 0) {
      notFound(gPartition);
      return;
    }
  }
  for (int i = 0; i < 2; ++i) {
    clearScreen(0);
    presentFrame();
  }
  closePads();
  closeUsbKeyboard();
  stopMillisecondClock();
  handOff(gTarget, gPartition);
}

void runMisc(int command) {
  switch (command) {
    case kMiscPS2Disc: {
      showStatusMessage(messageText(kMsgReadingSystemCnf));
      snprintf(gLauncher.message, sizeof gLauncher.message, "%s", messageText(kMsgFailed));
      gLauncher.noDiscSeen = 0;
      char boot[kMaxPath + 1];
      if (readDiscBootPath(boot, sizeof boot)) {
        setTarget(boot, "");
        launchTail();
      }
      return;
    }
    case kMiscFileBrowser: {
      gLauncher.message[0] = 0;
      forgetRememberedFolder();
      char result[kMaxPath + 1] = "";
      browseFiles(result, 0);
      if (result[0]) launchPath(result);
      return;
    }
    case kMiscPS2Browser: kExit(0);
    case kMiscPS2Net:
      gLauncher.message[0] = 0;
      loadPs2Net();
      return;
    case kMiscPS2PowerOff:
      gLauncher.message[0] = 0;
      showStatusMessage(messageText(kMsgPoweringOffConsole));
      loadPowerOff();
      gLauncher.powerOffDelay = consoleIsPal() ? 12 : 15;
      poweroffShutdown();
    case kMiscHddManager: hddManagerScreen(); return;
    case kMiscTextEditor: textEditor(); return;
    case kMiscJpgViewer: jpgViewer(); return;
    case kMiscConfigure: configMenu(gLauncher.message, gLauncher.settingsName); return;
    case kMiscLoadCnfPrev: previousConfig(); return;
    case kMiscLoadCnfNext: nextConfig(); return;
    case kMiscSetCnfPath: setCnfPath(); return;
    case kMiscLoadCnf: reloadConfig(); return;
    case kMiscShowFont: showFontScreen(); return;
  }
}

int miscCommandOf(const char* path) {
  for (int k = 0; k < kMiscCommandCount; ++k)
    if (strcasecmp(path, miscCommandPath(gSettings, k)) == 0) return k;
  return -1;
}
}  // namespace

void launchPowerOffFollowUp() {
  int fd = fioOpen("xyz:/imaginary/hypothetical/doesn't.exist", kFioRead);
  if (fd >= 0) fioClose(fd);
}

void launchPath(const char* path) {
  if (!path || !path[0]) return;
  if (strnlen(path, kMaxPath + 1) > kMaxPath) {
    snprintf(gLauncher.message, sizeof gLauncher.message, "%.200s... %s.", path, messageText(kMsgIsNotFound));
    return;
  }
  char buf[kMaxPath + 8];
  if (startsWith(path, "mc")) {
    if (path[2] == ':') {
      int seen = -1;
      for (int port = 0; port < 2; ++port) {
        snprintf(buf, sizeof buf, "mc%d:%s", port, path + 3);
        const int elf = isElfFile(buf);
        if (elf == 1) {
          setTarget(buf, "");
          launchTail();
          return;
        }
        if (elf == kElfDamaged) seen = elf;
      }
      return notLaunchable(path, seen);
    }
    if (int elf = isElfFile(path); elf != 1) return notLaunchable(path, elf);
    setTarget(path, "");
    return launchTail();
  }
  if (startsWith(path, "hdd0:/")) {
    loadHddModules();
    const char* part = path + 6;
    const char* slash = strchr(part, '/');
    if (!slash) return notFound(path);
    if (int elf = isElfFile(path); elf != 1) return notLaunchable(path, elf);
    char partition[kMaxPath + 8];
    snprintf(partition, sizeof partition, "hdd0:%.*s", (int)(slash - part), part);
    snprintf(buf, sizeof buf, "pfs0:%s", slash);
    setTarget(buf, partition);
    return launchTail();
  }
  if (startsWith(path, "mass:/")) {
    loadUsbMass();
    if (int elf = isElfFile(path); elf != 1) return notLaunchable(path, elf);
    snprintf(buf, sizeof buf, "mass:%s", path + 6);
    setTarget(buf, "");
    return launchTail();
  }
  if (startsWith(path, "host:/")) {
    probeHost();
    char host[kMaxPath + 8];
    snprintf(buf, sizeof buf, "host:%s", path + 6);
    toHostPath(host, buf);
    if (int elf = isElfFile(host); elf != 1) return notLaunchable(path, elf);
    setTarget(host, "");
    return launchTail();
  }
  int misc = miscCommandOf(path);
  if (misc >= 0) return runMisc(misc);
  if (startsWith(path, "cdfs")) {
    loadDiscDrivers();
    cdFlushCache();
    cdWaitReady();
    setTarget(path, "");
    return launchTail();
  }
  if (startsWith(path, "rom")) {
    setTarget(path, "");
    return launchTail();
  }
  // No form matches: refused, with the target of an earlier attempt left alone.
  notFound(path);
}

int isElfFile(const char* path) {
  char device[kMaxPath + 16];
  if (strnlen(path, kMaxPath + 1) > kMaxPath) return -1;
  if (startsWith(path, "hdd0:")) {
    const char* part = path + 5;
    if (*part == '/') ++part;
    const char* slash = strchr(part, '/');
    if (!slash) return -1;  // no file part
    char mountName[kMaxPath + 8];
    snprintf(mountName, sizeof mountName, "hdd0:%.*s", (int)(slash - part), part);
    int slot = mountPartitionSlot(mountName);
    if (slot < 0) return -1;
    snprintf(device, sizeof device, "pfs%d:%s", slot, slash);
  } else if (startsWith(path, "mass:") || startsWith(path, "host:")) {
    snprintf(device, sizeof device, "%.5s%s", path, path[5] == '/' ? path + 6 : path + 5);
  } else if (startsWith(path, "mc")) {
    snprintf(device, sizeof device, "%s", path);
  } else {
    return 0;
  }
  DevHandle h(devOpen(device, kOpenRead));
  if (!h.valid()) return h.get() == kFioErrIo ? kElfDamaged : -1;
  int64_t size = devSeek(h.get(), 0, 2);
  if (size <= 0) return size == kFioErrIo ? kElfDamaged : -1;
  devSeek(h.get(), 0, 0);
  uint8_t header[52] = {};
  int n = devRead(h.get(), header, 52);
  h.close();
  if (n == kFioErrIo) return kElfDamaged;
  if (n < 52 || std::memcmp(header, "\x7F" "ELF", 4) != 0) return -1;
  return (header[16] | header[17] << 8) == 2 ? 1 : -1;
}

int readDiscBootPath(char* out, int size) {
  if (!out || size < 2) return 0;
  loadDiscDrivers();
  int fd = fioOpen("cdrom0:\\SYSTEM.CNF;1", kFioRead);
  if (fd < 0) return 0;
  int64_t len = fioLseek(fd, 0, kFioSeekEnd);
  fioLseek(fd, 0, kFioSeekSet);
  // A start entry lives near the top of a small file; larger files are read
  // only as far as that.
  if (len < 0) len = 0;
  if (len > 65536) len = 65536;
  std::vector<char> text((size_t)len + 1, 0);
  int n = fioRead(fd, text.data(), (int)len);
  fioClose(fd);
  if (n < 0) n = 0;
  text[(size_t)n] = 0;
  const char* p = strstr(text.data(), "BOOT2");
  if (!p) return 0;
  p += 5;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return 0;
  ++p;  // the "="
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return 0;
  int i = 0;
  // The entry ends with its ";1" or, without one, at the end of its line.
  while (*p && *p != '\r' && *p != '\n' && i < size - 1) {
    out[i++] = *p++;
    if (i >= 4 && out[i - 2] == ';' && out[i - 1] == '1') break;
  }
  out[i] = 0;
  return 1;
}

int handOff(const char* target, const char* partition) {
  if (startsWith(partition, "hdd0:") && startsWith(target, "pfs0:")) {
    // The partition is mounted on pfs0: (the launch tail saw to it); the
    // host-redirection driver makes "host:" the program's own folder.
    char folder[kMaxPath + 8];
    snprintf(folder, sizeof folder, "%s", target);
    if (char* slash = strrchr(folder, '/')) slash[1] = 0;
    else snprintf(folder, sizeof folder, "pfs0:");
    ModuleImage img = moduleImage(kModFakeHost);
    int moduleResult = 0;
    iopLoadModuleImage(img.data, img.size, (int)strlen(folder) + 1, folder, &moduleResult);
  }
  const uint8_t* loader = loaderImage();
  size_t loaderSize = loaderImageSize();
  uint64_t entry = 0;
  if (elfLoadSegments(loader, loaderSize, kMainMemory(), kMainMemorySize, &entry) < 0) {
    // The embedded loader is part of the program: without it nothing can start.
    snprintf(gLauncher.message, sizeof gLauncher.message, "%s", messageText(kMsgFailed));
    return -1;
  }
  iopRpcInit();
  iopRpcExit();
  FlushCache(0);
  FlushCache(2);
  const char* args[2] = {target, partition};
  kExecImage(loader, loaderSize, 2, args, "");
  return -1;
}
