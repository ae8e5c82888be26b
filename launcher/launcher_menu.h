// The home screen: the launch keys with their paths or titles, the
// countdown line, and what the pad presses do there.
#pragma once
#include <cstdint>

int drawLauncherMenu();
void handleLauncherPress(uint32_t buttons);
void launchCursorEntry();
// The entry text of a launch key as the menu shows it (titles, hidden paths).
const char* launcherEntryText(int key, char* buffer, int size);
