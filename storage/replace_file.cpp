// Replacing a file through a complete copy beside it, in an order of writes
// where a stop at any moment (a killed program, a power cut, a full device)
// leaves either the old file whole or names that tell how to finish.
//
// Devices that rename but never over an existing name (partitions, cards,
// the network host): the new content goes into "X.~KXN" and is checked;
// X is renamed aside to "X.~KXO"; "X.~KXN" is renamed to X; the set-aside
// copy is removed. The USB stick cannot rename: after "X.~KXN" is checked,
// room for a longer file is proven by writing "X.~KXR", the empty "X.~KXM"
// records that the new content is complete, the content is copied over X,
// and "X.~KXN" then "X.~KXM" are removed.
#include "storage/replace_file.h"
#include "storage/replace_names.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/mcserv.h"
#include "platform/starts_with.h"
#include "storage/dev_handle.h"
#include "storage/replace_folder.h"

namespace {

constexpr const char* kNewSuffix = kReplaceNewSuffix;
constexpr const char* kAsideSuffix = kReplaceAsideSuffix;
constexpr char kCompleteSuffix[] = ".~KXM";
constexpr char kWritingSuffix[] = ".~KXW";
constexpr char kRoomSuffix[] = ".~KXR";
constexpr const char* kNameSuffix = kReplaceNameSuffix;
constexpr const char* kSuffixes[] = {kNewSuffix, kAsideSuffix, kCompleteSuffix, kWritingSuffix, kRoomSuffix,
                                     kNameSuffix};
constexpr size_t kSuffixLength = kReplaceSuffixLength;
// A card name holds at most 32 bytes: a name with no room for a suffix uses
// these, in the same folder, with its own name kept in the ".~KXT" file.
constexpr const char* kSwapStem = kReplaceSwapStem;
constexpr size_t kCardNameLength = kReplaceCardNameLength;
constexpr int kCreateForWriting = kOpenWrite | kOpenCreate | kOpenTruncate;
constexpr int kCopyChunk = 64 * 1024;

bool endsWith(const char* s, const char* suffix) { return replaceEndsWith(s, suffix); }

bool exists(const char* devicePath) {
  const int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return false;
  devClose(fd);
  return true;
}

// A folder in the file's place is never replaced: swapping the copy in
// would remove it.
bool isFolder(const char* devicePath) {
  const bool extended = startsWith(devicePath, "pfs");
  const int fd = extended ? xioDopen(devicePath) : fioDopen(devicePath);
  if (fd < 0) return false;
  if (extended) xioDclose(fd); else fioDclose(fd);
  return true;
}

enum EntryKind { kNothing, kFileThere, kFolderThere };

// What is at the path, from one open where the device can tell a folder by
// it (a bulk paste asks this of every file twice).
EntryKind entryKind(const char* devicePath) {
  const int fd = devOpen(devicePath, kOpenRead);
  if (fd >= 0) {
    devClose(fd);
    return kFileThere;
  }
  if (fd == kFioErrIsFolder) return kFolderThere;
  if (fd == kFioErrNotFound) return kNothing;
  return isFolder(devicePath) ? kFolderThere : kNothing;
}

int64_t fileSize(const char* devicePath) {
  const int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return fd;
  const int64_t size = devSeek(fd, 0, kFioSeekEnd);
  devClose(fd);
  return size;
}

const char* baseName(const char* path) { return replaceBaseName(path); }

bool isCard(const char* devicePath) { return isCardPath(devicePath); }

// Whether the device renames (never over an existing name) or only copies.
bool renames(const char* devicePath) {
  return startsWith(devicePath, "pfs") || startsWith(devicePath, "host") || isCard(devicePath);
}

// ---- the names of one replacement ----

struct ReplaceNames {
  char target[kMaxPath + 1] = {};
  char fresh[kMaxPath + 1] = {};     // .~KXN
  char aside[kMaxPath + 1] = {};     // .~KXO
  char complete[kMaxPath + 1] = {};  // .~KXM
  char writing[kMaxPath + 1] = {};   // .~KXW
  char room[kMaxPath + 1] = {};      // .~KXR
  char nameFile[kMaxPath + 1] = {};  // .~KXT, card names too long for a suffix
  bool swapSet = false;
};

bool put(char (&out)[kMaxPath + 1], const char* head, int headLength, const char* tail, const char* suffix) {
  return joinReplaceName(out, head, headLength, tail, suffix);
}

bool namesFor(const char* devicePath, ReplaceNames& n) {
  n = ReplaceNames{};
  const size_t length = std::strlen(devicePath);
  if (length > (size_t)kMaxPath) return false;
  std::memcpy(n.target, devicePath, length + 1);
  const char* name = baseName(devicePath);
  const int folderLength = (int)(name - devicePath);
  n.swapSet = isCard(devicePath) && std::strlen(name) + kSuffixLength > kCardNameLength;
  const char* stem = n.swapSet ? kSwapStem : name;
  return put(n.fresh, devicePath, folderLength, stem, kNewSuffix) &&
         put(n.aside, devicePath, folderLength, stem, kAsideSuffix) &&
         put(n.complete, devicePath, folderLength, stem, kCompleteSuffix) &&
         put(n.writing, devicePath, folderLength, stem, kWritingSuffix) &&
         put(n.room, devicePath, folderLength, stem, kRoomSuffix) &&
         put(n.nameFile, devicePath, folderLength, stem, kNameSuffix);
}

void markActive(const char* fresh) { markReplacementActive(fresh); }
void clearActive(const char* fresh) { clearReplacementActive(fresh); }
bool isActive(const char* fresh) { return isReplacementActive(fresh); }
void warnUnresolved(const char* path) { warnUnresolvedReplacement(path); }

// ---- renames that never replace ----

int cardRequestResult(int accepted) {
  if (accepted < 0) return accepted;
  int result = 0;
  return mcSync(&result) == 1 ? result : -1;
}

int renameOnCard(const char* from, const char* to) {
  const int port = from[2] - '0';
  CardFileInfo info{};
  const char* name = baseName(to);
  const size_t length = std::strlen(name);
  if (length > sizeof info.entryName || !isCard(to) || to[2] != from[2]) return -1;
  std::memcpy(info.entryName, name, length);
  int type = 0, freeCount = 0, formatted = 0;
  // A card that is gone or unformatted now is not the one the new file went
  // to (-1 only says the card was seen anew).
  const int card = cardRequestResult(mcGetInfo(port, 0, &type, &freeCount, &formatted));
  if (card < -1) return card;
  return cardRequestResult(mcSetFileInfo(port, 0, from + 4, &info, kMcInfoName));
}

int renameOnHost(const char* from, const char* to) {
  const int fd = fioOpen(from, kFioRead);
  if (fd < 0) return fd;
  int r = fioIoctl(fd, kFioHostRename, to, static_cast<int>(std::strlen(to)) + 1);
  fioClose(fd);
  return r;
}

// Every one of these refuses an existing `to`.
int renameEntry(const char* from, const char* to) {
  if (startsWith(from, "pfs")) return xioRename(from, to);
  if (startsWith(from, "host")) return renameOnHost(from, to);
  if (isCard(from)) return renameOnCard(from, to);
  return kFioErrInvalid;
}

// ---- the stick's copy-back ----

// Copies `size` bytes of `from` over `to` (made or cut to nothing first).
int copyOver(const char* from, const char* to, int64_t size) {
  DevHandle in(devOpen(from, kOpenRead));
  if (!in.valid()) return in.get();
  DevHandle out(devOpen(to, kCreateForWriting));
  if (!out.valid()) return out.get();
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyChunk]);
  int64_t copied = 0;
  int result = buffer ? 0 : -1;
  while (result == 0 && copied < size) {
    const int want = static_cast<int>(size - copied < kCopyChunk ? size - copied : kCopyChunk);
    const int got = devRead(in.get(), buffer.get(), want);
    if (got <= 0) {
      result = kReplaceShort;
      break;
    }
    if (devWrite(out.get(), buffer.get(), got) != got) result = kReplaceShort;
    copied += got;
  }
  in.close();
  if (result == 0 && devSeek(out.get(), 0, kFioSeekEnd) != size) result = kReplaceShort;
  if (out.close() < 0 && result == 0) result = kReplaceShort;
  return result;
}

// Removes an entry that must be gone: 0 once it is, whoever removed it (a
// card image drops the set-aside entry itself when the new one takes its
// place).
int removeGone(const char* path) {
  const int r = devRemove(path);
  return r >= 0 || r == kFioErrNotFound ? 0 : r;
}

// Proves that `bytes` more can be written, by writing them into a file of
// their own that is then removed: the copy-back that follows cuts the old
// file first and then needs exactly that much more than it gave back.
int reserveRoom(const char* room, int64_t bytes) {
  if (bytes <= 0) return 0;
  const int fd = devOpen(room, kCreateForWriting);
  if (fd < 0) return fd;
  std::unique_ptr<char[]> zeros(new (std::nothrow) char[kCopyChunk]());
  int result = zeros ? 0 : -1;
  for (int64_t done = 0; result == 0 && done < bytes;) {
    const int n = static_cast<int>(bytes - done < kCopyChunk ? bytes - done : kCopyChunk);
    const int w = devWrite(fd, zeros.get(), n);
    if (w != n) result = w < 0 ? w : kFioErrNoSpace;
    done += n;
  }
  if (devClose(fd) < 0 && result == 0) result = kReplaceShort;
  // Room still held is room the copy-back would not find.
  if (removeGone(room) < 0 && result == 0) result = kFioErrNoSpace;
  return result;
}

int makeEmpty(const char* path) {
  const int fd = devOpen(path, kCreateForWriting);
  if (fd < 0) return fd;
  return devClose(fd) < 0 ? kReplaceShort : 0;
}

// ---- a bulk copy's record of the new file under way ----
//
// "KXW2", the state (one byte), the name's length (2 bytes, little-endian),
// the name, the size the run is writing (8 bytes, all ones when not known),
// and a check over everything after the magic. A record torn by a stop in
// the middle of its write fails the check and names nothing.
// The state says how far the file has come: 'P' before its exclusive
// create (the name may still be someone else's file: the create fails on
// one), 'C' once the create succeeded (the file is the run's own). The
// record is not written over when the file is complete: its size tells.
// The older "KXW1" record named a file before its create, with nothing to
// tell it from one that was there, and is read as naming nothing.

constexpr char kLogStem[] = "~KXNEW";
constexpr char kLogMagic[] = "KXW2";
constexpr int kLogHeader = 7, kLogSize = 8, kLogCheck = 4;
constexpr int kLogMax = kLogHeader + kMaxPath + kLogSize + kLogCheck;
constexpr char kBeforeCreate = 'P', kCreated = 'C';

struct LogRecord {
  char state = 0;
  char name[kMaxPath + 1] = {};
  uint64_t size = ~0ull;  // what the run was writing; all ones when not known
};

uint32_t logCheck(const uint8_t* bytes, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

int encodeLogRecord(uint8_t* out, char state, const char* name, uint64_t size) {
  const size_t length = std::strlen(name);
  std::memcpy(out, kLogMagic, 4);
  out[4] = (uint8_t)state;
  out[5] = (uint8_t)(length & 0xFF);
  out[6] = (uint8_t)(length >> 8);
  std::memcpy(out + kLogHeader, name, length);
  uint8_t* at = out + kLogHeader + length;
  for (int i = 0; i < kLogSize; ++i) at[i] = (uint8_t)(size >> (8 * i));
  const uint32_t check = logCheck(out + 4, kLogHeader - 4 + length + kLogSize);
  for (int i = 0; i < kLogCheck; ++i) at[kLogSize + i] = (uint8_t)(check >> (8 * i));
  return kLogHeader + (int)length + kLogSize + kLogCheck;
}

// A name the record may hold: plain, in the record's own folder.
bool plainName(const char* name) {
  return name[0] && std::strpbrk(name, "/\\:") == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0 && !isReplacementLeftover(name) && std::strcmp(name, kLogStem) != 0;
}

// False for an empty, torn, older or foreign record.
bool decodeLogRecord(const uint8_t* in, int size, LogRecord& out) {
  if (size < kLogHeader + kLogSize + kLogCheck || std::memcmp(in, kLogMagic, 4) != 0) return false;
  const int length = in[5] | (in[6] << 8);
  if (length < 1 || length > kMaxPath || kLogHeader + length + kLogSize + kLogCheck > size) return false;
  const uint8_t* at = in + kLogHeader + length;
  uint32_t check = 0;
  for (int i = 0; i < kLogCheck; ++i) check |= (uint32_t)at[kLogSize + i] << (8 * i);
  if (check != logCheck(in + 4, kLogHeader - 4 + (size_t)length + kLogSize)) return false;
  out.state = (char)in[4];
  std::memcpy(out.name, in + kLogHeader, (size_t)length);
  out.name[length] = 0;
  out.size = 0;
  for (int i = 0; i < kLogSize; ++i) out.size |= (uint64_t)at[i] << (8 * i);
  return (out.state == kBeforeCreate || out.state == kCreated) &&
         std::memchr(out.name, 0, (size_t)length) == nullptr && plainName(out.name);
}

int writeLogRecord(NewFileLog& log, char state, const char* name, uint64_t size) {
  uint8_t record[kLogMax];
  const int bytes = encodeLogRecord(record, state, name, size);
  if (devSeek(log.handle, 0, kFioSeekSet) != 0) return -1;
  const int wrote = devWrite(log.handle, record, bytes);
  return wrote == bytes ? 0 : wrote < 0 ? wrote : kReplaceShort;
}

// Seconds of a device time, for comparing two of them.
int64_t secondsOf(const CardDateTime& t) {
  // Days from the civil date (proleptic Gregorian), as in any calendar code.
  const int y = t.year - (t.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int m = t.month;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = (int64_t)era * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.min * 60 + t.sec;
}

// The folder records of the record and of the file it names, as the
// device lists them (their sizes and times).
bool statPair(const char* folder, const char* record, const char* file, FioStat& recordStat, FioStat& fileStat) {
  char listed[kMaxPath + 1];
  std::snprintf(listed, sizeof listed, "%s", folder);
  size_t length = std::strlen(listed);
  if (length > 1 && (listed[length - 1] == '/' || listed[length - 1] == '\\') && listed[length - 2] != ':')
    listed[--length] = 0;
  const int fd = fioDopen(listed);
  if (fd < 0) return false;
  bool haveRecord = false, haveFile = false;
  FioDirent d{};
  while (fioDread(fd, &d) > 0) {
    d.name[sizeof d.name - 1] = 0;
    if (std::strcmp(d.name, record) == 0) {
      recordStat = d.stat;
      haveRecord = true;
    } else if (std::strcmp(d.name, file) == 0) {
      fileStat = d.stat;
      haveFile = true;
    }
  }
  fioDclose(fd);
  return haveRecord && haveFile;
}

bool usesLog(const char* devicePath) { return startsWith(devicePath, "mass") || startsWith(devicePath, "host"); }

// Every leftover in the folder finished or undone, once per run: after
// that no file written there needs its own look for them. False when one
// is in doubt (each file then looks for its own).
bool settleFolder(NewFileLog& log, const char* folder) {
  for (const std::string& done : log.settled)
    if (done == folder) return true;
  char listed[kMaxPath + 1];
  std::snprintf(listed, sizeof listed, "%s", folder);
  const size_t length = std::strlen(listed);
  if (length > 1 && (listed[length - 1] == '/' || listed[length - 1] == '\\') && listed[length - 2] != ':')
    listed[length - 1] = 0;
  const int fd = fioDopen(listed);
  if (fd < 0) return false;
  std::vector<std::string> leftovers;
  FioDirent d{};
  while (fioDread(fd, &d) > 0)
    if (isReplacementLeftover(d.name)) leftovers.emplace_back(d.name);
  fioDclose(fd);
  bool whole = true;
  for (const std::string& name : leftovers) {
    char path[kMaxPath + 1];
    if (!put(path, folder, (int)std::strlen(folder), name.c_str(), "") || recoverLeftover(path) < 0) whole = false;
  }
  if (whole) log.settled.emplace_back(folder);
  return whole;
}

// The log's record file in `devicePath`'s folder, open and naming nothing,
// the folder settled first (a record an earlier, interrupted copy left
// there would be written over). 1 when open in a settled folder, 0 when
// open in one with a leftover in doubt, negative when there is no record.
int openLogFor(NewFileLog& log, const char* devicePath) {
  const char* name = baseName(devicePath);
  const int folderLength = (int)(name - devicePath);
  char folder[kMaxPath + 1], path[kMaxPath + 1], stem[kMaxPath + 1];
  if (!put(folder, devicePath, folderLength, "", "") || !put(path, devicePath, folderLength, kLogStem, kWritingSuffix) ||
      !put(stem, devicePath, folderLength, kLogStem, ""))
    return kFioErrNameTooLong;
  if (log.handle < 0 || std::strcmp(log.folder, folder) != 0) {
    if (closeNewFileLog(log) < 0) return kReplaceUnresolved;
    if (!settleFolder(log, folder) && recoverReplacement(stem) < 0) return kReplaceUnresolved;
    const int handle = devOpen(path, kCreateForWriting);
    if (handle < 0) return handle;
    std::memcpy(log.folder, folder, sizeof folder);
    std::memcpy(log.path, path, sizeof path);
    log.handle = handle;
    ReplaceNames n;
    if (namesFor(stem, n)) markActive(n.fresh);
  }
  for (const std::string& done : log.settled)
    if (done == folder) return 1;
  return 0;
}

// A record left by a stop names the file that run was making. The file is
// taken off only when it is that run's and cut short: shorter than what the
// run was writing, and changed no earlier than the record named it
// (devices keep whole seconds: 'C' allows one second of rounding). Before
// the create ('P') the file must also be empty: the name may be a file
// that was there, which the create then refused, and which the run never
// wrote. A stale record, or one written by hand beside a user's file,
// removes nothing.
// `only`, when given, is the one name the record may hold (a file's own
// "<name>.~KXW").
int settleRecord(const char* recordPath, const char* only) {
  const int fd = devOpen(recordPath, kOpenRead);
  if (fd < 0) return 0;
  uint8_t bytes[kLogMax];
  const int got = devRead(fd, bytes, (int)sizeof bytes);
  devClose(fd);
  LogRecord record;
  const char* recordName = baseName(recordPath);
  char folder[kMaxPath + 1], path[kMaxPath + 1];
  FioStat recordStat{}, fileStat{};
  if (got > 0 && decodeLogRecord(bytes, got, record) && (!only || std::strcmp(only, record.name) == 0) &&
      put(folder, recordPath, (int)(recordName - recordPath), "", "") &&
      put(path, folder, (int)std::strlen(folder), record.name, "") && entryKind(path) == kFileThere &&
      statPair(folder, recordName, record.name, recordStat, fileStat)) {
    const uint64_t size = fileStat.size | (uint64_t)fileStat.sizeHigh << 32;
    const int64_t changed = secondsOf(fileStat.modified), named = secondsOf(recordStat.modified);
    const bool ours = (fileStat.mode & kFioModeKindMask) != kFioModeFolder && size < record.size &&
                      (record.state == kCreated ? changed + 1 >= named : size == 0 && changed >= named);
    if (ours && devRemove(path) < 0) {
      warnUnresolved(path);
      return kReplaceUnresolved;
    }
  }
  devRemove(recordPath);
  return 1;
}

// ---- swapping the checked copy in ----

int swapByRename(const ReplaceNames& n) {
  const EntryKind there = entryKind(n.target);
  if (there == kFolderThere) return kFioErrIsFolder;
  if (there == kNothing) return renameEntry(n.fresh, n.target);
  if (n.swapSet) {
    // The set-aside copy must say whose it is before it exists.
    const int fd = devOpen(n.nameFile, kCreateForWriting);
    if (fd < 0) return fd;
    const char* name = baseName(n.target);
    const int length = static_cast<int>(std::strlen(name));
    const int wrote = devWrite(fd, name, length);
    if (devClose(fd) < 0 || wrote != length || fileSize(n.nameFile) != length) {
      devRemove(n.nameFile);
      return kReplaceShort;
    }
  }
  int r = renameEntry(n.target, n.aside);
  if (r < 0) {
    if (n.swapSet) devRemove(n.nameFile);
    return r;
  }
  r = renameEntry(n.fresh, n.target);
  if (r < 0) {
    // The old file goes back; the new content stays complete beside it.
    if (renameEntry(n.aside, n.target) >= 0 && n.swapSet) devRemove(n.nameFile);
    return r;
  }
  // The name file goes only after the copy it names: alone, a set-aside
  // swap copy could not be told whose it is.
  if (removeGone(n.aside) >= 0 && n.swapSet) devRemove(n.nameFile);
  return 0;
}

int swapByCopy(const ReplaceNames& n, int64_t size) {
  const int64_t old = fileSize(n.target);
  int r = reserveRoom(n.room, old >= 0 ? size - old : size);
  if (r < 0) {
    devRemove(n.fresh);
    return r;
  }
  r = makeEmpty(n.complete);
  if (r < 0) {
    devRemove(n.complete);
    devRemove(n.fresh);
    return r;
  }
  r = copyOver(n.fresh, n.target, size);
  // Cut short, the copy-back is what the next access would finish: one
  // write or close that failed is tried again now, from the complete copy.
  if (r < 0) r = copyOver(n.fresh, n.target, size);
  if (r < 0) return r;
  devRemove(n.fresh);
  devRemove(n.complete);
  return 0;
}

// ---- recovery ----

// Whether the file is the one a stopped copy-back was writing: cut and
// rewritten from the start with the new content, so its bytes are a prefix
// of that content, and changed no earlier than the marker that the new
// content was complete (one second's rounding). A file the copy-back never
// reached, or one that planted names stand beside, is left as it is.
bool copyBackUnderWay(const ReplaceNames& n) {
  const char* name = baseName(n.target);
  char folder[kMaxPath + 1];
  FioStat markerStat{}, fileStat{};
  if (!put(folder, n.target, (int)(name - n.target), "", "") ||
      !statPair(folder, baseName(n.complete), name, markerStat, fileStat) ||
      secondsOf(fileStat.modified) + 1 < secondsOf(markerStat.modified))
    return false;
  const int64_t have = fileSize(n.target), total = fileSize(n.fresh);
  if (have < 0 || total < 0 || have > total) return false;
  const DevHandle a(devOpen(n.target, kOpenRead));
  const DevHandle b(a.valid() ? devOpen(n.fresh, kOpenRead) : -1);
  std::unique_ptr<char[]> x(new (std::nothrow) char[kCopyChunk]), y(new (std::nothrow) char[kCopyChunk]);
  bool prefix = a.valid() && b.valid() && x && y;
  for (int64_t done = 0; prefix && done < have;) {
    const int want = static_cast<int>(have - done < kCopyChunk ? have - done : kCopyChunk);
    prefix = devRead(a.get(), x.get(), want) == want && devRead(b.get(), y.get(), want) == want &&
             std::memcmp(x.get(), y.get(), (size_t)want) == 0;
    done += want;
  }
  return prefix;
}

int settleCopyBack(const ReplaceNames& n) {
  int settled = 0;
  if (exists(n.room)) {
    devRemove(n.room);
    settled = 1;
  }
  if (exists(n.writing)) {
    // A new file written in place that was never finished.
    if (settleRecord(n.writing, baseName(n.target)) < 0) return kReplaceUnresolved;
    settled = 1;
  }
  const bool fresh = exists(n.fresh), complete = exists(n.complete);
  if (complete && fresh && copyBackUnderWay(n)) {
    const int64_t size = fileSize(n.fresh);
    if (size < 0 || isFolder(n.target) || copyOver(n.fresh, n.target, size) < 0) {
      warnUnresolved(n.fresh);
      return kReplaceUnresolved;
    }
    devRemove(n.fresh);
    devRemove(n.complete);
    return 1;
  }
  if (complete) devRemove(n.complete);
  if (fresh) devRemove(n.fresh);
  return settled || complete || fresh ? 1 : 0;
}

int settleRename(ReplaceNames& n) {
  const bool aside = exists(n.aside), fresh = exists(n.fresh);
  if (n.swapSet) {
    if (!aside) {
      const bool name = exists(n.nameFile);
      if (fresh) devRemove(n.fresh);
      if (name) devRemove(n.nameFile);
      return fresh || name ? 1 : 0;
    }
    // Whose the set-aside copy is: written whole before it was made.
    char owner[kMaxPath + 1];
    if (!readSwapOwner(n.nameFile, n.target, owner)) {
      warnUnresolved(n.aside);
      return kReplaceUnresolved;
    }
    std::memcpy(n.target, owner, sizeof owner);
  }
  const bool target = exists(n.target) || isFolder(n.target);
  const int r = settleSwap(n.target, n.fresh, n.aside, target, fresh, aside, SwapSteps{renameEntry, removeGone});
  if (r > 0 && n.swapSet) devRemove(n.nameFile);
  return r;
}

int recoverNames(ReplaceNames& n) {
  if (isActive(n.fresh)) return 0;
  if (std::strcmp(baseName(n.target), kLogStem) == 0 && usesLog(n.target)) return settleRecord(n.writing, nullptr);
  return renames(n.target) ? settleRename(n) : settleCopyBack(n);
}

}  // namespace

bool isReplacementLeftover(const char* name) {
  if (!name) return false;
  for (const char* suffix : kSuffixes)
    if (endsWith(name, suffix) && std::strlen(name) > kSuffixLength) return true;
  return false;
}

int recoverReplacement(const char* devicePath) {
  ReplaceNames n;
  if (!devicePath || !namesFor(devicePath, n)) return 0;
  return recoverNames(n);
}

int recoverLeftover(const char* leftoverDevicePath) {
  if (!leftoverDevicePath || !isReplacementLeftover(baseName(leftoverDevicePath))) return 0;
  // A save folder replaced on a card settles by its own rules.
  if (isFolderLeftover(leftoverDevicePath)) return recoverFolderLeftover(leftoverDevicePath);
  char target[kMaxPath + 1];
  std::snprintf(target, sizeof target, "%s", leftoverDevicePath);
  target[std::strlen(target) - kSuffixLength] = 0;
  ReplaceNames n;
  if (!namesFor(target, n)) return 0;
  // "~KXSWAP.~KXN" on a card belongs to whichever name "~KXSWAP.~KXT" holds.
  if (isCard(target) && std::strcmp(baseName(target), kSwapStem) == 0) {
    char longName[kMaxPath + 1], anyLongName[kCardNameLength + 1];
    std::memset(anyLongName, 'x', kCardNameLength);
    anyLongName[kCardNameLength] = 0;
    const int folderLength = (int)(baseName(target) - target);
    if (!put(longName, target, folderLength, anyLongName, "") ||
        !namesFor(longName, n))
      return 0;
  }
  return recoverNames(n);
}

namespace {
// A new file of a bulk copy made where nothing is (the exclusive create
// answers kFioErrExists when something is), named in the record before
// ('P') and after ('C') the create.
int createLogged(FileReplacement& r, NewFileLog& log, const char* devicePath, int64_t plannedSize) {
  const char* name = baseName(devicePath);
  const uint64_t size = plannedSize < 0 ? ~0ull : (uint64_t)plannedSize;
  int named = writeLogRecord(log, kBeforeCreate, name, size);
  if (named < 0) return named;
  r.handle = devOpen(devicePath, kCreateForWriting | kOpenExclusive);
  if (r.handle < 0) {
    // Someone else's file: the record must not stay on its name.
    if (r.handle == kFioErrExists && (named = writeLogRecord(log, kCreated, "", 0)) < 0) return named;
    return r.handle;
  }
  named = writeLogRecord(log, kCreated, name, size);
  if (named < 0) {
    devClose(r.handle);
    r.handle = -1;
    devRemove(devicePath);
    return named;
  }
  r.created = true;
  r.log = &log;
  return r.handle;
}

// The same for a file that stays open while others are written (the
// stick): its own record "<name>.~KXW", naming it before and after the
// create.
int writeMarker(const char* marker, char state, const char* name) {
  uint8_t record[kLogMax];
  const int bytes = encodeLogRecord(record, state, name, ~0ull);
  const int fd = devOpen(marker, kCreateForWriting);
  if (fd < 0) return fd;
  const int wrote = devWrite(fd, record, bytes);
  const int closed = devClose(fd);
  return wrote != bytes ? (wrote < 0 ? wrote : kReplaceShort) : closed < 0 ? closed : 0;
}

int createMarked(FileReplacement& r, const ReplaceNames& n) {
  const char* name = baseName(n.target);
  int named = writeMarker(n.writing, kBeforeCreate, name);
  if (named >= 0) {
    r.handle = devOpen(n.target, kCreateForWriting | kOpenExclusive);
    if (r.handle < 0) {
      // Someone else's file: the marker must not stay on its name.
      devRemove(n.writing);
      return r.handle;
    }
    named = writeMarker(n.writing, kCreated, name);
  }
  if (named < 0) {
    if (r.handle >= 0) {
      devClose(r.handle);
      r.handle = -1;
      devRemove(n.target);
    }
    devRemove(n.writing);
    return named;
  }
  r.created = true;
  std::memcpy(r.marker, n.writing, sizeof r.marker);
  markActive(n.fresh);
  return r.handle;
}

int begin(FileReplacement& r, const char* devicePath, NewFileLog* log, bool ownMarker, int64_t plannedSize) {
  r = FileReplacement{};
  if (!devicePath || std::strlen(devicePath) > kMaxPath) return kFioErrNameTooLong;
  std::memcpy(r.target, devicePath, std::strlen(devicePath) + 1);
  // Such a name would be hidden and taken for a leftover, or for the
  // name of a bulk copy's record.
  if (isReplacementLeftover(baseName(devicePath)) || std::strcmp(baseName(devicePath), kLogStem) == 0)
    return kFioErrInvalid;
  // A bulk copy settles the folder once, then makes a new file without
  // looking first: the exclusive create answers whether one was there.
  const int logged = log && usesLog(devicePath) ? openLogFor(*log, devicePath) : -1;
  if (logged == 1) {
    const int made = createLogged(r, *log, devicePath, plannedSize);
    if (made != kFioErrExists) return made;
  }
  const EntryKind there = entryKind(devicePath);
  if (there == kFolderThere) return kFioErrIsFolder;
  ReplaceNames n;
  if (!namesFor(devicePath, n)) return kFioErrNameTooLong;
  // What an earlier, interrupted replacement of this file left is settled
  // first: its new content may be the file's only complete text. Only these
  // names can make this replacement go wrong (a stale copy alone is simply
  // written over), so only they are looked for: bulk pastes replace many
  // files.
  // A set-aside copy beside a missing file is passed over here: the new
  // file's rename makes it the "new file, old copy left" state, settled by
  // the next recovery.
  bool hadFile = there == kFileThere;
  const bool pending = logged < 1 && (renames(devicePath) ? hadFile && exists(n.aside)
                                                       : exists(n.complete) || exists(n.writing));
  if (pending) {
    if (recoverNames(n) < 0) return kReplaceNoCopy;
    hadFile = exists(devicePath);
  }
  if (logged == 0 && !hadFile) {
    const int made = createLogged(r, *log, devicePath, plannedSize);
    if (made != kFioErrExists) return made;
    hadFile = true;
  }
  if (ownMarker && !hadFile && !renames(devicePath)) {
    const int made = createMarked(r, n);
    if (made != kFioErrExists) return made;
    hadFile = true;
  }
  r.created = !hadFile;
  std::memcpy(r.temp, n.fresh, sizeof r.temp);
  r.handle = devOpen(r.temp, kCreateForWriting);
  if (r.handle >= 0) {
    markActive(n.fresh);
    return r.handle;
  }
  r.temp[0] = 0;
  if (hadFile) return kReplaceNoCopy;
  r.handle = devOpen(devicePath, kCreateForWriting);
  return r.handle;
}

}  // namespace

int beginReplacement(FileReplacement& r, const char* devicePath, NewFileLog* log, int64_t plannedSize) {
  return begin(r, devicePath, log, false, plannedSize);
}

int beginLongReplacement(FileReplacement& r, const char* devicePath) {
  return begin(r, devicePath, nullptr, true, -1);
}

int writeReplacement(FileReplacement& r, const void* data, int size) {
  if (r.handle < 0 || r.failed) return -1;
  const int n = devWrite(r.handle, data, size);
  if (n != size) {
    r.failed = true;
    return n < 0 ? n : kReplaceShort;
  }
  r.written += n;
  return n;
}

int overwriteReplacementAt(FileReplacement& r, int64_t offset, const void* data, int size) {
  if (r.handle < 0 || r.failed) return -1;
  if (offset < 0 || offset + size > r.written || devSeek(r.handle, offset, kFioSeekSet) != offset) {
    r.failed = true;
    return -1;
  }
  const int n = devWrite(r.handle, data, size);
  if (n != size || devSeek(r.handle, r.written, kFioSeekSet) != r.written) {
    r.failed = true;
    return n < 0 ? n : kReplaceShort;
  }
  return n;
}

namespace {
// Removes what a failed replacement wrote; a file written directly stays
// named in the record until it is gone, for the next access to take off.
void dropDirect(FileReplacement& r, const char* written) {
  if (devRemove(written) >= 0 && r.log) writeLogRecord(*r.log, kCreated, "", 0);
  if (r.marker[0]) devRemove(r.marker);
}
}  // namespace

int finishReplacement(FileReplacement& r) {
  if (r.handle < 0) return -1;
  const int64_t size = devSeek(r.handle, 0, kFioSeekEnd);
  const int closed = devClose(r.handle);
  r.handle = -1;
  ReplaceNames n;
  const bool named = namesFor(r.target, n);
  if (named) clearActive(n.fresh);
  const char* written = r.temp[0] ? r.temp : r.target;
  if (r.failed || closed < 0 || size != r.written) {
    dropDirect(r, written);
    return kReplaceShort;
  }
  if (r.marker[0]) return devRemove(r.marker) < 0 && exists(r.marker) ? kReplaceShort : 0;
  // Complete: the record may go on naming it (a Cut may take the source
  // away now): a file as long as the run was writing is never taken off.
  if (r.log) return 0;
  if (!r.temp[0]) return 0;
  if (!named) return kFioErrNameTooLong;
  const int swapped = renames(r.target) ? swapByRename(n) : swapByCopy(n, r.written);
  return swapped < 0 ? swapped : 0;
}

void abandonReplacement(FileReplacement& r) {
  if (r.handle >= 0) devClose(r.handle);
  r.handle = -1;
  ReplaceNames n;
  if (namesFor(r.target, n)) clearActive(n.fresh);
  dropDirect(r, r.temp[0] ? r.temp : r.target);
}

int closeNewFileLog(NewFileLog& log) {
  if (log.handle < 0) return 0;
  devClose(log.handle);
  log.handle = -1;
  char stem[kMaxPath + 1];
  ReplaceNames n;
  if (put(stem, log.folder, (int)std::strlen(log.folder), kLogStem, "") && namesFor(stem, n)) clearActive(n.fresh);
  const int removed = devRemove(log.path);
  log.folder[0] = 0;
  log.path[0] = 0;
  return removed;
}

int replaceFileContents(const char* devicePath, const void* data, int64_t size) {
  FileReplacement r;
  const int h = beginReplacement(r, devicePath);
  if (h < 0) return h;
  const char* bytes = static_cast<const char*>(data);
  for (int64_t done = 0; done < size;) {
    const int chunk = static_cast<int>(size - done < (1 << 30) ? size - done : (1 << 30));
    if (writeReplacement(r, bytes + done, chunk) < 0) {
      abandonReplacement(r);
      return kReplaceShort;
    }
    done += chunk;
  }
  return finishReplacement(r);
}

// ---- the names and the run's book of them, shared with the save folders ----

const char* replaceBaseName(const char* path) {
  // The host's device paths separate with backslashes, the others with
  // slashes; the devices take both.
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  if (backslash && (!slash || backslash > slash)) slash = backslash;
  const char* colon = std::strchr(path, ':');
  if (slash) return slash + 1;
  return colon ? colon + 1 : path;
}

bool replaceEndsWith(const char* s, const char* suffix) {
  const size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

bool isCardPath(const char* devicePath) {
  return std::strncmp(devicePath, "mc", 2) == 0 && (devicePath[2] == '0' || devicePath[2] == '1') &&
         devicePath[3] == ':';
}

bool joinReplaceName(char (&out)[kMaxPath + 1], const char* head, int headLength, const char* tail,
                     const char* suffix) {
  const int n = std::snprintf(out, sizeof out, "%.*s%s%s", headLength, head, tail, suffix);
  return n > 0 && n <= kMaxPath;
}

namespace {
constexpr int kActiveMax = 32;
char gActive[kActiveMax][kMaxPath + 1];
constexpr int kWarnedMax = 64;
char gWarned[kWarnedMax][kMaxPath + 1];
}  // namespace

void markReplacementActive(const char* fresh) {
  for (auto& slot : gActive)
    if (!slot[0]) {
      std::snprintf(slot, sizeof slot, "%s", fresh);
      return;
    }
}

void clearReplacementActive(const char* fresh) {
  for (auto& slot : gActive)
    if (slot[0] && std::strcmp(slot, fresh) == 0) {
      slot[0] = 0;
      return;
    }
}

bool isReplacementActive(const char* fresh) {
  for (const auto& slot : gActive)
    if (slot[0] && std::strcmp(slot, fresh) == 0) return true;
  return false;
}

void warnUnresolvedReplacement(const char* path) {
  for (const auto& slot : gWarned)
    if (slot[0] && std::strcmp(slot, path) == 0) return;
  for (auto& slot : gWarned)
    if (!slot[0]) {
      std::snprintf(slot, sizeof slot, "%s", path);
      break;
    }
  dbgPrintf("%s: an interrupted replacement could not be settled; its files are left as they are\n", path);
}

bool readSwapOwner(const char* nameFile, const char* anyInFolder, char (&owner)[kMaxPath + 1]) {
  char stored[kReplaceCardNameLength + 1] = {};
  const int fd = devOpen(nameFile, kOpenRead);
  const int got = fd >= 0 ? devRead(fd, stored, (int)kReplaceCardNameLength) : -1;
  if (fd >= 0) devClose(fd);
  const int folderLength = (int)(replaceBaseName(anyInFolder) - anyInFolder);
  return got > 0 && !std::memchr(stored, '/', (size_t)got) && std::strlen(stored) == (size_t)got &&
         joinReplaceName(owner, anyInFolder, folderLength, stored, "");
}

int settleSwap(const char* target, const char* fresh, const char* aside, bool targetThere, bool freshThere,
               bool asideThere, const SwapSteps& steps) {
  int r = 0;
  if (asideThere && freshThere && targetThere) {
    warnUnresolvedReplacement(aside);
    return kReplaceUnresolved;
  }
  if (asideThere && freshThere) {
    // Stopped between the two renames: the complete new content goes in.
    r = steps.rename(fresh, target);
    if (r >= 0) r = steps.remove(aside);
  } else if (asideThere && targetThere) {
    r = steps.remove(aside);
  } else if (asideThere) {
    r = steps.rename(aside, target);
  } else if (freshThere) {
    // Never swapped in: whole or not, the old one (if any) is untouched.
    r = steps.remove(fresh);
  } else {
    return 0;
  }
  if (r < 0) {
    warnUnresolvedReplacement(asideThere ? aside : fresh);
    return kReplaceUnresolved;
  }
  return 1;
}
