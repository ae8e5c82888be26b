// The console's debug output (a serial line on the console, stderr on the PC).
// Called by the few places that print diagnostics: the settings reader's size
// line, the USB keyboard start and the partition operations.
#pragma once

int dbgPrintf(const char* format, ...) __attribute__((format(__printf__, 1, 2)));

// The program's standard output (the loader's start line).
int conPrintf(const char* format, ...) __attribute__((format(__printf__, 1, 2)));
