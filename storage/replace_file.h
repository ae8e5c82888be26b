// Writing a file that may replace an existing one without ever risking the
// old one. Every screen that overwrites a user's file (settings, network
// settings, editor saves, pasted files, save backups) goes through here.
//
// The order of writes leaves, at every moment, either the old file whole
// under its name or a set of names that says exactly how to finish or undo
// the replacement (docs/crash-safety.md):
//   "<name>.~KXN"  the new content, being written or complete
//   "<name>.~KXO"  the old file set aside (devices that rename)
//   "<name>.~KXM"  the new content is complete; it is being copied over the
//                  old file (the USB stick, which cannot rename)
//   "<name>.~KXW"  a new file is being written under its own name (stick)
//   "<name>.~KXR"  room taken for a copy-back that grows the file (stick)
// A card name too long for a suffix uses the folder's "~KXSWAP.~KXN" and
// "~KXSWAP.~KXO", with the file's name in "~KXSWAP.~KXT".
#pragma once
#include <cstdint>

#include "storage/storage.h"

// Results beyond the file services' own codes.
constexpr int kReplaceShort = -1001;      // fewer bytes arrived than were written
constexpr int kReplaceNoCopy = -1002;     // no copy could be made beside an existing file
constexpr int kReplaceUnresolved = -1003; // leftovers that cannot be finished or undone

struct FileReplacement {
  char target[kMaxPath + 1] = {};  // device path of the file being written
  char temp[kMaxPath + 1] = {};    // the copy beside it; empty when written directly
  char marker[kMaxPath + 1] = {};  // a new file written directly on the stick: its marker
  int handle = -1;                 // storage-layer handle to write the new content to
  int64_t written = 0;             // bytes accepted through writeReplacement
  bool failed = false;
  bool created = false;            // no file was there before: finishing makes one
};

// Opens the place the new content goes. A missing target with no room for a
// copy beside it is written directly (there is nothing to lose); an existing
// one is then left alone and kReplaceNoCopy answered. Answers the handle.
// With `directWhenNew` a missing target on a device that cannot rename is
// written in place (bulk copies would otherwise write every new file twice),
// marked so that one cut short is removed later. Failing or abandoning still
// removes what was written. Leftovers of an earlier, interrupted replacement
// of the same file are settled first.
int beginReplacement(FileReplacement& r, const char* devicePath, bool directWhenNew = false);
// Writes through the replacement; a short write marks it failed.
int writeReplacement(FileReplacement& r, const void* data, int size);
// Writes over bytes already written (a header completed at the end)
// without moving the end of the content; the position is put back at the end.
int overwriteReplacementAt(FileReplacement& r, int64_t offset, const void* data, int size);
// Closes the new content, checks its size and swaps it in. Answers 0 or
// negative; on failure the old file is as it was (or, when only the last
// step failed, its replacement is complete in names the next recovery
// finishes from).
int finishReplacement(FileReplacement& r);
// Gives up (cancel, read error): the old file stays, the copy is removed.
void abandonReplacement(FileReplacement& r);

// The whole new content at once. `devicePath` as from resolveDevicePath.
int replaceFileContents(const char* devicePath, const void* data, int64_t size);

// True for the names the replacement uses for its own files (listings hide
// them: they are never the user's files).
bool isReplacementLeftover(const char* name);
// Finishes or undoes an interrupted replacement of `devicePath` from the
// names present. 0 when nothing is left (or nothing was there), 1 when
// something was settled, kReplaceUnresolved when both halves are in doubt:
// the files then stay as they are and one warning line names them.
int recoverReplacement(const char* devicePath);
// The same, starting from a leftover's own device path as a listing found it.
int recoverLeftover(const char* leftoverDevicePath);
