// The memory-card service: card information, the card's own directory
// records and file information. Every request names a port (0 or 1) and slot
// 0 and is completed by mcSync, which yields the request's result. File
// contents go through the basic file service with "mc0:"/"mc1:" paths.
#pragma once
#include <cstdint>

#include "platform/card_types.h"

// Results of the card-information request.
constexpr int kMcCardSeen = 0;         // the card answered before
constexpr int kMcNewCard = -1;         // a formatted card seen for the first time
constexpr int kMcUnformatted = -2;     // a card without a valid format
// Other results.
constexpr int kMcErrNoSpace = -3;
constexpr int kMcErrExists = -4;       // make folder: the folder exists
constexpr int kMcErrNotFound = -5;
constexpr int kMcErrNotEmpty = -6;
constexpr int kMcErrNoCard = -10;      // empty slot
constexpr int kMcErrInvalid = -11;     // bad port, slot, path or name
constexpr int kMcErrNotReady = -12;    // the card drivers are not loaded

// Card types.
constexpr int kMcTypeFirstGeneration = 1;  // free count in 8192-byte units
constexpr int kMcTypeStandard = 2;         // free count in 1024-byte units

// set-file-information flags.
constexpr unsigned kMcInfoCreated = 0x01;
constexpr unsigned kMcInfoModified = 0x02;
constexpr unsigned kMcInfoAttributes = 0x04;
constexpr unsigned kMcInfoName = 0x10;
constexpr unsigned kMcInfoAll = 0xFFFF;

// Start-up and the IOP reset (re)initialise the service; every card is then
// new again.
int mcInit();

// Requests: each answers 0 when it was accepted (negative when not) and
// leaves its result for mcSync.
//
// Card information: type, free count and a format flag (1 formatted). Called
// by the settings reader, the browser (free space, rename offer), the paste
// engine and the save transfer before they set file information.
int mcGetInfo(int port, int slot, int* type, int* freeCount, int* formatted);
// Directory table of `pattern` (a folder path followed by "*", or one entry's
// path): at most maxCount records; the result is the number written.
// Called by the browser's memory-card listing.
int mcGetDir(int port, int slot, const char* pattern, int maxCount, CardFileInfo* table);
// Make folder (kMcErrExists when it exists): network settings, new folder.
int mcMkDir(int port, int slot, const char* path);
// Delete a file, or a folder once it is empty: the browser's delete.
int mcDelete(int port, int slot, const char* path);
// Stores the fields of `info` named by `flags`: the paste engine, the save
// transfer and the browser's rename.
int mcSetFileInfo(int port, int slot, const char* path, const CardFileInfo* info, unsigned flags);

// Waits for the pending request; answers 1 with its result in *result, or 0
// when no request was pending.
int mcSync(int* result);
