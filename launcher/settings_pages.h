// The numbered settings files as menu pages: reloading the settings with
// everything that depends on them (language, fonts, skin, disc drivers), and
// stepping to the previous or next page.
#pragma once

void reloadConfig();
void previousConfig();
void nextConfig();
