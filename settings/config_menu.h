// The configuration menu, opened from the launcher with the launcher
// message and the settings file name.
#pragma once

void configMenu(char* message, const char* name);
