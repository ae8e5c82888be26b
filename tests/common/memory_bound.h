// Peak-memory bounds hold in the plain build only: the address sanitizer
// pads every allocation and keeps freed memory in quarantine, so a bounded
// reader's peak grows there too. The sanitized build still runs the case.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMemoryIsMeasurable = false;
#else
constexpr bool kPeakMemoryIsMeasurable = true;
#endif
