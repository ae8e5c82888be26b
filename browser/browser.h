// The file browser: the one modal file chooser of the program.
#pragma once

// Browses the devices in `mode` (0 free browsing ... 12); the chosen path is
// written into `outPath` (kMaxPath + 1 bytes), which is left as it was when
// the user cancels. Answers 0 or more, or negative.
int browseFiles(char* outPath, int mode);
