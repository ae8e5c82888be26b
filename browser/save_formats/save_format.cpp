/*
 * Chooses a reader for a save file held in memory and checks what it produced. detectSaveFormat
 * tries each row's magic in table order, then the PSU shape test. readSaveFile falls back to the
 * extension, runs the row's reader and then checkSave. On any failure it resets the result,
 * keeping only the format. unpackedSaveTitle then takes the title from a first-generation header
 * or from "icon.sys".
 */
#include "browser/save_formats/unpacked_save.h"

#include <strings.h>

#include <cstring>

#include "browser/save_transfer.h"

namespace {

// One row per format: its magic (null when it has none), up to two extensions with unused slots
// null, and its reader.
struct FormatRow {
  SaveFormat format;
  const char* magic;
  size_t magicSize;
  const char* extensions[2];
  int (*read)(const uint8_t*, size_t, UnpackedSave&);
};

// The PSU has no magic: its first header is the folder's; it is recognised
// by the "." and ".." headers that follow.
const FormatRow kFormats[] = {
    {kSavePsu, nullptr, 0, {".psu", nullptr}, readPsuSave},
    {kSaveMax, "Ps2PowerSave", 12, {".max", nullptr}, readMaxSave},
    {kSaveCodeBreaker, "CFU\0", 4, {".cbs", nullptr}, readCodeBreakerSave},
    {kSaveSharkPort, "\x0d\0\0\0SharkPortSave", 17, {".sps", ".xps"}, readSharkPortSave},
    {kSavePsv, "\0VSP", 4, {".psv", nullptr}, readPsvSave},
};

// A PSU must start with three 512-byte headers: a folder, then "." and "..", each name at offset
// 64 of its header. That makes 1536 bytes at least.
bool looksLikePsu(const uint8_t* data, size_t size) {
  if (size < 3 * 512) return false;
  if (!(loadLe16(data) & kCardAttrFolder)) return false;
  return std::memcmp(data + 512 + 64, ".\0", 2) == 0 && std::memcmp(data + 1024 + 64, "..\0", 3) == 0;
}

const FormatRow* rowOf(SaveFormat f) {
  for (const FormatRow& row : kFormats)
    if (row.format == f) return &row;
  return nullptr;
}

// What every reader's result must satisfy before anything reaches a card.
int checkSave(const UnpackedSave& save) {
  // A name holding a NUL byte is longer than its C string, and safeSaveName would judge only the
  // part before the NUL. The size comparison refuses such names.
  if (!safeSaveName(save.name.c_str()) || save.name.size() != std::strlen(save.name.c_str())) return kSaveErrFormat;
  if (save.files.size() > (size_t)kSaveFilesMax) return kSaveErrTooBig;
  if (save.firstGeneration && save.files.size() != 1) return kSaveErrFormat;
  uint64_t total = 0;
  for (size_t i = 0; i < save.files.size(); ++i) {
    const UnpackedFile& f = save.files[i];
    if (!safeSaveName(f.name.c_str()) || f.name.size() != std::strlen(f.name.c_str())) return kSaveErrFormat;
    // One name twice would leave one of the two files' bytes on the card.
    for (size_t j = 0; j < i; ++j)
      if (save.files[j].name == f.name) return kSaveErrFormat;
    total += f.data.size();
  }
  return total > kSaveBytesMax ? kSaveErrTooBig : 0;
}

}  // namespace

SaveFormat detectSaveFormat(const uint8_t* data, size_t size) {
  for (const FormatRow& row : kFormats)
    if (row.magic && size >= row.magicSize && std::memcmp(data, row.magic, row.magicSize) == 0) return row.format;
  return looksLikePsu(data, size) ? kSavePsu : kSaveNone;
}

SaveFormat saveFormatOfName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return kSaveNone;
  for (const FormatRow& row : kFormats)
    for (const char* ext : row.extensions)
      if (ext && strcasecmp(dot, ext) == 0) return row.format;
  return kSaveNone;
}

int readSaveFile(const uint8_t* data, size_t size, const char* fileName, UnpackedSave& out, bool titleOnly) {
  out = UnpackedSave{};
  out.titleOnly = titleOnly;
  SaveFormat format = detectSaveFormat(data, size);
  // Content that names no format, such as a damaged or short file, is read as its extension says.
  if (format == kSaveNone) format = saveFormatOfName(fileName);
  const FormatRow* row = rowOf(format);
  if (!row) return kSaveErrFormat;
  out.format = format;
  int r = row->read(data, size, out);
  // The checks run only on a reader's success, so a reader's own error code is kept.
  if (r >= 0) r = checkSave(out);
  // No partly filled save leaves here: every field but the format is reset.
  if (r < 0) {
    const SaveFormat f = out.format;
    out = UnpackedSave{};
    out.format = f;
  }
  return r;
}

bool unpackedSaveTitle(const UnpackedSave& save, char* title, size_t titleSize) {
  if (titleSize) title[0] = 0;
  // The title takes 64 bytes plus its terminator.
  if (titleSize < 65) return false;
  // A first-generation save names itself in its own header.
  if (save.firstGeneration && !save.files.empty() && save.files[0].data.size() >= 68) {
    std::memcpy(title, save.files[0].data.data() + 4, 64);
    title[64] = 0;
    return true;
  }
  for (const UnpackedFile& f : save.files) {
    if (f.name != "icon.sys") continue;
    if (f.data.size() <= 256) return false;
    std::memcpy(title, f.data.data() + 192, 64);
    title[64] = 0;
    return true;
  }
  return false;
}
