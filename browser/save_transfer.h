// The two forms a memory-card save takes off a card with its times and
// attribute words: a folder holding an attribute backup file, and one PSU
// file. Layouts and names; the paste engine moves the data.
#pragma once
#include <cstddef>
#include <cstdint>

#include "browser/file_entry.h"

inline constexpr char kAttributeFileName[] = "PS2_MC_Backup_Attributes.BUP.bin";
constexpr int kRecordSize = 64;
constexpr int kPsuHeaderSize = 512;
constexpr int kPsuDataAlign = 1024;

// One 512-byte PSU entry header as the fields it carries.
struct PsuHeader {
  uint16_t attributes = 0;
  uint16_t reserved = 0;   // folder header: CardFileInfo bytes 22-23
  uint32_t size = 0;       // headers that follow (folder), bytes (file), 0 ("." / "..")
  CardDateTime created{};
  CardDateTime modified{};
  uint8_t extra[8] = {};   // folder header: CardFileInfo bytes 24-31
  char name[33] = {};      // at most 32 bytes, always terminated here
};

void encodePsuHeader(const PsuHeader& h, uint8_t out[kPsuHeaderSize]);
void decodePsuHeader(const uint8_t in[kPsuHeaderSize], PsuHeader& h);
// The folder header for a save folder's record with `count` headers after it.
PsuHeader psuFolderHeader(const CardFileInfo& folder, uint32_t count);
// The "." or ".." header with the folder's times.
PsuHeader psuDotHeader(const CardFileInfo& folder, const char* name);
// A file's header from its card record, with its size in bytes.
PsuHeader psuFileHeader(const CardFileInfo& file, uint32_t size);
// A header as the card record it restores (entryName from the header).
CardFileInfo psuRecord(const PsuHeader& h);
// 0xFF bytes that follow `size` bytes of file data.
int psuPadding(uint64_t size);

// The PSU file name for a save folder `folderName` (no path) with its game
// title `title` (may be empty) and record, by the settings: with huge names
// the title follows the name after "_", with titles shown (and no huge
// names) it replaces it; the nine characters a PC file name cannot hold
// become "_"; date names add the modification time. Writes "NAME.psu".
void buildPsuName(char* out, size_t size, const char* folderName, const char* title, const CardFileInfo& folder,
                  bool hugeNames, bool titlesShown, bool dateNames);

// Whether a name read from a PSU header or an attribute record may name an
// entry inside the save folder: not empty, not "." or "..", no "/", "\" or
// ":", at most 32 bytes.
bool safeSaveName(const char* name);
