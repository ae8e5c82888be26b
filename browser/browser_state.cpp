#include "browser/browser_state.h"

char gRememberedFolder[1024 + 1] = "";

void forgetRememberedFolder() { gRememberedFolder[0] = 0; }
