// A save folder replaced on a memory card through a complete copy beside it
// (storage/replace_folder.h). The names are the file replacement's, so one
// listing settles both; only the entries differ: folders, removed with the
// files in them, and never a folder inside them (a save holds none, so such
// a folder is no folder this replacement made).
#include "storage/replace_folder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "platform/mcserv.h"
#include "storage/replace_file.h"
#include "storage/replace_names.h"

namespace {

constexpr const char* kNewSuffix = kReplaceNewSuffix;
constexpr const char* kAsideSuffix = kReplaceAsideSuffix;
constexpr const char* kNameSuffix = kReplaceNameSuffix;
constexpr const char* kSwapStem = kReplaceSwapStem;
constexpr size_t kSuffixLength = kReplaceSuffixLength;
constexpr size_t kCardNameLength = kReplaceCardNameLength;
constexpr int kCreateForWriting = kOpenWrite | kOpenCreate | kOpenTruncate;

// A save folder is always below a card's root.
bool isCard(const char* p) { return isCardPath(p) && p[4] == '/'; }
const char* baseName(const char* path) { return replaceBaseName(path); }
bool endsWith(const char* s, const char* suffix) {
  return std::strlen(s) > std::strlen(suffix) && replaceEndsWith(s, suffix);
}
bool put(char (&out)[kMaxPath + 1], const char* head, int headLength, const char* tail, const char* suffix) {
  return joinReplaceName(out, head, headLength, tail, suffix);
}

bool folderThere(const char* path) {
  const int fd = fioDopen(path);
  if (fd < 0) return false;
  fioDclose(fd);
  return true;
}

bool fileThere(const char* path) {
  const int fd = devOpen(path, kOpenRead);
  if (fd < 0) return false;
  devClose(fd);
  return true;
}

int cardResult(int accepted) {
  if (accepted < 0) return accepted;
  int result = 0;
  return mcSync(&result) == 1 ? result : -1;
}

int port(const char* path) { return path[2] - '0'; }

// Never over an existing name: the card refuses that.
int renameFolder(const char* from, const char* to) {
  CardFileInfo info{};
  const char* name = baseName(to);
  const size_t length = std::strlen(name);
  if (length > sizeof info.entryName) return kFioErrNameTooLong;
  std::memcpy(info.entryName, name, length);
  int type = 0, freeCount = 0, formatted = 0;
  cardResult(mcGetInfo(port(from), 0, &type, &freeCount, &formatted));
  return cardResult(mcSetFileInfo(port(from), 0, from + 4, &info, kMcInfoName));
}

// The folder and the files in it; nothing at all when it holds a folder.
int removeTree(const char* path) {
  const int fd = fioDopen(path);
  if (fd < 0) return fd;
  std::vector<std::string> files;
  bool inner = false;
  FioDirent d{};
  while (fioDread(fd, &d) > 0) {
    if (std::strcmp(d.name, ".") == 0 || std::strcmp(d.name, "..") == 0) continue;
    if ((d.stat.mode & kFioModeKindMask) == kFioModeFolder) inner = true;
    files.emplace_back(d.name);
  }
  fioDclose(fd);
  if (inner) return kReplaceUnresolved;
  for (const std::string& name : files) {
    const std::string file = std::string(path) + "/" + name;
    const int r = cardResult(mcDelete(port(path), 0, file.c_str() + 4));
    if (r < 0) return r;
  }
  return cardResult(mcDelete(port(path), 0, path + 4));
}

struct Names {
  char target[kMaxPath + 1] = {};
  char fresh[kMaxPath + 1] = {};
  char aside[kMaxPath + 1] = {};
  char nameFile[kMaxPath + 1] = {};
  bool swapSet = false;
};

// `stem` is the folder's own name, or the swap set's when it has no room
// for a suffix (the target's name then comes from the name file).
bool namesFor(const char* devicePath, Names& n) {
  n = Names{};
  if (std::strlen(devicePath) > (size_t)kMaxPath) return false;
  std::snprintf(n.target, sizeof n.target, "%s", devicePath);
  const char* name = baseName(devicePath);
  const int folderLength = (int)(name - devicePath);
  n.swapSet = std::strcmp(name, kSwapStem) == 0 || std::strlen(name) + kSuffixLength > kCardNameLength;
  const char* stem = n.swapSet ? kSwapStem : name;
  return put(n.fresh, devicePath, folderLength, stem, kNewSuffix) &&
         put(n.aside, devicePath, folderLength, stem, kAsideSuffix) &&
         put(n.nameFile, devicePath, folderLength, stem, kNameSuffix);
}

void setActive(const char* fresh, bool on) {
  if (on) markReplacementActive(fresh);
  else clearReplacementActive(fresh);
}
bool isActive(const char* fresh) { return isReplacementActive(fresh); }

int unresolved(const char* path) {
  warnUnresolvedReplacement(path);
  return kReplaceUnresolved;
}

// The same states as a file's replacement on a device that renames.
int settle(Names& n) {
  if (isActive(n.fresh)) return 0;
  if (n.swapSet) {
    if (!folderThere(n.aside)) {
      const bool fresh = folderThere(n.fresh), name = fileThere(n.nameFile);
      if (fresh && removeTree(n.fresh) < 0) return unresolved(n.fresh);
      if (name) devRemove(n.nameFile);
      return fresh || name ? 1 : 0;
    }
    char owner[kMaxPath + 1];
    if (!readSwapOwner(n.nameFile, n.target, owner)) return unresolved(n.aside);
    std::memcpy(n.target, owner, sizeof owner);
  }
  const bool aside = folderThere(n.aside), fresh = folderThere(n.fresh);
  const bool target = folderThere(n.target) || fileThere(n.target);
  const int r = settleSwap(n.target, n.fresh, n.aside, target, fresh, aside, SwapSteps{renameFolder, removeTree});
  if (r > 0 && n.swapSet) devRemove(n.nameFile);
  return r;
}

void copyNames(FolderReplacement& r, const Names& n) {
  std::memcpy(r.target, n.target, sizeof r.target);
  std::memcpy(r.fresh, n.fresh, sizeof r.fresh);
  std::memcpy(r.aside, n.aside, sizeof r.aside);
  std::memcpy(r.nameFile, n.nameFile, sizeof r.nameFile);
  r.swapSet = n.swapSet;
}

// The set-aside save must say whose it is before it exists.
int writeOwner(const FolderReplacement& r) {
  const int fd = devOpen(r.nameFile, kCreateForWriting);
  if (fd < 0) return fd;
  const char* name = baseName(r.target);
  const int length = (int)std::strlen(name);
  const int wrote = devWrite(fd, name, length);
  const int closed = devClose(fd);
  int64_t size = -1;
  const int check = devOpen(r.nameFile, kOpenRead);
  if (check >= 0) {
    size = devSeek(check, 0, kFioSeekEnd);
    devClose(check);
  }
  if (closed < 0 || wrote != length || size != length) {
    devRemove(r.nameFile);
    return wrote < 0 ? wrote : kReplaceShort;
  }
  return 0;
}

}  // namespace

int beginFolderReplacement(FolderReplacement& r, const char* devicePath) {
  r = FolderReplacement{};
  Names n;
  if (!devicePath || !isCard(devicePath)) return kFioErrInvalid;
  const char* name = baseName(devicePath);
  // Such a name would be hidden and taken for a leftover.
  if (!name[0] || isReplacementLeftover(name) || std::strcmp(name, kSwapStem) == 0) return kFioErrInvalid;
  if (std::strlen(name) > kCardNameLength || !namesFor(devicePath, n)) return kFioErrNameTooLong;
  // An earlier replacement's new save may be the only complete one.
  if ((folderThere(n.fresh) || folderThere(n.aside)) && settle(n) < 0) return kReplaceUnresolved;
  if (fileThere(devicePath)) return kFioErrExists;
  copyNames(r, n);
  r.replacing = folderThere(devicePath);
  const int made = cardResult(mcMkDir(port(r.fresh), 0, r.fresh + 4));
  if (made < 0) return made;
  r.open = true;
  setActive(r.fresh, true);
  return 0;
}

void abandonFolderReplacement(FolderReplacement& r) {
  if (!r.open) return;
  r.open = false;
  setActive(r.fresh, false);
  // What stays is hidden and taken off by the next listing.
  removeTree(r.fresh);
}

int finishFolderReplacement(FolderReplacement& r) {
  if (!r.open) return -1;
  r.open = false;
  setActive(r.fresh, false);
  int result = 0;
  if (!r.replacing) {
    result = renameFolder(r.fresh, r.target);
    if (result < 0) removeTree(r.fresh);
    return result;
  }
  if (r.swapSet && (result = writeOwner(r)) < 0) {
    removeTree(r.fresh);
    return result;
  }
  result = renameFolder(r.target, r.aside);
  if (result < 0) {
    if (removeTree(r.fresh) >= 0 && r.swapSet) devRemove(r.nameFile);
    return result;
  }
  result = renameFolder(r.fresh, r.target);
  if (result < 0) {
    // The old save goes back; when it cannot, the names say the new one is
    // complete and the next listing puts it in.
    if (renameFolder(r.aside, r.target) >= 0 && removeTree(r.fresh) >= 0 && r.swapSet) devRemove(r.nameFile);
    return result;
  }
  // The new save is in: an old one that stays set aside is removed by the
  // next listing.
  if (removeTree(r.aside) >= 0 && r.swapSet) devRemove(r.nameFile);
  return 0;
}

bool isFolderLeftover(const char* leftoverDevicePath) {
  if (!leftoverDevicePath || !isCard(leftoverDevicePath)) return false;
  if (folderThere(leftoverDevicePath)) return true;
  const char* name = baseName(leftoverDevicePath);
  if (std::strncmp(name, kSwapStem, sizeof kSwapStem - 1) != 0 || !endsWith(name, kNameSuffix)) return false;
  Names n;
  char stem[kMaxPath + 1];
  if (!put(stem, leftoverDevicePath, (int)(name - leftoverDevicePath), kSwapStem, "") || !namesFor(stem, n))
    return false;
  return folderThere(n.fresh) || folderThere(n.aside);
}

int recoverFolderLeftover(const char* leftoverDevicePath) {
  if (!isFolderLeftover(leftoverDevicePath) || std::strlen(leftoverDevicePath) <= kSuffixLength) return 0;
  char target[kMaxPath + 1];
  std::snprintf(target, sizeof target, "%s", leftoverDevicePath);
  target[std::strlen(target) - kSuffixLength] = 0;
  Names n;
  if (!baseName(target)[0] || !namesFor(target, n)) return 0;
  return settle(n);
}
