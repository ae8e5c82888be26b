// Whether a plain paste can fit where it goes, known before its first byte.
#pragma once
#include <cstddef>
#include <cstdint>

// The free bytes of the folder `path` when its device says them (a memory
// card, a mounted hard-disk partition); false when it does not.
bool folderFreeSpace(const char* path, int64_t& bytes);

// For a paste of the clipboard into `path`: 0 when it may fit (or the
// destination's room is not known), -1 when its files alone are larger than
// the room there; the message then says so with both sizes.
int checkPasteRoom(const char* path, char* message, size_t messageSize);
