// The sample console for tests that run the whole program on it.
#pragma once
#include <string>

// Puts a fresh sample console at `dir` (which must not exist yet). The build
// makes one sample (KX_BINARY_DIR/sample-console) and each test copies it:
// making it draws its pictures and formats its disk, copying is cheap (the
// hard-disk image is sparse). Without the build's sample it is made anew.
// 0, or the failing command's status.
int makeSampleConsole(const std::string& dir);
