// Included first into every program source (see CMakeLists.txt). Program code
// runs on the console, so it may reach the PC only through the console
// services in platform/. The standard headers program code may use are pulled
// in here, before the poison, so that their own use of these names is fine.
#pragma once
#include <algorithm>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
// zlib (CodeBreaker saves) declares its file helpers with these names; the
// program uses only its in-memory inflate.
#include <zlib.h>

// Files: open them through the storage layer (devOpen, devRead ...) or the
// file services (fioOpen, xioOpen).
#pragma GCC poison fopen freopen fdopen opendir tmpfile
// The PC's file system does not exist on the console: use platform/fileio.h.
#pragma GCC poison filesystem
// Time: use millisecondsNow (ui/clock.h) on the timer registers of platform/timer.h.
#pragma GCC poison time clock gettimeofday clock_gettime
// Environment: the console has none; settings come from the settings file.
#pragma GCC poison getenv setenv system popen
// Leaving the program: kExit (platform/kernel.h) returns to the console's browser.
#pragma GCC poison exit _exit abort quick_exit
// Console output: the debug console is dbgPrintf (platform/debug.h); the screen
// is drawn through ui/. (Format attributes spell it __printf__.)
#pragma GCC poison printf puts putchar fprintf vprintf vfprintf perror
