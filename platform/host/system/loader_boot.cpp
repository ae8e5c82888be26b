// Boots the loader program on the PC: the console it runs on is the one the
// launcher left (folder, IOP modules, mounted partitions), found in the
// environment the kernel's program start passed on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/loader/loader.h"
#include "platform/host/system/console.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/files/storage_host.h"

int main(int argc, char** argv) {
  HostOptions o;
  const char* console = getenv("KESTRELUX_CONSOLE");
  o.consoleDir = console && *console ? console : "console";
  o.headless = true;
  if (const char* region = getenv("KESTRELUX_REGION")) o.region = region;
  if (const char* cmd = getenv("KESTRELUX_EXEC_CMD")) o.execCmd = cmd;
  hostResetConsole(o);
  if (const char* iop = getenv("KESTRELUX_IOP")) iopHostImportState(iop);
  if (const char* mounts = getenv("KESTRELUX_MOUNTS")) storageHostImportMounts(mounts);
  return loaderMain(argc, argv);
}
