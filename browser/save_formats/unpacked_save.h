// A game save read out of one of the PC save files people pass around (PSU,
// MAX Drive, CodeBreaker, SharkPort/X-Port, PSV): the folder's name, times
// and attribute words where the file carries them, and its files with their
// bytes. The readers only read memory; writing the save onto a card is the
// paste engine's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/card_types.h"

// What one save may hold: more than a whole 8 MB card cannot go onto one,
// so a header that claims more is lying and is refused before anything is
// allocated for it.
constexpr uint64_t kSaveBytesMax = 8u * 1024 * 1024;
constexpr int kSaveFilesMax = 512;
// A save file on another device is read whole; packed saves never need
// more than a card's worth plus their headers.
constexpr int64_t kSaveFileMax = 16 * 1024 * 1024;

enum SaveFormat { kSaveNone = -1, kSavePsu, kSaveMax, kSaveCodeBreaker, kSaveSharkPort, kSavePsv, kSaveFormats };

// Results of the readers beyond plain failure (-1).
constexpr int kSaveErrFormat = -1;   // not this format, truncated or inconsistent
constexpr int kSaveErrTooBig = -2;   // more than a card can hold
constexpr int kSaveErrNested = -3;   // a folder inside the save

struct UnpackedFile {
  std::string name;            // at most 32 bytes once checked
  uint16_t attributes = kCardFileAttributes;
  bool hasTimes = false;       // MAX Drive files carry none: the card stamps them
  CardDateTime created{};
  CardDateTime modified{};
  std::vector<uint8_t> data;
};

struct UnpackedSave {
  SaveFormat format = kSaveNone;
  std::string name;            // the save folder (or, for a first-generation save, the file)
  uint16_t attributes = kCardFolderAttributes;
  uint16_t reserved = 0;       // CardFileInfo bytes 22-23, as a PSU keeps them
  uint8_t extra[8] = {};       // CardFileInfo bytes 24-31, as a PSU keeps them
  bool hasTimes = false;
  CardDateTime created{};
  CardDateTime modified{};
  // A save of the first-generation console: one file, `name`, that only
  // such a card holds.
  bool firstGeneration = false;
  // Asked by the reader's caller: only "icon.sys" keeps its bytes (the
  // others are checked and named), for a listing that wants the title alone.
  bool titleOnly = false;
  std::vector<UnpackedFile> files;
};

// The format a save file's first bytes name, or kSaveNone.
SaveFormat detectSaveFormat(const uint8_t* data, size_t size);
// The format a file name's extension names (".psu", ".max", ".cbs", ".sps",
// ".xps", ".psv", any case), or kSaveNone.
SaveFormat saveFormatOfName(const char* name);
// Reads a save file held whole in memory. The content decides the format;
// a file whose content names none is read as its extension says (and fails
// when it is not such a file). 0 with `out` filled (names checked, sizes
// within the limits), or negative. With `titleOnly`, readers whose files lie
// unpacked in the file copy no bytes but the title's.
int readSaveFile(const uint8_t* data, size_t size, const char* fileName, UnpackedSave& out, bool titleOnly = false);
// The packed "icon.sys" title (64 bytes at 192, terminated) of a read save;
// false when it has none.
bool unpackedSaveTitle(const UnpackedSave& save, char* title, size_t titleSize);

// The readers, one per format (in their own files).
int readPsuSave(const uint8_t* data, size_t size, UnpackedSave& out);
int readMaxSave(const uint8_t* data, size_t size, UnpackedSave& out);
int readCodeBreakerSave(const uint8_t* data, size_t size, UnpackedSave& out);
int readSharkPortSave(const uint8_t* data, size_t size, UnpackedSave& out);
int readPsvSave(const uint8_t* data, size_t size, UnpackedSave& out);
// CodeBreaker's RC4 scrambling, in place; the same call undoes it.
void scrambleCodeBreaker(uint8_t* data, size_t size);
