// The browser's single-entry operations on every device: recursive delete,
// rename, new folder and recursive size. Results: 0 or more success,
// negative failure, -17 "already exists".
#pragma once
#include <cstddef>
#include <cstdint>

#include "browser/file_entry.h"

constexpr int kErrExists = -17;
constexpr int kMaxTreeDepth = 80;

int deleteEntry(const char* folder, const FileEntry& entry);
int renameEntry(const char* folder, FileEntry& entry, const char* newName);
int makeDirectory(const char* folder, const char* name);
int64_t entrySize(const char* folder, const FileEntry& entry);

// Measures the marked entries (or entries[cursor]) and writes the result
// line into message (messageSize bytes).
void showEntrySize(char* message, size_t messageSize, const char* folder, const FileEntry* entries,
                   int count, int cursor);

// The card type of a memory-card path's card (1 or 2), or negative.
int cardTypeOf(const char* path);
