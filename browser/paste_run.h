// The paste engine's run, shared by its files: the tree paste (paste.cpp)
// and the save transfers (save_paste.cpp). Nothing outside the engine
// includes this.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/file_entry.h"
#include "browser/paste.h"
#include "platform/card_types.h"
#include "storage/replace_file.h"
#include "storage/replace_folder.h"
#include "ui/dialogs.h"

namespace pasting {

constexpr int kFallbackBuffer = 32768;
constexpr int kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2;

enum SlotKind { kSlotNone, kSlotAttrWrite, kSlotAttrRead, kSlotPsuWrite };

// What a folder hands to the entries inside it.
struct TransferSlot {
  int kind = kSlotNone;
  FileReplacement out;  // attribute file or PSU being written
  int in = -1;          // attribute file or PSU being read
  uint32_t count = 0;   // headers after a PSU's folder header
};

struct PasteRun {
  int mode = kPastePlain;
  uint64_t written = 0;
  uint64_t start = 0;
  bool boxShown = false;
  uint64_t boxShownAt = 0;  // when it was on screen
  DialogBox box{};          // where it is
  TransferSlot slots[kTransferLevels + 1];
  std::vector<std::string> psuWritten;  // canonical paths of the PSUs of this run
  int reason = -1;  // message id of why the paste failed, when the message alone would not say
  // Files and folders a Paste made where nothing was, in the order made: a
  // Paste that fails removes them again (a folder loop on a damaged disc
  // would otherwise leave the device full of copies). A Cut keeps what it
  // moved: the list starts again once an entry's source is deleted.
  std::vector<std::pair<std::string, FileEntry>> made;  // folder, entry
  bool cancelled = false;  // the user stopped the run: what arrived stays
  // One copy buffer for the whole run, grown to the largest chunk a file
  // asks for (never past its device pair's cap) and freed when it ends.
  std::unique_ptr<char[]> buffer;
  int bufferSize = 0;
  NewFileLog newFiles;  // the record of the new file under way
};

PasteRun& run();
// Keeps the first reason of a run (the one that stopped it) and answers -1.
int failWith(int reason);
// The reason a device's answer `code` gives, kept as failWith does.
int failFor(int code);
// Marks the run as stopped by the user; true.
bool cancelled();
// Notes a file or folder this run made at `path` (a browser path).
void noteMade(const char* path, bool folder);
// One progress box when a frame's worth of copying has passed.
void showProgress(const char* name, uint64_t remaining, uint64_t& sampleTime, uint64_t& sampleTotal, bool oneChunk);
// Card metadata for an entry pasted onto a card (0 on other devices).
int applyRecord(const char* destPath, const CardFileInfo& record, const char* actualName, unsigned flags);
// A folder's entries; false when the listing was cut short.
bool listFolder(const char* folderPath, std::vector<FileEntry>& out);
// Begins the save folder `name` on a card, beside a save of that name once
// the user agrees to replace it; endSaveFolder swaps it in or drops it.
int beginSaveFolder(const char* destFolder, const char* name, FolderReplacement& fr, char (&inner)[kMaxPath + 1],
                    char (&innerName)[kMaxPath + 1]);
int endSaveFolder(FolderReplacement& fr, int result);

// ---- save transfers (save_paste.cpp) ----

// mcPaste onto a card: the attribute file's records and the order they give.
bool readRecords(int in, std::vector<CardFileInfo>& records);
void orderByRecords(std::vector<FileEntry>& children, const std::vector<CardFileInfo>& records);
// psuPaste off a card: a card folder packed into one PSU file; 1 when a
// dated PSU of that name may not be overwritten.
int packPsu(const char* destFolder, const char* sourceFolder, const FileEntry& entry);
// psuPaste onto a card: whether a top-level file is a PC save file, and the
// save it holds unpacked into a card folder.
bool isSaveFile(const char* sourceFolder, const FileEntry& entry);
int unpackSaveFile(const char* destFolder, const char* sourceFolder, const FileEntry& entry);

}  // namespace pasting
