#include "settings/config_menu.h"

// The configuration menu's screens are not in this build yet: opening it
// returns to the launcher at once.
void configMenu(char*, const char*) {}
