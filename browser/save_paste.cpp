// The save transfers of the paste engine: a card folder packed into a PSU
// file (psuPaste off a card), a PC save file unpacked onto a card (psuPaste
// onto a card), and the attribute file's records that order a save going
// back onto a card (mcPaste).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/device_path.h"
#include "browser/file_ops.h"
#include "browser/paste_run.h"
#include "browser/save_formats/unpacked_save.h"
#include "browser/save_transfer.h"
#include "browser/titles.h"
#include "launcher/modules.h"
#include "platform/fileio.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/clock.h"
#include "ui/input.h"
#include "ui/messages.h"

namespace pasting {

// The records after the folder's first in an attribute file, in the order
// the card had its files.
bool readRecords(int in, std::vector<CardFileInfo>& records) {
  CardFileInfo record;
  // A damaged file never claims more than a folder can hold.
  while (records.size() < (size_t)kFolderListMax && devRead(in, &record, kRecordSize) == kRecordSize) {
    char name[33] = {};
    std::memcpy(name, record.entryName, 32);
    // A record names a file of this folder and nothing else.
    if (!safeSaveName(name)) return false;
    records.push_back(record);
  }
  return true;
}

// The files in the order the records give, then any the records lack.
void orderByRecords(std::vector<FileEntry>& children, const std::vector<CardFileInfo>& records) {
  std::vector<FileEntry> ordered;
  std::vector<bool> taken(children.size(), false);
  for (const CardFileInfo& record : records) {
    char name[33] = {};
    std::memcpy(name, record.entryName, 32);
    for (size_t i = 0; i < children.size(); ++i)
      if (!taken[i] && std::strcmp(children[i].name, name) == 0) {
        ordered.push_back(children[i]);
        taken[i] = true;
        break;
      }
  }
  for (size_t i = 0; i < children.size(); ++i)
    if (!taken[i]) ordered.push_back(children[i]);
  children.swap(ordered);
}

int packPsu(const char* destFolder, const char* sourceFolder, const FileEntry& entry) {
  PasteRun& r = run();
  char rawTitle[sizeof entry.title] = "", title[sizeof entry.title * 2] = "";
  if ((gSettings.PSU_HugeNames || gBrowser.titlesShown) && readGameTitle(sourceFolder, entry, rawTitle) == 0)
    titleToAscii(title, rawTitle);
  char name[600], psuPath[kMaxPath + 1], psuDevice[kMaxPath + 1], canonical[kMaxPath + 1];
  buildPsuName(name, sizeof name, entry.name, title, entry.info, gSettings.PSU_HugeNames != 0, gBrowser.titlesShown,
               gSettings.PSU_DateNames != 0);
  if (joinPath(psuPath, destFolder, name) < 0 || browserDevicePath(psuPath, psuDevice) < 0 ||
      !canonicalPath(psuPath, canonical, sizeof canonical))
    return -1;
  // Two saves of this run with one PSU name: the first stays as written.
  for (const std::string& done : r.psuWritten)
    if (done == canonical) return -1;
  if (gSettings.PSU_DateNames && gSettings.PSU_NoOverwrite) {
    const int probe = devOpen(psuDevice, kOpenRead);
    if (probe >= 0) {
      devClose(probe);
      return 1;
    }
  }
  TransferSlot& slot = r.slots[1];
  const int begun = beginLongReplacement(slot.out, psuDevice);
  if (begun < 0) return failFor(begun == kFioErrInvalid ? kFioErrNameTooLong : begun);
  slot.kind = kSlotPsuWrite;
  slot.count = 2;
  uint8_t header[kPsuHeaderSize];
  int result = 0;
  encodePsuHeader(psuFolderHeader(entry.info, 2), header);
  if (writeReplacement(slot.out, header, kPsuHeaderSize) != kPsuHeaderSize) result = failFor(kFioErrNoSpace);
  for (const char* dot : {".", ".."}) {
    encodePsuHeader(psuDotHeader(entry.info, dot), header);
    if (result == 0 && writeReplacement(slot.out, header, kPsuHeaderSize) != kPsuHeaderSize)
      result = failFor(kFioErrNoSpace);
  }
  char sourceInner[kMaxPath + 1], destInner[kMaxPath + 1];
  std::vector<FileEntry> children;
  if (result == 0 && (joinPath(sourceInner, sourceFolder, entry.name, true) < 0 ||
                      joinPath(destInner, destFolder, entry.name, true) < 0 || !listFolder(sourceInner, children)))
    result = failWith(kMsgDamagedSource);
  for (size_t i = 0; result == 0 && i < children.size(); ++i)
    if (pasteEntry(destInner, sourceInner, children[i], 1) < 0) result = -1;
  if (result == 0) {
    encodePsuHeader(psuFolderHeader(entry.info, slot.count), header);
    if (overwriteReplacementAt(slot.out, 0, header, kPsuHeaderSize) != kPsuHeaderSize) result = -1;
  }
  slot.kind = kSlotNone;
  if (result < 0) {
    // An incomplete PSU is not a valid file: it is not kept.
    abandonReplacement(slot.out);
    return -1;
  }
  const int finished = finishReplacement(slot.out);
  if (finished < 0) return failFor(finished);
  r.psuWritten.push_back(canonical);
  return 0;
}

// The whole save file, or false when it cannot be read or is larger than
// any save can be.
bool readWholeFile(const char* devicePath, std::vector<uint8_t>& out) {
  const int in = devOpen(devicePath, kOpenRead);
  if (in < 0) return false;
  const int64_t size = devSeek(in, 0, kSeekEnd);
  bool ok = size >= 0 && size <= kSaveFileMax && devSeek(in, 0, kSeekSet) == 0;
  if (ok) {
    out.resize((size_t)size);
    for (size_t at = 0; ok && at < out.size();) {
      const int want = out.size() - at < (size_t)kFallbackBuffer ? (int)(out.size() - at) : kFallbackBuffer;
      const int got = devRead(in, out.data() + at, want);
      if (got < 1 || got > want) ok = false;
      else at += (size_t)got;
    }
  }
  devClose(in);
  return ok;
}

// Writes `size` bytes from memory through the replacement between progress
// boxes, asking whether to go on when a button is pressed.
int writeData(FileReplacement& out, const uint8_t* data, size_t size, const char* name, int cap) {
  PasteRun& r = run();
  uint64_t sampleTime = millisecondsNow(), sampleTotal = r.written;
  const int chunk = cap > 0 ? cap : kFallbackBuffer;
  for (size_t at = 0; at < size;) {
    const int n = size - at < (size_t)chunk ? (int)(size - at) : chunk;
    showProgress(name, size - at, sampleTime, sampleTotal, size <= (size_t)chunk);
    if (powerRequested() && cancelled()) return -1;
    if (pollInput() && gInput.newPresses && confirmDialog(messageText(kMsgContinueTransfer)) == -1 && cancelled()) return -1;
    const int wrote = writeReplacement(out, data + at, n);
    // A device that takes fewer bytes than it was given is full.
    if (wrote != n) return failFor(wrote >= 0 || wrote == kReplaceShort ? kFioErrNoSpace : wrote);
    r.written += (uint64_t)n;
    at += (size_t)n;
  }
  return 0;
}

// One unpacked file into its place on the card with its record.
int writeSaveFile(const char* destInner, const UnpackedFile& f, const char* sourcePath) {
  char destPath[kMaxPath + 1], destDevice[kMaxPath + 1];
  if (joinPath(destPath, destInner, f.name.c_str()) < 0 || browserDevicePath(destPath, destDevice) < 0)
    return failWith(kMsgNameNotAllowed);
  FileReplacement out;
  const int begun = beginReplacement(out, destDevice, &run().newFiles);
  if (begun < 0) return failFor(begun == kFioErrInvalid ? kFioErrNameTooLong : begun);
  if (writeData(out, f.data.data(), f.data.size(), f.name.c_str(), pasteBufferCap(destPath, sourcePath)) < 0) {
    abandonReplacement(out);
    return -1;
  }
  const int finished = finishReplacement(out);
  if (finished < 0) return failFor(finished);
  CardFileInfo info{};
  info.attributes = f.attributes;
  info.created = f.created;
  info.modified = f.modified;
  // A format without times leaves the card's own stamps of the new file.
  return applyRecord(destPath, info, f.name.c_str(), f.hasTimes ? kMcInfoAll : kMcInfoAttributes) < 0 ? -1 : 0;
}

// A save read from a PC save file onto the card as a folder, written beside
// a save of the same name (after the question) and swapped in whole: should
// it not fit or fail, the old save was never touched.
int writeSave(const char* destFolder, const UnpackedSave& save, const char* sourcePath) {
  // A first-generation save goes only onto such a card, which keeps it as
  // a folder holding the save file of the same name.
  if (save.firstGeneration && cardTypeOf(destFolder) != kMcTypeFirstGeneration) return failWith(kMsgPs1CardsOnly);
  FolderReplacement fr;
  char inner[kMaxPath + 1], innerName[kMaxPath + 1], innerPath[kMaxPath + 1];
  if (beginSaveFolder(destFolder, save.name.c_str(), fr, inner, innerName) < 0) return -1;
  int result = joinPath(innerPath, destFolder, innerName) < 0 ? -1 : 0;
  for (size_t i = 0; result == 0 && i < save.files.size(); ++i) result = writeSaveFile(inner, save.files[i], sourcePath);
  if (result == 0) {
    CardFileInfo record{};
    record.attributes = save.attributes;
    record.reserved1 = save.reserved;
    std::memcpy(reinterpret_cast<uint8_t*>(&record) + 24, save.extra, sizeof save.extra);
    record.created = save.created;
    record.modified = save.modified;
    if (applyRecord(innerPath, record, innerName, save.hasTimes ? kMcInfoAll : kMcInfoAttributes) < 0) result = -1;
  }
  return endSaveFolder(fr, result);
}

// Whether a top-level file is a PC save file: by its first bytes, or by
// its name for a file too short or too damaged to say.
bool isSaveFile(const char* sourceFolder, const FileEntry& entry) {
  if (saveFormatOfName(entry.name) != kSaveNone) return true;
  char sourcePath[kMaxPath + 1], sourceDevice[kMaxPath + 1];
  if (joinPath(sourcePath, sourceFolder, entry.name) < 0 || browserDevicePath(sourcePath, sourceDevice) < 0)
    return false;
  const int in = devOpen(sourceDevice, kOpenRead);
  if (in < 0) return false;
  uint8_t head[3 * kPsuHeaderSize];
  const int got = devRead(in, head, sizeof head);
  devClose(in);
  return got > 0 && detectSaveFormat(head, (size_t)got) != kSaveNone;
}

int unpackSaveFile(const char* destFolder, const char* sourceFolder, const FileEntry& entry) {
  char sourcePath[kMaxPath + 1], sourceDevice[kMaxPath + 1];
  if (joinPath(sourcePath, sourceFolder, entry.name) < 0 || browserDevicePath(sourcePath, sourceDevice) < 0) return -1;
  std::vector<uint8_t> bytes;
  if (!readWholeFile(sourceDevice, bytes)) return failWith(kMsgDamagedSource);
  UnpackedSave save;
  const int read = readSaveFile(bytes.data(), bytes.size(), entry.name, save);
  if (read == kSaveErrTooBig) return failWith(kMsgLargerThanCard);
  if (read < 0) return failWith(kMsgDamagedSource);
  bytes = std::vector<uint8_t>();
  return writeSave(destFolder, save, sourcePath);
}

}  // namespace pasting
