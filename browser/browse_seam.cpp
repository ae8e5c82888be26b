// Stand-in for the file browser until the browser screen exists: every call
// is a cancel, so `outPath` keeps what it held.
#include "browser/browser.h"

int browseFiles(char* outPath, int mode) { return 0; }
int editName(char* text, int maxLength) { return -1; }
