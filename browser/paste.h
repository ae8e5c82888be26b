// The paste engine behind Paste, Paste+Rename, mcPaste and psuPaste: copies
// the clipboard's entries, with whole folder trees, into a folder of any
// writable device, with the progress box, the cancel question, folder name
// conflicts, card metadata and Cut's removal of the sources.
#pragma once
#include <cstddef>
#include <cstdint>

#include "browser/file_entry.h"

enum PasteMode {
  kPastePlain = 0,
  kPasteMcOffCard = 1,   // card folder + attribute backup file on another device
  kPasteMcOntoCard = 2,  // folder with an attribute backup file back onto a card
  kPastePsuOffCard = 3,  // card folder packed into one PSU file
  kPastePsuOntoCard = 4, // PC save file (PSU, MAX, CodeBreaker, SharkPort/X-Port, PSV) unpacked onto a card
  kPasteRename = 5,      // Paste with a new name for each top-level entry
};

// Folder nesting levels a paste can follow.
constexpr int kTransferLevels = 80;

// Pastes every clipboard entry into the browser folder `path` (ending in
// "/") in `mode`. Answers 0, or -1 with "Paste Failed" in `message`
// (messageSize bytes). Releases the mount slots when done.
int pasteClipboard(char* message, size_t messageSize, const char* path, int mode);

// Pastes one entry of `sourceFolder` into `destFolder` (both browser paths
// ending in "/") at nesting level `level`. 0 on success, 1 when the entry
// was deliberately skipped (a PSU that may not be overwritten), negative on
// failure.
int pasteEntry(const char* destFolder, const char* sourceFolder, const FileEntry& entry, int level);

// The buffer cap for a copy from `source` to `dest` (browser or device paths).
int pasteBufferCap(const char* dest, const char* source);

// One sample of the progress box's figures; a negative speed or time is
// undetermined ("Unknown").
struct ProgressFigures {
  const char* name = "";
  uint64_t remaining = 0;
  int64_t speed = -1;        // bytes per second
  int64_t remainTime = -1;   // seconds
  uint64_t written = 0;      // bytes since the run began
  int64_t averageSpeed = -1; // bytes per second
};
// The progress box text, lines joined by "\n".
void formatProgress(char* out, size_t size, const ProgressFigures& f);
// The current speed and remaining time from one sample: `bytes` written in
// `elapsedMs` since the previous sample, `remaining` bytes to go.
void progressSample(ProgressFigures& f, uint64_t bytes, uint64_t elapsedMs, uint64_t remaining);

// A browser path in one spelling per file: device names in lower case,
// "mass0:" as "mass:", "\" as "/", no empty or "." names, no "/" after
// "host:", the USB stick's names in upper case (its file system ignores
// case), no trailing "/". Answers false when the path does not fit.
bool canonicalPath(const char* path, char* out, size_t size);

// Test hook: this many of the next file buffer allocations fail, as on a
// console whose memory is exhausted.
extern int gPasteFailAllocations;
