/*
 * Defines the single launcher state object that all launcher code shares.
 */
#include "launcher/state.h"

LauncherState gLauncher;
