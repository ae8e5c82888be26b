// Browser paths ("mc0:/DIR/", "hdd0:/PART/DIR/", "host:/DIR/"...) turned
// into the paths the file services open, and the checks every name typed by
// the user passes before it reaches a service.
#pragma once
#include <cstddef>

#include "browser/file_entry.h"
#include "platform/starts_with.h"


// Joins folder + name (+ "/" when `slash`) into out (kMaxPath + 1 bytes).
// -1 when the result would exceed kMaxPath characters: such a path is
// refused rather than cut into a different one.
int joinPath(char* out, const char* folder, const char* name, bool slash = false);

// The device path for a browser path: hard-disk paths get their partition
// mounted and "pfsN:" in front, host paths lose the "/" after "host:" and
// take "\" separators, USB paths are made ready. Answers the mount slot for
// hard-disk paths, 99 otherwise, negative when the path cannot be reached.
int browserDevicePath(const char* path, char* out);

// The memory-card port of a "mcN:" path: 0 or 1, or -1.
int cardPort(const char* path);

// Whether a name typed for rename or new folder may be used: not empty, not
// "." or "..", no "/", "\" or ":" (no device prefix), and at most maxLength
// bytes.
bool acceptableName(const char* name, size_t maxLength);
