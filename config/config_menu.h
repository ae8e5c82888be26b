// The configuration menus: the launch keys and display toggles, Screen
// Settings with Skin Settings, Startup Settings and Network Settings. They
// edit a working copy of the settings record that OK saves and Cancel
// throws away.
#pragma once
#include <cstdint>
#include <string>

// The first screen, opened from the launcher with the launcher message and
// the settings file name.
void configMenu(char* message, const char* name);
void screenSettings();
// One picture of Screen Settings with `selected` marked (not presented).
void drawScreenSettings(int selected);
void skinSettings();
void startupSettings();
void networkSettings();
// MISC/Set CNF_Path: choose the settings folder in the file browser.
void setCnfPath();

// Where the selection goes for a direction key (the pad's Up/Down/Left/Right
// bits) on each screen.
int configureMove(int item, uint32_t key);
int screenSettingsMove(int item, uint32_t key);
int skinSettingsMove(int item, uint32_t key);
int startupSettingsMove(int item, uint32_t key);

// The one direction key of a frame's presses (Up before Down before Left
// before Right), 0 when none.
uint32_t directionKey(uint32_t presses);

// A launch path as the browser gave it, with "mc0"/"mc1" made port-free
// ("mc0:/APPS/X.ELF" -> "mc:/APPS/X.ELF"); `path` holds kMaxPath + 1 bytes.
void makePortFree(char* path);

// A colour component changed by the confirm (+1) or cancel (-1) button.
int stepComponent(int value, int step);

// Hints: the item's buttons in the active order, then " \xFF3:Return".
std::string twoButtonHint(int first, int second);
std::string oneButtonHint(int message);
std::string withReturn(const std::string& hint);
