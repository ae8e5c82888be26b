// The browser's state that outlives one browser call: the remembered folder
// where browsing starts again.
#pragma once

extern char gRememberedFolder[1024 + 1];
void forgetRememberedFolder();
