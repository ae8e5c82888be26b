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
//   "<name>.~KXW"  a record naming <name>, a new file being written under
//                  its own name while others are (stick: a PSU being packed)
//   "~KXNEW.~KXW"  a bulk copy's record, one per folder, of the new file it
//                  is writing under its own name (the stick and the host)
//   "<name>.~KXR"  room taken for a copy-back that grows the file (stick)
// A card name too long for a suffix uses the folder's "~KXSWAP.~KXN" and
// "~KXSWAP.~KXO", with the file's name in "~KXSWAP.~KXT".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/storage.h"

// Results beyond the file services' own codes.
constexpr int kReplaceShort = -1001;      // fewer bytes arrived than were written
constexpr int kReplaceNoCopy = -1002;     // no copy could be made beside an existing file
constexpr int kReplaceUnresolved = -1003; // leftovers that cannot be finished or undone

// A bulk copy's record of the new files it writes under their own names:
// "~KXNEW.~KXW" in the folder being written, open for the whole run and
// overwritten in place with the name of the file under way, before and
// after its exclusive create, with the size being written: the next access
// removes a copy cut short, and only a file that run made (never one that
// was there, nor one a stale or hand-written record names). One file per
// folder, not one per new file: making and removing a file per copied file
// costs more than the copy itself.
// The folders the run has settled (every earlier replacement's leftovers
// finished or undone when it first wrote there) need no further look for
// them: the run is the only writer.
struct NewFileLog {
  char folder[kMaxPath + 1] = {};  // device path of the folder it is in
  char path[kMaxPath + 1] = {};    // device path of the record
  int handle = -1;
  std::vector<std::string> settled;
};

struct FileReplacement {
  char target[kMaxPath + 1] = {};  // device path of the file being written
  char temp[kMaxPath + 1] = {};    // the copy beside it; empty when written directly
  NewFileLog* log = nullptr;       // a new file written directly: the record naming it
  char marker[kMaxPath + 1] = {};  // a long-lived new file written directly on the stick: its marker
  int handle = -1;                 // storage-layer handle to write the new content to
  int64_t written = 0;             // bytes accepted through writeReplacement
  bool failed = false;
  bool created = false;            // no file was there before: finishing makes one
};

// Opens the place the new content goes. A missing target with no room for a
// copy beside it is written directly (there is nothing to lose); an existing
// one is then left alone and kReplaceNoCopy answered. Answers the handle.
// With a `log`, a missing target on the stick or the host is written in
// place (bulk copies would otherwise write every new file twice, or rename
// each), named in the log's record so that one cut short is removed later.
// Failing or abandoning still removes what was written. Leftovers of an
// earlier, interrupted replacement of the same file are settled first.
// `plannedSize`, when known, is what the copy will write: the record keeps
// it, so that a later look can tell a file cut short from one that is not
// the run's.
int beginReplacement(FileReplacement& r, const char* devicePath, NewFileLog* log = nullptr,
                     int64_t plannedSize = -1);
// The same for a new file kept open while a bulk copy writes others beside
// it (a save's attribute record, a PSU being packed): on the stick a missing
// target is written in place with its own marker "<name>.~KXW".
int beginLongReplacement(FileReplacement& r, const char* devicePath);
// Ends a bulk copy's record (its file removed; the settled folders kept
// for the run). Answers 0, or negative when the record could not be removed
// (it then names no file).
int closeNewFileLog(NewFileLog& log);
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
