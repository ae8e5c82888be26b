// Listings for the browser: the device list, the MISC command folder and the
// folders of every device, filtered, titled and sorted.
#pragma once

#include "browser/browser_state.h"
#include "browser/file_entry.h"

// Fills entries (kListSize slots) for the browser path in browse mode `mode`
// and answers the number of entries. Entry 0 is ".." except in the device
// list.
int setFileList(const char* path, const char* filter, FileEntry* entries, int mode);

// Lists the folder `folderPath` (ending in "/") into entries[0..maxCount);
// no ".." entry. Answers the number written, 0 when the folder cannot be
// read. When the folder held more than maxCount entries the first maxCount
// are written and lastListingCut() tells so; so it does when the folder
// answered an error (tree walks treat either as a failure).
int readDirectory(const char* folderPath, FileEntry* entries, int maxCount);
// The last readDirectory did not return the whole folder.
bool lastListingCut();

// Folders first; among files, ELF files first; then names ignoring the case
// of a-z (titles instead when titles are shown and sorted by).
int compareEntries(const FileEntry& a, const FileEntry& b);
void sortEntries(FileEntry* entries, int first, int last);

// Whether `filter` ("*" for everything, else an extension) keeps the entry.
bool filterKeeps(const FileEntry& entry, const char* filter);

// Folder and file entries as the non-card readers make them.
void makeEntry(FileEntry& entry, const char* name, bool folder);
bool isFolder(const FileEntry& entry);
