// Replacing a save folder on a memory card without ever risking the old
// save: the new save is written whole into a folder beside it, "X.~KXN"
// ("~KXSWAP.~KXN", its name in "~KXSWAP.~KXT", when X has no room for a
// suffix), X is renamed aside to "X.~KXO", the new folder renamed to X, and
// the set-aside folder removed. A new save goes the same way without the
// set-aside step, so it is never seen half written under its name. The next
// listing of the folder finishes or undoes a stopped replacement from the
// names alone, as for files (docs/crash-safety.md).
#pragma once
#include "storage/storage.h"

struct FolderReplacement {
  char target[kMaxPath + 1] = {};    // device path of the save folder
  char fresh[kMaxPath + 1] = {};     // the folder the new save is written into
  char aside[kMaxPath + 1] = {};     // the old save while it is swapped out
  char nameFile[kMaxPath + 1] = {};  // the swap set's "~KXSWAP.~KXT"
  bool swapSet = false;
  bool replacing = false;            // a save of that name was there
  bool open = false;
};

// Settles what an earlier replacement of the folder left, then makes the
// empty folder the new save is written into. 0, or negative: the card's
// answer, kFioErrExists when a file holds the name, kReplaceUnresolved when
// leftovers cannot be settled.
int beginFolderReplacement(FolderReplacement& r, const char* devicePath);
// Swaps the complete new save in and removes the old one. 0, or negative:
// the old save is then under its name again, or the new one complete in
// names the next listing finishes from.
int finishFolderReplacement(FolderReplacement& r);
// Removes the new save's folder with what was written into it.
void abandonFolderReplacement(FolderReplacement& r);

// Whether a leftover name a listing found is a folder replacement's: a
// folder under a replacement's name, or the name file of such a swap set.
bool isFolderLeftover(const char* leftoverDevicePath);
// Finishes or undoes the folder replacement a leftover belongs to: 0 when
// nothing was to do, 1 when settled, kReplaceUnresolved when in doubt (left
// as it is, named on the debug output).
int recoverFolderLeftover(const char* leftoverDevicePath);
