// The paste engine. Every file that lands on a device goes through the
// shared replacement helper, so an old file of the same name is only
// replaced by a complete, checked copy; a failed or cancelled file leaves
// nothing of itself behind.
#include "browser/paste.h"
#include "browser/paste_room.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/browser_state.h"
#include "browser/device_path.h"
#include "browser/file_ops.h"
#include "browser/listing.h"
#include "browser/name_keyboard.h"
#include "browser/paste_run.h"
#include "browser/save_formats/unpacked_save.h"
#include "browser/save_transfer.h"
#include "browser/titles.h"
#include "launcher/modules.h"
#include "platform/fileio.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/dev_handle.h"
#include "storage/replace_file.h"
#include "storage/replace_folder.h"
#include "storage/storage.h"
#include "ui/clock.h"
#include "ui/dialogs.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"

int gPasteFailAllocations = 0;

namespace pasting {

// The progress box follows the clock, not the files. Each drawing waits for
// the next picture, so the time is counted from when the last box was on
// screen: a file copied in several chunks gets a box once a frame's worth
// of copying has passed (at most half the time goes to pictures, not a
// picture per chunk), a file copied in one chunk only after this much
// copying time: a box per small file would cost a frame each.
constexpr uint64_t kFrameMs = 16;
constexpr uint64_t kQuietIntervalMs = 100;
std::unique_ptr<PasteRun> gRun;

PasteRun& run() {
  if (!gRun) gRun = std::make_unique<PasteRun>();
  return *gRun;
}

void resetSlot(int level) {
  TransferSlot& s = run().slots[level];
  s.kind = kSlotNone;
  s.in = -1;
  s.count = 0;
}

bool samePath(const char* a, const char* b) {
  char ca[kMaxPath + 1], cb[kMaxPath + 1];
  if (!canonicalPath(a, ca, sizeof ca) || !canonicalPath(b, cb, sizeof cb)) return true;  // refuse when unsure
  return std::strcmp(ca, cb) == 0;
}

// Whether `inner` is `outer` or lies anywhere below it.
bool withinPath(const char* inner, const char* outer) {
  char ci[kMaxPath + 1], co[kMaxPath + 2];
  if (!canonicalPath(inner, ci, sizeof ci) || !canonicalPath(outer, co, sizeof co - 1)) return true;
  const size_t n = std::strlen(co);
  if (std::strncmp(ci, co, n) != 0) return false;
  return ci[n] == 0 || ci[n] == '/';
}

// Notes a file or folder this run made at `path` (a browser path).
void noteMade(const char* path, bool folder) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) slash = std::strchr(path, ':');
  if (!slash || !slash[1]) return;
  FileEntry e;
  makeEntry(e, slash + 1, folder);
  run().made.emplace_back(std::string(path, (size_t)(slash + 1 - path)), e);
}

// Removes what the failed run made, newest first: never anything that was
// there before it (a folder it made holds only what it wrote there).
void removeMade() {
  PasteRun& r = run();
  for (auto it = r.made.rbegin(); it != r.made.rend(); ++it) deleteEntry(it->first.c_str(), it->second);
  r.made.clear();
}

bool cancelled() {
  run().cancelled = true;
  return true;
}

// The message id that tells the user why a device answered `code`, or -1
// when the failure message alone has to do.
int reasonOf(int code) {
  switch (code) {
    case kFioErrNoSpace: return kMsgNoRoom;
    case kFioErrReadOnly:
    case kFioErrAccess: return kMsgReadOnly;
    case kFioErrNameTooLong: return kMsgNameNotAllowed;
    // What the destination's file system refuses to change: a second name, a
    // folder that leads back up, structures that lie.
    case kFioErrIo: return kMsgDamagedDestination;
    default: return -1;
  }
}

// Keeps the first reason of a run (the one that stopped it) and answers -1.
int failWith(int reason) {
  if (run().reason < 0) run().reason = reason;
  return -1;
}

int failFor(int code) { return failWith(reasonOf(code)); }

std::unique_ptr<char[]> allocate(int size) {
  if (gPasteFailAllocations > 0) {
    --gPasteFailAllocations;
    return nullptr;
  }
  return std::unique_ptr<char[]>(new (std::nothrow) char[(size_t)size]);
}

void showProgress(const char* name, uint64_t remaining, uint64_t& sampleTime, uint64_t& sampleTotal,
                  bool oneChunk) {
  PasteRun& r = run();
  const uint64_t now = millisecondsNow();
  if (r.boxShown && now - r.boxShownAt < (oneChunk ? kQuietIntervalMs : kFrameMs)) return;
  ProgressFigures f;
  f.name = name;
  f.remaining = remaining;
  progressSample(f, r.written - sampleTotal, now - sampleTime, remaining);
  sampleTime = now;
  sampleTotal = r.written;
  f.written = r.written;
  const uint64_t runTime = now - r.start;
  f.averageSpeed = runTime ? (int64_t)(r.written * 1000 / runTime) : -1;
  char text[1024];
  formatProgress(text, sizeof text, f);
  // The old box is painted over only where the new one will not cover it.
  const DialogBox next = infoBoxGeometry(text);
  if (r.boxShown && (next.x1 != r.box.x1 || next.y1 != r.box.y1 || next.x2 != r.box.x2 || next.y2 != r.box.y2))
    showInfoBox(nullptr);
  r.box = next;
  showInfoBox(text);
  r.boxShown = true;
  showStatusMessage(name);
  // The wait for the picture is not copying time.
  r.boxShownAt = millisecondsNow();
}

// The run's buffer, at least `want` bytes when it can be had, else the one
// there is or a fallback of its own size. 0 when there is none at all.
int runBuffer(int want, uint64_t size) {
  PasteRun& r = run();
  if (r.bufferSize >= want) return want;
  std::unique_ptr<char[]> bigger = allocate(want);
  if (bigger) {
    r.buffer = std::move(bigger);
    r.bufferSize = want;
    return want;
  }
  if (r.bufferSize > 0) return r.bufferSize;
  const int fallback = size < (uint64_t)kFallbackBuffer ? (int)size : kFallbackBuffer;
  r.buffer = allocate(fallback);
  r.bufferSize = r.buffer ? fallback : 0;
  return r.bufferSize;
}

// Copies `size` bytes from `in` into `out` between progress boxes, asking
// whether to go on when a button is pressed. 0, or -1 (read error, short
// write, cancel, no buffer).
int copyData(int in, FileReplacement& out, uint64_t size, const char* name, int cap) {
  if (size == 0) return 0;
  const int bufferSize = runBuffer(size < (uint64_t)cap ? (int)size : cap, size);
  if (bufferSize <= 0) return -1;
  PasteRun& r = run();
  char* const buffer = r.buffer.get();
  uint64_t sampleTime = millisecondsNow(), sampleTotal = r.written;
  for (uint64_t remaining = size; remaining > 0;) {
    const int chunk = remaining < (uint64_t)bufferSize ? (int)remaining : bufferSize;
    showProgress(name, remaining, sampleTime, sampleTotal, size <= (uint64_t)bufferSize);
    if (powerRequested() && cancelled()) return -1;
    if (pollInput() && gInput.newPresses && confirmDialog(messageText(kMsgContinueTransfer)) == -1 && cancelled()) return -1;
    const int got = devRead(in, buffer, chunk);
    if (got < 1 || got > chunk) return failWith(kMsgDamagedSource);
    // After a short read exactly the bytes read are written.
    const int wrote = writeReplacement(out, buffer, got);
    // A device that takes fewer bytes than it was given is full.
    if (wrote != got) return failFor(wrote >= 0 || wrote == kReplaceShort ? kFioErrNoSpace : wrote);
    r.written += (uint64_t)got;
    remaining -= (uint64_t)got;
  }
  return 0;
}

// Card metadata for an entry pasted onto a card. Other devices keep what
// their file system gives. 0, or the card's refusal.
int applyRecord(const char* destPath, const CardFileInfo& record, const char* actualName, unsigned flags) {
  const int port = cardPort(destPath);
  if (port < 0) return 0;
  CardFileInfo info = record;
  // The flags include the name: a record must never rename what it describes.
  std::memset(info.entryName, 0, sizeof info.entryName);
  std::memcpy(info.entryName, actualName, strnlen(actualName, sizeof info.entryName));
  int type = 0, freeCount = 0, formatted = 0, result = 0;
  if (mcGetInfo(port, 0, &type, &freeCount, &formatted) >= 0) mcSync(&result);
  const int accepted = mcSetFileInfo(port, 0, destPath + 4, &info, flags);
  if (accepted < 0) return accepted;
  result = 0;
  return mcSync(&result) == 1 ? result : -1;
}

int carryMetadata(const char* destPath, const char* sourcePath, const FileEntry& entry, const char* actualName) {
  if (cardPort(destPath) < 0) return 0;
  CardFileInfo info = entry.info;
  unsigned flags = kMcInfoAll;
  if (!startsWith(sourcePath, "mc")) info.attributes = isFolder(entry) ? kCardFolderAttributes : kCardFileAttributes;
  // The host and the disc give no times worth keeping.
  if (startsWith(sourcePath, "host") || startsWith(sourcePath, "cdfs")) flags = kMcInfoAttributes;
  return applyRecord(destPath, info, actualName, flags);
}

// Whether the paste is a save transfer, whose files carry the save's own
// records: a record the card refuses fails the save.
bool transfersSaves() {
  const int mode = run().mode;
  return mode != kPastePlain && mode != kPasteRename;
}

// A file into its own place (through a checked copy) or into the PSU the
// folder above is packing.
int pasteFile(const char* destPath, const char* sourcePath, const FileEntry& entry, const char* target, int level) {
  char sourceDevice[kMaxPath + 1], destDevice[kMaxPath + 1];
  if (browserDevicePath(sourcePath, sourceDevice) < 0) return -1;
  TransferSlot& parent = run().slots[level];
  DevHandle in(devOpen(sourceDevice, kOpenRead));
  if (!in.valid()) return -1;
  const int64_t size = devSeek(in.get(), 0, kSeekEnd);
  if (size < 0 || devSeek(in.get(), 0, kSeekSet) != 0) return -1;
  if (parent.kind == kSlotPsuWrite) {
    int result = -1;
    if ((uint64_t)size <= 0xFFFFFFFFu) {
      uint8_t header[kPsuHeaderSize];
      encodePsuHeader(psuFileHeader(entry.info, (uint32_t)size), header);
      if (writeReplacement(parent.out, header, kPsuHeaderSize) == kPsuHeaderSize &&
          copyData(in.get(), parent.out, (uint64_t)size, entry.name, pasteBufferCap(parent.out.target, sourcePath)) == 0) {
        result = 0;
        int pad = psuPadding((uint64_t)size);
        uint8_t fill[512];
        std::memset(fill, 0xFF, sizeof fill);
        while (pad > 0 && result == 0) {
          const int n = pad >= 512 ? 512 : pad;
          if (writeReplacement(parent.out, fill, n) != n) result = -1;
          pad -= n;
        }
        ++parent.count;
      }
    }
    return result;
  }
  if (browserDevicePath(destPath, destDevice) < 0) return -1;
  FileReplacement out;
  const int begun = beginReplacement(out, destDevice, &run().newFiles, size);
  if (begun < 0) return failFor(begun == kFioErrInvalid ? kFioErrNameTooLong : begun);
  const int copied = copyData(in.get(), out, (uint64_t)size, entry.name, pasteBufferCap(destPath, sourcePath));
  in.close();
  if (copied < 0) {
    abandonReplacement(out);
    return -1;
  }
  const int finished = finishReplacement(out);
  if (finished < 0) return failFor(finished);
  if (out.created) noteMade(destPath, false);
  if (carryMetadata(destPath, sourcePath, entry, target) < 0 && transfersSaves()) return -1;
  if (parent.kind == kSlotAttrWrite &&
      writeReplacement(parent.out, &entry.info, kRecordSize) != kRecordSize)
    return failFor(kFioErrNoSpace);
  return 0;
}

// The conflict question for an entry that is already there, with the
// existing save's title; true when the user agrees to replace it.
bool askToReplace(const char* destFolder, const char* target) {
  FileEntry existing;
  makeEntry(existing, target, true);
  char rawTitle[sizeof existing.title] = "", title[sizeof existing.title * 2] = "";
  if (readGameTitle(destFolder, existing, rawTitle) == 0 && rawTitle[0]) titleToAscii(title, rawTitle);
  char question[512];
  std::snprintf(question, sizeof question, "%s:\n%s%s/\n\n%s:\n%s\n\n%s ?", messageText(kMsgNameConflictForThisFolder), destFolder, target,
                messageText(kMsgWithGamesaveTitle), title[0] ? title : messageText(kMsgUndefinedNotAGamesave), messageText(kMsgDoYouWishToOverwriteIt));
  return confirmDialog(question) == 1;
}

// The destination folder, made new or, after the user agrees, merged into
// (`merged`): each file of the same name is replaced whole.
int makeTargetFolder(const char* destFolder, const char* target, bool& merged) {
  merged = false;
  const int made = makeDirectory(destFolder, target);
  if (made >= 0) {
    char destPath[kMaxPath + 1];
    if (joinPath(destPath, destFolder, target) >= 0) noteMade(destPath, true);
    return 0;
  }
  if (made != kErrExists) return failFor(made);
  if (!askToReplace(destFolder, target) && cancelled()) return -1;
  merged = true;
  showStatusMessage(messageText(kMsgPasting));
  return 0;
}

// Whether a folder pasted at `level` into `destFolder` is a save going onto
// a card: written beside a save of the same name and swapped in whole.
bool besideOnCard(const char* destFolder, int level) {
  const int mode = run().mode;
  return level == 0 && cardPort(destFolder) >= 0 && (mode == kPasteMcOntoCard || mode == kPastePsuOntoCard);
}

// Begins the save folder `name` on a card, beside a save of that name once
// the user agrees to replace it. `inner` gets the browser path of the folder
// the files go into, `innerName` its name until it is swapped in.
int beginSaveFolder(const char* destFolder, const char* name, FolderReplacement& fr, char (&inner)[kMaxPath + 1],
                    char (&innerName)[kMaxPath + 1]) {
  char destPath[kMaxPath + 1], device[kMaxPath + 1];
  if (joinPath(destPath, destFolder, name) < 0 || browserDevicePath(destPath, device) < 0)
    return failWith(kMsgNameNotAllowed);
  const int begun = beginFolderReplacement(fr, device);
  if (begun == kReplaceUnresolved) return failWith(kMsgSaveNotKept);
  if (begun < 0) return failFor(begun == kFioErrInvalid ? kFioErrNameTooLong : begun);
  if (fr.replacing) {
    if (!askToReplace(destFolder, name) && cancelled()) {
      abandonFolderReplacement(fr);
      return -1;
    }
    showStatusMessage(messageText(kMsgPasting));
  }
  const char* slash = std::strrchr(fr.fresh, '/');
  std::snprintf(innerName, sizeof innerName, "%s", slash ? slash + 1 : fr.fresh);
  if (joinPath(inner, destFolder, innerName, true) < 0) {
    abandonFolderReplacement(fr);
    return -1;
  }
  return 0;
}

// Swaps a complete save in, or drops it: the old save stays either way
// until the new one is whole.
int endSaveFolder(FolderReplacement& fr, int result) {
  if (result < 0) {
    abandonFolderReplacement(fr);
    return -1;
  }
  const int finished = finishFolderReplacement(fr);
  return finished < 0 ? failFor(finished) : 0;
}

// Reads the folder's children; false when it cannot be read whole.
bool listFolder(const char* folderPath, std::vector<FileEntry>& out) {
  std::vector<FileEntry> scratch(kFolderListMax);
  const int n = readDirectory(folderPath, scratch.data(), kFolderListMax);
  if (lastListingCut()) return false;
  out.assign(scratch.begin(), scratch.begin() + n);
  return true;
}

// A merged backup keeps no file of the old save that the new one lacks.
int removeStale(const char* destInner, const std::vector<FileEntry>& children) {
  std::vector<FileEntry> there;
  if (!listFolder(destInner, there)) return -1;
  for (const FileEntry& e : there) {
    if (isFolder(e) || std::strcmp(e.name, kAttributeFileName) == 0) continue;
    bool kept = false;
    for (const FileEntry& c : children) kept = kept || std::strcmp(c.name, e.name) == 0;
    if (!kept && deleteEntry(destInner, e) < 0) return -1;
  }
  return 0;
}

int pasteFolder(const char* destFolder, const char* sourceFolder, const FileEntry& entry, const char* target,
                int level) {
  PasteRun& r = run();
  char sourceInner[kMaxPath + 1], destInner[kMaxPath + 1], destPath[kMaxPath + 1], sourcePath[kMaxPath + 1];
  if (joinPath(sourceInner, sourceFolder, entry.name, true) < 0 || joinPath(destInner, destFolder, target, true) < 0 ||
      joinPath(destPath, destFolder, target) < 0 || joinPath(sourcePath, sourceFolder, entry.name) < 0)
    return -1;
  if (level + 1 > kTransferLevels - 1) return -1;
  // The name the folder has while its files are written.
  char writtenName[kMaxPath + 1];
  std::snprintf(writtenName, sizeof writtenName, "%s", target);
  FolderReplacement fr;
  const bool beside = besideOnCard(destFolder, level);
  bool merged = false;
  if (beside) {
    // The old save is removed once the new one is in: a source inside it
    // would go with it.
    if (withinPath(sourcePath, destPath)) return -1;
    if (beginSaveFolder(destFolder, target, fr, destInner, writtenName) < 0) return -1;
  } else if (makeTargetFolder(destFolder, target, merged) < 0) {
    return -1;
  }
  char writtenPath[kMaxPath + 1];
  if (joinPath(writtenPath, destFolder, writtenName) < 0) return beside ? endSaveFolder(fr, -1) : -1;
  TransferSlot& slot = r.slots[level + 1];
  CardFileInfo folderInfo = entry.info;
  std::vector<CardFileInfo> records;
  bool recorded = false;
  int result = 0;
  if (r.mode == kPasteMcOffCard) {
    char attrPath[kMaxPath + 1], attrDevice[kMaxPath + 1];
    // Written beside and copied in whole once complete: the stick has no
    // rename, and a record made in place would be taken for one cut short.
    const int begun = joinPath(attrPath, destInner, kAttributeFileName) < 0 ||
                              browserDevicePath(attrPath, attrDevice) < 0
                          ? kFioErrNameTooLong
                          : beginReplacement(slot.out, attrDevice);
    if (begun < 0) {
      result = failFor(begun);
    } else if (writeReplacement(slot.out, &entry.info, kRecordSize) == kRecordSize) {
      slot.kind = kSlotAttrWrite;
    } else {
      abandonReplacement(slot.out);
      result = failFor(kFioErrNoSpace);
    }
  } else if (r.mode == kPasteMcOntoCard) {
    char attrPath[kMaxPath + 1], attrDevice[kMaxPath + 1];
    if (joinPath(attrPath, sourceInner, kAttributeFileName) >= 0 && browserDevicePath(attrPath, attrDevice) >= 0) {
      const int in = devOpen(attrDevice, kOpenRead);
      CardFileInfo record;
      if (in >= 0 && devRead(in, &record, kRecordSize) == kRecordSize) {
        folderInfo = record;
        recorded = true;
        if (!readRecords(in, records)) result = failWith(kMsgDamagedSource);
      }
      if (in >= 0) devClose(in);
    }
  }
  std::vector<FileEntry> children;
  if (result == 0 && !listFolder(sourceInner, children)) result = failWith(kMsgDamagedSource);
  if (recorded) orderByRecords(children, records);
  for (size_t i = 0; result == 0 && i < children.size(); ++i) {
    const FileEntry& child = children[i];
    if (r.mode == kPasteMcOntoCard && std::strcmp(child.name, kAttributeFileName) == 0) continue;
    if (pasteEntry(destInner, sourceInner, child, level + 1) < 0) result = -1;
  }
  if (slot.kind == kSlotAttrWrite) {
    // Kept on failure too: it describes the files that did arrive.
    const int closed = finishReplacement(slot.out);
    slot.kind = kSlotNone;
    if (closed < 0 && result == 0) result = failFor(closed);
    if (result == 0 && merged) result = removeStale(destInner, children);
    return result;
  }
  if (recorded) {
    for (size_t i = 0; result == 0 && i < records.size(); ++i) {
      char name[33] = {}, path[kMaxPath + 1];
      std::memcpy(name, records[i].entryName, 32);
      // A record of a file the folder lacks describes nothing.
      bool pasted = false;
      for (const FileEntry& c : children) pasted = pasted || std::strcmp(c.name, name) == 0;
      if (!pasted) continue;
      if (joinPath(path, destInner, name) < 0 || applyRecord(path, records[i], name, kMcInfoAll) < 0) result = -1;
    }
    if (result == 0 && applyRecord(writtenPath, folderInfo, writtenName, kMcInfoAll) < 0) result = -1;
  } else if (result == 0 && carryMetadata(writtenPath, sourceFolder, entry, writtenName) < 0 && beside) {
    result = -1;
  }
  return beside ? endSaveFolder(fr, result) : result;
}

}  // namespace pasting

using namespace pasting;

int pasteEntry(const char* destFolder, const char* sourceFolder, const FileEntry& entry, int level) {
  PasteRun& r = run();
  if (level < 0 || level >= kTransferLevels) return -1;
  resetSlot(level + 1);
  char target[sizeof entry.name];
  std::snprintf(target, sizeof target, "%s", entry.name);
  if (r.mode == kPasteRename && level == 0) {
    char typed[kNameLimit + 8];
    std::snprintf(typed, sizeof typed, "%.36s", entry.name);
    if (editName(typed, 36) >= 1) std::snprintf(target, sizeof target, "%s", typed);
  }
  if (!acceptableName(target, sizeof target - 1)) return failWith(kMsgNameNotAllowed);
  if (r.mode == kPastePsuOntoCard && level == 0 && !isFolder(entry) && isSaveFile(sourceFolder, entry))
    return unpackSaveFile(destFolder, sourceFolder, entry);
  if (r.mode == kPastePsuOffCard && isFolder(entry))
    return level == 0 ? packPsu(destFolder, sourceFolder, entry) : -1;
  char sourcePath[kMaxPath + 1], destPath[kMaxPath + 1];
  if (joinPath(sourcePath, sourceFolder, entry.name) < 0 || joinPath(destPath, destFolder, target) < 0) return -1;
  // One entry under two spellings: copying it onto itself would destroy it.
  if (r.slots[level].kind != kSlotPsuWrite && samePath(sourcePath, destPath)) return -1;
  if (!isFolder(entry)) return pasteFile(destPath, sourcePath, entry, target, level);
  return pasteFolder(destFolder, sourceFolder, entry, target, level);
}

namespace {
int runPaste(char* message, size_t messageSize, const char* path, int mode) {
  if ((mode == kPastePlain || mode == kPasteRename) && checkPasteRoom(path, message, messageSize) < 0) return -1;
  PasteRun& r = run();
  r.mode = mode;
  r.written = 0;
  r.start = millisecondsNow();
  r.boxShown = false;
  r.psuWritten.clear();
  r.reason = -1;
  r.made.clear();
  r.cancelled = false;
  for (int i = 0; i <= kTransferLevels; ++i) resetSlot(i);
  showStatusMessage(messageText(kMsgPasting));
  const char* from = gBrowser.clipboardFolder;
  int result = samePath(path, from) ? -1 : 0;
  // A folder pasted into itself or below itself would never end.
  for (int i = 0; result == 0 && i < gBrowser.clipboardCount; ++i) {
    const FileEntry& e = gBrowser.clipboard[i];
    char inner[kMaxPath + 1];
    if (isFolder(e) && (joinPath(inner, from, e.name) < 0 || withinPath(path, inner))) result = -1;
  }
  // Saves that would share one PSU name: Cut removes neither.
  std::vector<bool> keepSource((size_t)gBrowser.clipboardCount, false);
  if (result == 0 && mode == kPastePsuOffCard) {
    std::vector<std::string> names((size_t)gBrowser.clipboardCount);
    for (int i = 0; i < gBrowser.clipboardCount; ++i) {
      const FileEntry& e = gBrowser.clipboard[i];
      if (!isFolder(e)) continue;
      char rawTitle[sizeof e.title] = "", title[sizeof e.title * 2] = "", name[600];
      if ((gSettings.PSU_HugeNames || gBrowser.titlesShown) && readGameTitle(from, e, rawTitle) == 0)
        titleToAscii(title, rawTitle);
      buildPsuName(name, sizeof name, e.name, title, e.info, gSettings.PSU_HugeNames != 0, gBrowser.titlesShown,
                   gSettings.PSU_DateNames != 0);
      names[(size_t)i] = name;
      for (int j = 0; j < i; ++j)
        if (!names[(size_t)j].empty() && strcasecmp(names[(size_t)j].c_str(), name) == 0)
          keepSource[(size_t)i] = keepSource[(size_t)j] = true;
    }
  }
  for (int i = 0; result == 0 && i < gBrowser.clipboardCount; ++i) {
    const FileEntry& e = gBrowser.clipboard[i];
    char status[400];
    std::snprintf(status, sizeof status, "%.255s%s %s", e.name, isFolder(e) ? "/" : "", messageText(kMsgPastingEntry));
    showStatusMessage(status);
    resetSlot(0);
    const int pasted = pasteEntry(path, from, e, 0);
    if (pasted < 0) {
      result = -1;
    } else if (pasted == 0 && gBrowser.cutFlag && !keepSource[(size_t)i]) {
      // From here the copy is the only one.
      r.made.clear();
      if (deleteEntry(from, e) < 0) result = -1;
    }
  }
  // Its record goes before anything the run made can be taken back.
  if (closeNewFileLog(r.newFiles) < 0) result = -1;
  // The save transfers keep their own rules for what a failure leaves.
  // A paste stopped by the power button takes back all it made, as a failed one does.
  if (result < 0 && (!r.cancelled || powerRequested()) && (mode == kPastePlain || mode == kPasteRename))
    removeMade();
  r.made.clear();
  r.buffer.reset();
  r.bufferSize = 0;
  releaseAllMountSlots();
  if (result < 0) {
    // The user's own CANCEL is no failure to report.
    if (r.cancelled && r.reason < 0) message[0] = 0;
    else if (r.reason >= 0) std::snprintf(message, messageSize, "%s: %s", messageText(kMsgPasteFailed), messageText(r.reason));
    else std::snprintf(message, messageSize, "%s", messageText(kMsgPasteFailed));
    return -1;
  }
  if (gBrowser.cutFlag) gBrowser.clipboardCount = 0;
  return 0;
}
}  // namespace

int pasteClipboard(char* message, size_t messageSize, const char* path, int mode) {
  // Closing the window during the paste stops it as CANCEL would; the
  // console goes off once the paste has cleaned up.
  beginLongOperation();
  const int r = runPaste(message, messageSize, path, mode);
  endLongOperation();
  return r;
}
