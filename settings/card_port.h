// Which memory card holds the settings when the launch folder does not.
#pragma once

// The first port (0, then 1) whose card answers the card-information query as
// a formatted card, or -1.
int firstFormattedCardPort();
// The port of a launch folder on a memory card ("mc1:/..." gives 1, whatever
// the third character says; only 0 and 1 are usable), else the first port with
// a formatted card.
int settingsCardPort(const char* launchDir);
// Whether "mc%d:/SYS-CONF" opens as a folder.
bool cardConfigFolderExists(int port);
