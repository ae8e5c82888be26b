// Memory cards as folders in the layout of the widely used console emulator:
// a superblock file at the root, one PC folder per card folder, per-folder
// index files with times and order, and raw directory entries ("meta") for
// entries whose mode, attribute word or name the PC folder cannot carry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/host/cards/cards.h"
#include "platform/host/files/pc_fd.h"
#include "platform/host/system/console.h"
#include "platform/mcserv.h"

namespace storage {

namespace {

bool isDir(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A meta record is 512 bytes; a larger file is not one.
constexpr size_t kMetaFileMax = 4096;

bool hiddenName(const std::string& n) { return n.compare(0, 7, "_pcsx2_") == 0; }

// The emulator shows a PC file's own time as its fields read as UTC.
void cardPcTimes(const std::string& pcPath, CardDateTime& created, CardDateTime& modified) {
  struct stat st;
  if (lstat(pcPath.c_str(), &st) != 0) {
    created = modified = CardDateTime{};
    return;
  }
  modified = cardTimeFromStored((int64_t)st.st_mtime);
  created = modified;
}

std::string metaPath(const std::string& parentPc, const std::string& pcName, bool folder) {
  return folder ? parentPc + "/" + pcName + "/_pcsx2_meta_directory"
                : parentPc + "/_pcsx2_meta/" + pcName;
}

// Number of listed entries of a PC card folder plus "." and "..".
uint32_t folderEntryCount(const std::string& pcFolder) {
  uint32_t n = 2;
  if (DIR* d = ::opendir(pcFolder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == ".." || hiddenName(name)) continue;
      ++n;
    }
    closedir(d);
  }
  return n;
}

// The card's entry as a raw record, and whether the PC layout needs one.
// An error when a needed record could not be written (the entry's card name,
// mode or size would be lost to the emulator).
int syncMeta(const std::string& parentPc, const CardEntry& e) {
  uint16_t defMode = e.folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
  bool needed = e.mode != defMode || e.attrWord != 0 || e.cardName != e.pcName;
  std::string path = metaPath(parentPc, e.pcName, e.folder);
  std::string metaFolder = parentPc + "/_pcsx2_meta";
  if (!needed) {
    removeOwnFile(path);
    if (!e.folder) rmdir(metaFolder.c_str());  // only when empty (and never a link)
    return 0;
  }
  if (!e.folder && !ensureOwnFolder(metaFolder)) {
    warnOnce("metaw:" + metaFolder, metaFolder + " is not a folder; the entry's card name and mode are not kept");
    return kFioErrAccess;
  }
  CardRawEntry raw;
  raw.mode = e.mode;
  raw.length = e.size;
  raw.created = e.created;
  raw.modified = e.modified;
  raw.attrWord = e.attrWord;
  memcpy(raw.name, e.cardName.data(), std::min(e.cardName.size(), kCardMaxName));
  uint8_t bytes[512];
  encodeRawEntry(raw, bytes);
  const int r = replaceOwnFile(path, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  if (r < 0) warnOnce("metaw:" + path, "cannot write " + path);
  return r;
}

// Reads an entry's meta record into `e` when there is a valid one.
void applyMeta(const std::string& parentPc, CardEntry& e, bool& timesFromMeta) {
  timesFromMeta = false;
  std::string path = metaPath(parentPc, e.pcName, e.folder);
  std::string bytes;
  int r = readOwnFile(path, kMetaFileMax, bytes);
  if (r == kFioErrNotFound) return;
  CardRawEntry raw;
  if (r < 0 || bytes.size() != 512 || !decodeRawEntry(reinterpret_cast<const uint8_t*>(bytes.data()), raw) ||
      ((raw.mode & kCardAttrFolder) != 0) != e.folder) {
    warnOnce("meta:" + path, path + " is not a valid card entry; using the default mode");
    return;
  }
  e.cardName = raw.name;
  e.mode = raw.mode;
  e.attrWord = raw.attrWord;
  if (validCardTime(raw.created) && validCardTime(raw.modified)) {
    e.created = raw.created;
    e.modified = raw.modified;
    timesFromMeta = true;
  }
}

// The emulator takes times from the meta record first, then the index.
void applyIndexTimes(const IndexRecord* r, CardEntry& e, bool timesFromMeta) {
  if (!r || timesFromMeta) return;
  if (r->hasCreated) e.created = cardTimeFromStored(r->created);
  if (r->hasModified) e.modified = cardTimeFromStored(r->modified);
}

// Names of the meta files of a folder's files, read once per listing so that
// files without one cost no extra look-up.
std::unordered_set<std::string> metaNames(const std::string& parentPc) {
  std::unordered_set<std::string> names;
  PcFd fd(::open((parentPc + "/_pcsx2_meta").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return names;
  if (DIR* d = fdopendir(fd.get())) {
    fd.release();  // closedir closes it
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// `metas` lists the folder's meta files (nullptr: look the file's up).
// Without `parentIndex` the entry is described from its PC file and meta
// record alone (entry.indexed false): enough to find and open it.
CardEntry describe(const std::string& parentPc, const std::string& pcName, const struct stat& st,
                   const FolderIndex* parentIndex, const std::unordered_set<std::string>* metas) {
  bool folder = S_ISDIR(st.st_mode);
  uint64_t size = (uint64_t)st.st_size;
  CardEntry e;
  e.pcName = e.cardName = pcName;
  e.folder = folder;
  e.mode = folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
  std::string pc = parentPc + "/" + pcName;
  // The emulator shows a PC file's own time as its fields read as UTC.
  e.modified = e.created = cardTimeFromStored((int64_t)st.st_mtime);
  bool fromMeta = false;
  if (folder || !metas || metas->count(pcName)) applyMeta(parentPc, e, fromMeta);
  if (!parentIndex) {
    e.indexed = false;
    e.size = folder ? 2 : (uint32_t)std::min<uint64_t>(size, 0xFFFFFFFFu);
    return e;
  }
  IndexRecord* parentRec = const_cast<FolderIndex*>(parentIndex)->find(pcName);
  if (folder) {
    FolderIndex own = readIndex(pc);
    IndexRecord* self = &own.root;
    applyIndexTimes(self, e, fromMeta);
    if (self->hasOrder) {
      e.hasOrder = true;
      e.order = self->order;
    } else if (parentRec && parentRec->hasOrder) {
      e.hasOrder = true;
      e.order = parentRec->order;
    }
    e.size = folderEntryCount(pc);
  } else {
    applyIndexTimes(parentRec, e, fromMeta);
    if (parentRec && parentRec->hasOrder) {
      e.hasOrder = true;
      e.order = parentRec->order;
    }
    e.size = (uint32_t)std::min<uint64_t>(size, 0xFFFFFFFFu);
  }
  return e;
}

// The PC name the emulator gives a card name: the first 31 bytes, with the
// characters Windows refuses and every trailing dot or space made "_"; other
// bytes (Shift-JIS included) stay as they are. Two card names may meet in one
// PC name: the caller refuses the second.

}  // namespace

std::string cardPcName(const std::string& cardName) {
  std::string name = cardName.substr(0, kCardMaxName - 1);
  for (char& c : name)
    if (c != 0 && strchr("\\%:|\"<>", c)) c = '_';
  for (size_t i = name.size(); i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i) name[i - 1] = '_';
  return name;
}

namespace {

// After every order in use, the index's records for absent files included,
// so that no two records share one.
uint32_t nextOrder(const std::vector<CardEntry>& siblings, const FolderIndex& index) {
  uint32_t top = 0;
  for (const CardEntry& s : siblings)
    if (s.hasOrder) top = std::max(top, s.order);
  for (const auto& [name, r] : index.files)
    if (r.hasOrder) top = std::max(top, r.order);
  return top + 1;
}

// Names the layout keeps for itself cannot be card names: the emulator would
// take such a file for its own.
bool validCardName(const std::string& n) {
  return !n.empty() && n.size() <= kCardMaxName && n != "." && n != ".." &&
         n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         !hiddenName(cardPcName(n));
}

// Writes times and order of `e` into the index that holds them.
int storeTimes(const std::string& parentPc, const CardEntry& e) {
  if (e.folder) {
    std::string own = parentPc + "/" + e.pcName;
    FolderIndex idx = readIndex(own);
    idx.root.hasCreated = idx.root.hasModified = true;
    idx.root.created = storedFromCardTime(e.created);
    idx.root.modified = storedFromCardTime(e.modified);
    if (e.hasOrder) {
      idx.root.hasOrder = true;
      idx.root.order = e.order;
    }
    return writeIndex(own, idx);
  }
  FolderIndex idx = readIndex(parentPc);
  IndexRecord& r = idx.at(e.pcName);
  r.hasCreated = r.hasModified = true;
  r.created = storedFromCardTime(e.created);
  r.modified = storedFromCardTime(e.modified);
  if (e.hasOrder) {
    r.hasOrder = true;
    r.order = e.order;
  }
  return writeIndex(parentPc, idx);
}

// The clusters a folder's own entries take when it holds `children`.
uint64_t folderClusters(size_t children, bool root) {
  if (root && children == 0) return 0;
  return (children + 2 + 1) / 2;
}

uint64_t usedClusters(const std::string& pcFolder, int depth) {
  std::vector<CardEntry> list;
  if (depth > 64 || cardList(pcFolder, list) < 0) return 0;
  uint64_t used = folderClusters(list.size(), depth == 0);
  for (const CardEntry& e : list)
    used += e.folder ? usedClusters(pcFolder + "/" + e.pcName, depth + 1)
                     : (e.size + kCardClusterBytes - 1) / kCardClusterBytes;
  return used;
}

uint64_t usedBlocksFirstGeneration(const std::string& pcFolder, int depth) {
  std::vector<CardEntry> list;
  if (depth > 64 || cardList(pcFolder, list) < 0) return 0;
  uint64_t used = 0;
  for (const CardEntry& e : list)
    used += e.folder ? usedBlocksFirstGeneration(pcFolder + "/" + e.pcName, depth + 1)
                     : (e.size + 8191) / 8192;
  return used;
}

// The superblock is read only to tell a formatted card; it is at most this big.
constexpr size_t kSuperblockFileMax = 1u << 20;

bool readSuperblock(int port, std::string& sb) {
  return readOwnFile(cardFolder(port) + "/_pcsx2_superblock", kSuperblockFileMax, sb) == 0;
}

}  // namespace

DirItem dirItemOf(const CardEntry& e, const std::string& name) {
  DirItem d;
  d.name = name;
  d.folder = e.folder;
  d.size = e.size;
  d.created = e.created;
  d.modified = e.modified;
  d.cardMode = e.mode;
  d.attrWord = e.attrWord;
  return d;
}

std::string cardFolder(int port) { return deviceFolder(port == 0 ? "mc0" : "mc1"); }

bool isCardRoot(const std::string& pcFolder) {
  return pcFolder == cardFolder(0) || pcFolder == cardFolder(1);
}

// A standard card's root holds save folders only (the emulator shows no file
// there); a first-generation card keeps its saves as files in the root.
bool rootHoldsFoldersOnly(const std::string& pcFolder) {
  if (pcFolder == cardFolder(0)) return cardType(0) != 1;
  if (pcFolder == cardFolder(1)) return cardType(1) != 1;
  return false;
}

bool folderCardPresent(int port) {
  return (port == 0 || port == 1) && isDir(cardFolder(port));
}

bool folderCardFormatted(int port) {
  if (!folderCardPresent(port)) return false;
  std::string path = cardFolder(port) + "/_pcsx2_superblock";
  std::string sb;
  bool ok = readSuperblock(port, sb) && sb.size() >= 0x154 &&
            memcmp(sb.data(), "Sony PS2 Memory Card Format ", 28) == 0;
  if (!ok) warnOnce("sb:" + path, path + " is missing or invalid; the card answers as unformatted");
  return ok;
}

int folderCardType(int port) {
  std::string v = hostConfig(port == 0 ? "mc0_type" : "mc1_type", "2");
  int t = atoi(v.c_str());
  return t >= 1 && t <= 3 ? t : 2;
}

int cardFormat(const std::string& pcFolder, int64_t unixNow) {
  mkdir(pcFolder.c_str(), 0777);
  uint8_t sb[kCardSuperblockSize];
  memset(sb, 0xFF, sizeof sb);
  encodeCardSuperblock(kCardClustersPerCard, sb);
  int r = replaceOwnFile(pcFolder + "/_pcsx2_superblock",
                         std::string_view(reinterpret_cast<const char*>(sb), sizeof sb));
  if (r < 0) return r;
  FolderIndex idx;
  idx.root.hasCreated = idx.root.hasModified = true;
  idx.root.created = idx.root.modified = storedFromCardTime(japanTime(unixNow));
  return writeIndex(pcFolder, idx);
}

int cardList(const std::string& pcFolder, std::vector<CardEntry>& out) {
  out.clear();
  // Reached beneath the card folder, so that a folder swapped for a link
  // meanwhile is not listed.
  std::string leaf;
  PcFd parent(isCardRoot(pcFolder) ? -1 : openOwnParent(pcFolder, leaf));
  PcFd fd(isCardRoot(pcFolder) ? ::open(pcFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
          : !parent.valid()    ? -1
                               : openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  int err = errno;
  parent.reset();
  if (!fd.valid()) return errnoResult(err);
  DIR* d = fdopendir(fd.get());
  if (!d) return errnoResult(errno);
  fd.release();  // closedir closes it
  // The emulator shows no file in a standard card's root folder, only save folders.
  bool root = rootHoldsFoldersOnly(pcFolder);
  std::vector<std::pair<std::string, struct stat>> names;
  bool tooMany = false;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || hiddenName(n)) continue;
    struct stat st;
    // Cards hold no links or special files: one that is there was put by hand.
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
      continue;
    if (root && !S_ISDIR(st.st_mode)) {
      warnOnce("rootfile:" + pcFolder + "/" + n,
               pcFolder + "/" + n + ": a file in a card's root folder is not part of the card");
      continue;
    }
    if (names.size() >= kCardMaxFolderEntries) {
      tooMany = true;
      break;
    }
    names.emplace_back(std::move(n), st);
  }
  closedir(d);
  if (tooMany)
    warnOnce("many:" + pcFolder, pcFolder + " holds more entries than a card folder can; the rest are not listed");
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  FolderIndex index = readIndex(pcFolder);
  std::unordered_set<std::string> metas = metaNames(pcFolder);
  std::unordered_set<std::string> seen;
  out.reserve(names.size());
  for (const auto& [n, st] : names) {
    std::string p = pcFolder + "/" + n;
    CardEntry e = describe(pcFolder, n, st, &index, &metas);
    if (e.cardName.size() > kCardMaxName || n.size() > kCardMaxName) {
      warnOnce("long:" + p, p + ": name longer than a card allows; not listed");
      continue;
    }
    if (!seen.insert(e.cardName).second) {
      warnOnce("dup:" + p, p + ": another entry already has the card name \"" + e.cardName + "\"");
      continue;
    }
    out.push_back(std::move(e));
  }
  std::stable_sort(out.begin(), out.end(), [](const CardEntry& a, const CardEntry& b) {
    if (a.hasOrder != b.hasOrder) return a.hasOrder;
    return a.hasOrder && a.order < b.order;
  });
  return 0;
}

CardEntry cardFolderSelf(const std::string& pcFolder, const std::string& name) {
  CardEntry e;
  e.pcName = e.cardName = name;
  e.folder = true;
  e.mode = kCardDefaultFolderMode;
  cardPcTimes(pcFolder, e.created, e.modified);
  size_t slash = pcFolder.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : pcFolder.substr(0, slash);
  bool fromMeta = false;
  CardEntry probe = e;
  probe.pcName = pcFolder.substr(slash + 1);
  applyMeta(parent, probe, fromMeta);
  e.mode = probe.mode;
  e.attrWord = probe.attrWord;
  if (fromMeta) {
    e.created = probe.created;
    e.modified = probe.modified;
  }
  FolderIndex own = readIndex(pcFolder);
  applyIndexTimes(&own.root, e, fromMeta);
  e.size = folderEntryCount(pcFolder);
  return e;
}

namespace {
// The entry a card name has under the emulator's PC name for it, without
// listing the folder (which big folders make slow).
bool findDirect(const std::string& folder, const std::string& cardName, CardEntry& out) {
  std::string pcName = cardPcName(cardName);
  if (pcName.empty() || hiddenName(pcName) || pcName == "." || pcName == "..") return false;
  struct stat st;
  if (fstatat(AT_FDCWD, (folder + "/" + pcName).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || rootHoldsFoldersOnly(folder))) return false;
  out = describe(folder, pcName, st, nullptr, nullptr);
  return out.cardName == cardName;
}

// An entry whose meta record gives it a card name other than its PC name's
// (a name cut to fit, or written by another tool): only those need a look.
bool findByMeta(const std::string& folder, const std::string& cardName, CardEntry& out) {
  bool root = rootHoldsFoldersOnly(folder);
  auto tryOne = [&](const std::string& pcName) {
    struct stat st;
    if (hiddenName(pcName) || pcName.size() > kCardMaxName ||
        fstatat(AT_FDCWD, (folder + "/" + pcName).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    if (!S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || root)) return false;
    out = describe(folder, pcName, st, nullptr, nullptr);
    return out.cardName == cardName;
  };
  for (const std::string& m : metaNames(folder))
    if (tryOne(m)) return true;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  std::vector<std::string> folders;
  while (dirent* e = readdir(d))
    if ((e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) && strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
      folders.emplace_back(e->d_name);
  closedir(d);
  for (const std::string& f : folders) {
    struct stat st;
    if (fstatat(AT_FDCWD, (folder + "/" + f + "/_pcsx2_meta_directory").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        tryOne(f))
      return true;
  }
  return false;
}
}  // namespace

int cardResolve(int port, const std::vector<std::string>& names, CardLookup& lookup) {
  lookup = CardLookup{};
  lookup.port = port;
  if (!cardPresent(port)) return kFioErrNoDevice;
  if (!cardFormatted(port)) return kFioErrIo;
  std::string folder = cardFolder(port);
  if (names.empty()) {
    lookup.isRoot = lookup.exists = true;
    lookup.parentPc = folder;
    lookup.pcPath = folder;
    lookup.entry = cardFolderSelf(folder, ".");
    return 0;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    bool last = i + 1 == names.size();
    CardEntry found;
    const CardEntry* hit = nullptr;
    struct stat fst;
    if (lstat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode)) return kFioErrNotFound;
    if (findDirect(folder, names[i], found) || findByMeta(folder, names[i], found)) hit = &found;
    if (!hit) {
      if (!last) return kFioErrNotFound;
      lookup.parentPc = folder;
      lookup.cardName = names[i];
      lookup.pcPath = folder + "/" + cardPcName(names[i]);
      lookup.exists = false;
      break;
    }
    if (!last) {
      if (!hit->folder) return kFioErrNotFolder;
      folder += "/" + hit->pcName;
      continue;
    }
    lookup.parentPc = folder;
    lookup.cardName = hit->cardName;
    lookup.pcPath = folder + "/" + hit->pcName;
    lookup.exists = true;
    lookup.entry = *hit;
  }

  return insideFolder(cardFolder(port), lookup.pcPath) ? 0 : kFioErrAccess;
}

void cardComplete(CardLookup& at) {
  if (!at.exists || at.isRoot || at.entry.indexed) return;
  struct stat st;
  if (lstat(at.pcPath.c_str(), &st) != 0) return;
  FolderIndex index = readIndex(at.parentPc);
  at.entry = describe(at.parentPc, at.entry.pcName, st, &index, nullptr);
}

namespace {
void removeOwnEntries(int parent, const std::string& leaf);

int createEntry(const CardLookup& at, bool folder) {
  if (at.exists) return kFioErrExists;
  if (!validCardName(at.cardName))
    return at.cardName.size() > kCardMaxName ? kFioErrNameTooLong : kFioErrInvalid;
  // The emulator would never show it (only a card image could hold one).
  if (!folder && rootHoldsFoldersOnly(at.parentPc)) {
    warnOnce("rootwrite:" + at.pcPath, at.pcPath + ": a card keeps files only inside save folders; not written");
    return kFioErrAccess;
  }
  std::vector<CardEntry> siblings;
  int r = cardList(at.parentPc, siblings);
  if (r < 0) return r;
  CardEntry e;
  e.cardName = at.cardName;
  e.pcName = at.pcPath.substr(at.parentPc.size() + 1);
  e.folder = folder;
  e.mode = folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
  e.created = e.modified = japanTime(nowUnix());
  e.hasOrder = true;
  FolderIndex index = readIndex(at.parentPc);
  // The entry could not be recorded: refused before anything is made.
  if (index.truncated) return kFioErrNoSpace;
  e.order = nextOrder(siblings, index);
  e.size = folder ? 2 : 0;
  // The new entry may take a cluster in its folder, and a folder one of its
  // own: a card that cannot hold them is full before anything is made.
  if (at.port >= 0 && cardType(at.port) != 1) {
    const bool root = isCardRoot(at.parentPc);
    const uint64_t need = folderClusters(siblings.size() + 1, root) - folderClusters(siblings.size(), root) +
                          (folder ? folderClusters(0, false) : 0);
    if ((int64_t)need > cardFreeUnits(at.port)) return kFioErrNoSpace;
  }
  std::string leaf;
  const PcFd parent(openOwnParent(at.pcPath, leaf));
  if (!parent.valid()) return parent.get();
  mutationPoint();
  if (folder) {
    r = mkdirat(parent.get(), leaf.c_str(), 0777) == 0 ? 0 : errnoResult(errno);
  } else {
    const PcFd made(openat(parent.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    r = made.valid() ? 0 : errnoResult(errno);
  }
  if (r < 0) return r;
  // An entry whose records could not be written would show with another
  // order, name or mode than the card's: it is taken away again and the
  // create fails.
  r = storeTimes(at.parentPc, e);
  if (r == 0) r = syncMeta(at.parentPc, e);
  if (r < 0) {
    if (folder) removeOwnEntries(parent.get(), leaf);
    unlinkat(parent.get(), leaf.c_str(), folder ? AT_REMOVEDIR : 0);
  }
  return r < 0 ? r : 0;
}
}  // namespace

int cardCreateFile(const CardLookup& at) { return createEntry(at, false); }
int cardMakeFolder(const CardLookup& at) { return createEntry(at, true); }

namespace {
// Lists a folder's names through a descriptor (which readdir then owns).
std::vector<std::string> namesIn(PcFd folderFd) {
  std::vector<std::string> names;
  DIR* d = fdopendir(folderFd.get());
  if (!d) return names;
  folderFd.release();  // closedir closes it
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
  closedir(d);
  return names;
}

void removeOwnEntries(int parent, const std::string& leaf) {
  const PcFd folder(openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return;
  for (const std::string& n : namesIn(PcFd(dup(folder.get())))) {
    if (!hiddenName(n)) continue;
    struct stat st;
    if (fstatat(folder.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const PcFd inner(openat(folder.get(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (inner.valid())
        for (const std::string& x : namesIn(PcFd(dup(inner.get())))) unlinkat(inner.get(), x.c_str(), 0);
      unlinkat(folder.get(), n.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(folder.get(), n.c_str(), 0);
    }
  }
}
}  // namespace

int cardRemove(const CardLookup& at) {
  if (!at.exists || at.isRoot) return at.isRoot ? kFioErrAccess : kFioErrNotFound;
  const CardEntry& e = at.entry;
  if (e.folder) {
    std::vector<CardEntry> children;
    int r = cardList(at.pcPath, children);
    if (r < 0) return r;
    if (!children.empty()) return kFioErrNotEmpty;
    std::string leaf;
    const PcFd parent(openOwnParent(at.pcPath, leaf));
    if (!parent.valid()) return parent.get();
    // The layout's own files go with the folder; nothing is followed.
    removeOwnEntries(parent.get(), leaf);
    r = unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errnoResult(errno);
    if (r < 0) return r;
  } else {
    std::string leaf;
    const PcFd parent(openOwnParent(at.pcPath, leaf));
    if (!parent.valid()) return parent.get();
    mutationPoint();
    const int r = unlinkat(parent.get(), leaf.c_str(), 0) == 0 ? 0 : errnoResult(errno);
    if (r < 0) return r;
    removeOwnFile(metaPath(at.parentPc, e.pcName, false));
    rmdir((at.parentPc + "/_pcsx2_meta").c_str());
  }
  FolderIndex idx = readIndex(at.parentPc);
  if (idx.find(e.pcName)) {
    idx.erase(e.pcName);
    writeIndex(at.parentPc, idx);
  }
  return 0;
}

namespace {
// The file a replacement set aside when `e` is its new content being renamed
// in as `newCardName`, among the folder's entries; null for other renames.
const CardEntry* replacedBy(const std::string& parentPc, const std::vector<CardEntry>& siblings, const CardEntry& e,
                            const std::string& newCardName) {
  if (e.folder) return nullptr;
  auto named = [&](const std::string& cardName) -> const CardEntry* {
    for (const CardEntry& s : siblings)
      if (s.cardName == cardName && !s.folder) return &s;
    return nullptr;
  };
  const std::string aside = replacedEntryName(e.cardName, newCardName, [&] {
    std::string owner;
    const CardEntry* file = named(swapOwnerName());
    if (!file || readOwnFile(parentPc + "/" + file->pcName, kCardMaxName, owner) < 0) owner.clear();
    return owner;
  });
  return aside.empty() ? nullptr : named(aside);
}

// The replaced file's place in its folder and its creation time pass to the
// record of the file that replaces it (the modification time stays the
// write's).
void takeOver(IndexRecord& r, const CardEntry& replaced) {
  r.hasCreated = true;
  r.created = storedFromCardTime(replaced.created);
  r.hasOrder = replaced.hasOrder;
  r.order = replaced.hasOrder ? replaced.order : 0;
}

// Renames the PC side of an entry to fit `newCardName`; updates `e`.
int renamePc(const CardLookup& at, CardEntry& e, const std::string& newCardName) {
  std::vector<CardEntry> siblings;
  int r = cardList(at.parentPc, siblings);
  if (r < 0) return r;
  for (const CardEntry& s : siblings)
    if (s.cardName == newCardName && s.pcName != e.pcName) return kFioErrExists;
  // The set-aside file keeps its own record until it is removed.
  const CardEntry* replaced = replacedBy(at.parentPc, siblings, e, newCardName);
  if (replaced) {
    e.created = replaced->created;
    e.hasOrder = replaced->hasOrder;
    e.order = replaced->order;
  }
  std::string newPc = cardPcName(newCardName);
  if (newPc == e.pcName && !e.folder) {
    // Nothing moves: the file's new card name is its meta record's.
    CardEntry named = e;
    named.cardName = newCardName;
    if ((r = syncMeta(at.parentPc, named)) < 0) return r;
  }
  if (newPc == e.pcName && replaced) {
    FolderIndex idx = readIndex(at.parentPc);
    takeOver(idx.at(newPc), *replaced);
    if ((r = writeIndex(at.parentPc, idx)) < 0) return r;
  }
  if (newPc != e.pcName) {
    std::string from = at.parentPc + "/" + e.pcName, to = at.parentPc + "/" + newPc;
    // Another card name already lives under that PC name (or something the
    // card does not list): never replace it.
    std::string fromLeaf, toLeaf;
    PcFd fromParent(openOwnParent(from, fromLeaf));
    if (!fromParent.valid()) return fromParent.get();
    PcFd toParent(openOwnParent(to, toLeaf));
    // The record goes under the new name before the entry does, and leaves
    // the old one after: a stop between the steps never leaves the entry
    // without its order and times (a record for a missing name is ignored).
    FolderIndex idx = readIndex(at.parentPc);
    IndexRecord* rec = !toParent.valid() ? nullptr : idx.find(e.pcName);
    const bool indexed = rec != nullptr || (replaced && toParent.valid());
    // A file's card name and mode go into its new meta record before it
    // moves (a record for a missing name is never read). A record or an
    // index that cannot be written refuses the rename before anything moved.
    struct stat taken;
    int ready = toParent.valid() && fstatat(toParent.get(), toLeaf.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0 ? kFioErrExists : 0;
    if (ready == 0 && !e.folder && toParent.valid()) {
      CardEntry moved = e;
      moved.pcName = newPc;
      moved.cardName = newCardName;
      ready = syncMeta(at.parentPc, moved);
    }
    if (ready == 0 && indexed) {
      IndexRecord keep = rec ? *rec : IndexRecord{};
      if (replaced) takeOver(keep, *replaced);
      idx.at(newPc) = keep;
      ready = writeIndex(at.parentPc, idx);
    }
    if (ready < 0) return ready;
    mutationPoint();
    int moved = !toParent.valid() ? toParent.get()
                : renameat2(fromParent.get(), fromLeaf.c_str(), toParent.get(), toLeaf.c_str(), RENAME_NOREPLACE) == 0
                    ? 0
                    : errnoResult(errno);
    if (moved < 0) {
      if (indexed) {
        idx.erase(newPc);
        writeIndex(at.parentPc, idx);
      }
      return moved;
    }
    if (!e.folder) removeOwnFile(metaPath(at.parentPc, e.pcName, false));
    if (indexed) {
      idx.erase(e.pcName);
      writeIndex(at.parentPc, idx);
    }
    e.pcName = newPc;
  }
  e.cardName = newCardName;
  return 0;
}
}  // namespace

int cardRename(const CardLookup& found, const std::string& newCardName) {
  if (!found.exists || found.isRoot) return found.isRoot ? kFioErrAccess : kFioErrNotFound;
  CardLookup at = found;
  cardComplete(at);
  if (!validCardName(newCardName))
    return newCardName.size() > kCardMaxName ? kFioErrNameTooLong : kFioErrInvalid;
  CardEntry e = at.entry;
  if (newCardName == e.cardName) return 0;
  int r = renamePc(at, e, newCardName);
  if (r < 0) return r;
  // A file's record was written before it moved (once it has moved, the
  // rename is done whatever a later write answers); a folder's lives inside
  // it and can only follow (the folder is renamed: its card name may not be).
  return e.folder ? syncMeta(at.parentPc, e) : 0;
}

int cardSetInfo(const CardLookup& found, const CardFileInfo& info, unsigned flags) {
  if (!found.exists) return kFioErrNotFound;
  CardLookup at = found;
  cardComplete(at);
  CardEntry e = at.entry;
  std::string parent = at.parentPc;
  if (at.isRoot) {
    // The root keeps its own times only.
    if (flags & kMcInfoCreated && validCardTime(info.created)) e.created = info.created;
    if (flags & kMcInfoModified && validCardTime(info.modified)) e.modified = info.modified;
    FolderIndex idx = readIndex(at.pcPath);
    idx.root.hasCreated = idx.root.hasModified = true;
    idx.root.created = storedFromCardTime(e.created);
    idx.root.modified = storedFromCardTime(e.modified);
    return writeIndex(at.pcPath, idx);
  }
  if ((flags & kMcInfoCreated) && validCardTime(info.created)) e.created = info.created;
  if ((flags & kMcInfoModified) && validCardTime(info.modified)) e.modified = info.modified;
  if (flags & kMcInfoAttributes) {
    uint16_t kind = e.folder ? kCardAttrFolder : kCardAttrFile;
    e.mode = (uint16_t)((info.attributes & ~(kCardAttrFolder | kCardAttrFile)) | kind | 0x8000);
  }
  if (flags & kMcInfoName) {
    std::string name(reinterpret_cast<const char*>(info.entryName),
                     strnlen(reinterpret_cast<const char*>(info.entryName), kCardMaxName));
    if (!validCardName(name)) return kFioErrInvalid;
    if (name != e.cardName) {
      int r = renamePc(at, e, name);
      if (r < 0) return r;
      // A rename alone is done once the entry has moved: a file's records
      // were written before the move, and a later write's failure would call
      // a finished rename failed. A folder's record lives inside it and can
      // only follow (else it keeps the old card name).
      if ((flags & ~kMcInfoName) == 0) return e.folder ? syncMeta(parent, e) : 0;
    }
  }
  int r = storeTimes(parent, e);
  const int meta = syncMeta(parent, e);
  return r < 0 ? r : meta;
}

int cardTouch(const CardLookup& found) {
  if (!found.exists || found.isRoot) return 0;
  CardLookup at = found;
  cardComplete(at);
  CardEntry e = at.entry;
  e.modified = japanTime(nowUnix());
  struct stat st;
  if (stat(at.pcPath.c_str(), &st) == 0) e.size = (uint32_t)st.st_size;
  const int r = storeTimes(at.parentPc, e);
  // The meta record (when there is one) carries the size as well.
  const int meta = syncMeta(at.parentPc, e);
  return r < 0 ? r : meta;
}

int64_t folderCardFreeUnits(int port) {
  if (!folderCardFormatted(port)) return 0;
  if (cardType(port) == 1) {
    int64_t used = (int64_t)usedBlocksFirstGeneration(cardFolder(port), 0);
    return std::max<int64_t>(0, 15 - used);
  }
  // The emulator's capacity, so that whatever fits here fits there.
  int64_t used = (int64_t)usedClusters(cardFolder(port), 0);
  return std::max<int64_t>(0, (int64_t)kCardDataClusters - used);
}

}  // namespace storage
