// Driver modules and device readiness: each group of IOP modules is loaded at
// most once per IOP life, on first need, in its dependency order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Loaded flags: one per module or group, set after the first attempt.
struct ModuleFlags {
  bool sio2man = false, mcman = false, mcserv = false, padman = false;
  bool fakehost = false, poweroff = false, ioxManager = false, ioxRpc = false, dev9 = false;
  bool tcpip = false, atad = false, hdd = false, pfs = false, netfs = false;
  bool ethernet = false, hostFile = false, ftp = false;
  bool usbHost = false, usbMass = false, usbKbd = false;
  bool hdlInfo = false;
  bool hddGroup = false, discGroup = false, ps2netGroup = false, patches = false;
  bool poweroffService = false, kbdStarted = false;
};
extern ModuleFlags gModules;

// A long operation (a paste) under way: the power button (closing the
// window) then only asks it to stop, powerRequested() turns true, and the
// console goes off at endLongOperation, once what the operation made is
// taken back. Outside one the button switches off at once.
void beginLongOperation();
void endLongOperation();
bool powerRequested();

void moduleCensus();
void loadRomModules();
void applyIopPatches();
void loadPowerOff();
void loadHddModules();
void loadNetwork();
void loadHostDriver();
void loadFtpServer();
void loadNetFileServer();
void loadPs2Net();
void loadUsbHost();
int loadUsbMass();
void loadUsbKeyboard();
void loadDiscDrivers();
void loadHdlInfo();
int loadModuleWithOverride(const char* file, const void* image, size_t size);
// Reads a whole file after making its device ready; empty on any failure.
std::vector<uint8_t> readWholeFile(const char* path);
void resetIop();
void startUsbKeyboard();
void markStartPathModules(const char* startPath);
// Whether the USB keyboard was started (the launch tail closes it).
bool usbKeyboardStarted();
void closeUsbKeyboard();
