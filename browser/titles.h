// Game-save titles: from a save folder's "icon.sys", a first-generation save
// file's header, or the "icon.sys" packed in a PSU file.
#pragma once

#include "browser/file_entry.h"

constexpr int kTitleBytes = 64;

// title: 128 bytes (FileEntry::title). 0 with the title, or -1 with it empty.
int readGameTitle(const char* folder, const FileEntry& entry, char* title);

// The title with every two-byte Shift-JIS character replaced by an ASCII
// look-alike or "_"; dst holds at least strlen(title) + 1 bytes.
char* titleToAscii(char* dst, const char* title);
