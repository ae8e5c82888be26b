// The names a replacement puts beside what it replaces, and the run's own
// book of them, shared by the file and the save-folder replacement so that
// one listing settles both the same way (docs/crash-safety.md).
#pragma once
#include <cstddef>

#include "platform/replace_names.h"
#include "storage/storage.h"


// The last name of a device path (after "/", "\" or the device's ":").
const char* replaceBaseName(const char* path);
bool replaceEndsWith(const char* s, const char* suffix);
bool isCardPath(const char* devicePath);
// head[0, headLength) + tail + suffix into `out`; false when it is too long.
bool joinReplaceName(char (&out)[kMaxPath + 1], const char* head, int headLength, const char* tail,
                     const char* suffix);
// One warning line per path and run for a leftover that cannot be settled.
void warnUnresolvedReplacement(const char* path);
// The new copies this run is writing: recovery leaves them alone.
void markReplacementActive(const char* fresh);
void clearReplacementActive(const char* fresh);
bool isReplacementActive(const char* fresh);

// The file a card's swap set belongs to, from its name file, as a device
// path beside `anyInFolder`; false when the name file is missing or not a
// plain name.
bool readSwapOwner(const char* nameFile, const char* anyInFolder, char (&owner)[kMaxPath + 1]);

// Finishes or undoes a stopped swap by renames from which of its names are
// there (the same table for a file and a save folder): 0 nothing to do,
// 1 settled, kReplaceUnresolved in doubt (one warning line; left as it is).
struct SwapSteps {
  int (*rename)(const char* from, const char* to);
  int (*remove)(const char* path);  // 0 once it is gone
};
int settleSwap(const char* target, const char* fresh, const char* aside, bool targetThere, bool freshThere,
               bool asideThere, const SwapSteps& steps);
