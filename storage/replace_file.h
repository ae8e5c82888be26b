// Writing a file that may replace an existing one without ever risking the
// old one: the new content goes into a copy beside it ("<name>.TMP"), which
// takes the old file's place only once it is complete and checked. Every
// screen that overwrites a user's file (settings, network settings, editor
// saves, pasted files, save backups) goes through here.
#pragma once
#include <cstdint>

#include "storage/storage.h"

// Results beyond the file services' own codes.
constexpr int kReplaceShort = -1001;    // fewer bytes arrived than were written
constexpr int kReplaceNoCopy = -1002;   // no copy could be made beside an existing file

struct FileReplacement {
  char target[kMaxPath + 1] = {};  // device path of the file being written
  char temp[kMaxPath + 1] = {};    // the copy beside it; empty when written directly
  int handle = -1;                 // storage-layer handle to write the new content to
  int64_t written = 0;             // bytes accepted through writeReplacement
  bool failed = false;
};

// Opens the place the new content goes. A missing target with no room for a
// copy beside it is written directly (there is nothing to lose); an existing
// one is then left alone and kReplaceNoCopy answered. Answers the handle.
// With `directWhenNew` a missing target is always written in place: bulk
// copies onto devices that cannot rename would otherwise write every new
// file twice. Failing or abandoning still removes what was written.
int beginReplacement(FileReplacement& r, const char* devicePath, bool directWhenNew = false);
// Writes through the replacement; a short write marks it failed.
int writeReplacement(FileReplacement& r, const void* data, int size);
// Writes over bytes already written (a header completed at the end)
// without moving the end of the content; the position is put back at the end.
int overwriteReplacementAt(FileReplacement& r, int64_t offset, const void* data, int size);
// Closes the new content, checks its size and swaps it in. Answers 0 or
// negative; on failure the old file is as it was and no partial copy stays.
int finishReplacement(FileReplacement& r);
// Gives up (cancel, read error): the old file stays, the copy is removed.
void abandonReplacement(FileReplacement& r);

// The whole new content at once. `devicePath` as from resolveDevicePath.
int replaceFileContents(const char* devicePath, const void* data, int64_t size);
