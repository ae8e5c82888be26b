// The virtual console started headless on a console folder with the drivers
// a program-level run needs resident (cards, pads, the disk and its file
// system, USB stick and keyboard, network host, disc), and the screen and
// pads driven by a script: shared by the browser tests and the fuzz targets.
#pragma once
#include <string>

// Resets every host service on `dir` and the storage layer above it;
// `extraModules` (",name,...") are made resident as well.
void startProgramConsole(const std::string& dir, const std::string& extraModules = "");
// The program's own state as at its start: messages, layout, display and
// launcher records, default settings (no USB keyboard), the browser's state.
void resetProgramState();
// Sets up the screen and fresh pads, which then follow `script`; 0, or -1
// with the script's error in `error`.
int driveScreens(const std::string& script, std::string& error);
