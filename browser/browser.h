// The file browser: the one modal file chooser of the program, and the
// name-entry keyboard that other screens type names with.
#pragma once

// Browses the devices in `mode` (0 free browsing ... 12, browser/browse_modes.h);
// the chosen path is written into `outPath` (kMaxPath + 1 bytes), which is
// left as it was when the user cancels. Answers 1 for a choice, 0 for a
// cancel, negative for a mode that does not exist.
int browseFiles(char* outPath, int mode);

// The on-screen keyboard: edits `text` in place (the caller's buffer holds at
// least maxLength + 1 bytes). Answers the text's length when the user
// accepts, -1 when the user cancels.
int editName(char* text, int maxLength);
