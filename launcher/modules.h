// Driver modules and device readiness: each group of IOP modules is loaded at
// most once per IOP life, on first need, in its dependency order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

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
