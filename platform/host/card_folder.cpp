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
#include <fstream>

#include "platform/host/console.h"
#include "platform/host/storage_vfs.h"
#include "platform/mcserv.h"

namespace storage {

namespace {

// Uses lstat rather than stat, so a link to a folder does not count as a folder; a missing path is
// simply false.
bool isDir(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads at most `limit` bytes and shrinks `out` to what was actually read, failing only when the
// file cannot be opened; applyMeta passes 513 for a 512-byte record so that an overlong file shows
// up as a wrong size.
bool readBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(limit, 0);
  in.read(reinterpret_cast<char*>(out.data()), (std::streamsize)limit);
  out.resize((size_t)in.gcount());
  return true;
}

// Success needs both a full write and a clean fclose, since buffered data may fail to reach the
// file only at close.
bool writeBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  return (fclose(f) == 0) && ok;
}

// Names with this prefix are the layout's own bookkeeping files and folders: listings and entry
// counts skip them, and pcNameFor prefixes card names that would look like them.
bool hiddenName(const std::string& n) { return n.compare(0, 7, "_pcsx2_") == 0; }

// A folder keeps its raw record inside itself; a file's record sits in the parent's meta folder
// under the file's PC name, so a file rename must drop or rewrite it.
std::string metaPath(const std::string& parentPc, const std::string& pcName, bool folder) {
  return folder ? parentPc + "/" + pcName + "/_pcsx2_meta_directory"
                : parentPc + "/_pcsx2_meta/" + pcName;
}

// Number of listed entries of a PC card folder plus "." and "..".
uint32_t folderEntryCount(const std::string& pcFolder) {
  // Starts at 2 because the card counts "." and ".." as entries, so an unreadable folder still
  // reports 2.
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
void syncMeta(const std::string& parentPc, const CardEntry& e) {
  // A record is kept only when the PC side cannot imply the entry: a non-default mode, a nonzero
  // attribute word, or a card name that differs from the PC name.
  uint16_t defMode = e.folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
  bool needed = e.mode != defMode || e.attrWord != 0 || e.cardName != e.pcName;
  std::string path = metaPath(parentPc, e.pcName, e.folder);
  // With nothing to keep, a stale record is deleted, and the file meta folder is removed too if
  // this left it empty.
  if (!needed) {
    unlink(path.c_str());
    if (!e.folder) rmdir((parentPc + "/_pcsx2_meta").c_str());  // only when empty
    return;
  }
  if (!e.folder) mkdir((parentPc + "/_pcsx2_meta").c_str(), 0777);
  CardRawEntry raw;
  raw.mode = e.mode;
  raw.length = e.size;
  raw.created = e.created;
  raw.modified = e.modified;
  raw.attrWord = e.attrWord;
  // A card name longer than kCardMaxName is cut to that many bytes in the record.
  memcpy(raw.name, e.cardName.data(), std::min(e.cardName.size(), kCardMaxName));
  uint8_t bytes[512];
  encodeRawEntry(raw, bytes);
  // A failed write is only warned about; syncMeta returns nothing, so callers' results do not
  // reflect it.
  if (!writeBytes(path, bytes, sizeof bytes))
    warnOnce("metaw:" + path, "cannot write " + path + ": " + strerror(errno));
}

// Reads an entry's meta record into `e` when there is a valid one.
void applyMeta(const std::string& parentPc, CardEntry& e, bool& timesFromMeta) {
  timesFromMeta = false;
  std::string path = metaPath(parentPc, e.pcName, e.folder);
  std::vector<uint8_t> bytes;
  if (!readBytes(path, bytes, 513)) return;
  CardRawEntry raw;
  // A record is rejected when it is not exactly 512 bytes, does not decode, or its folder bit
  // disagrees with the PC entry; the entry then keeps the defaults it came in with.
  if (bytes.size() != 512 || !decodeRawEntry(bytes.data(), raw) ||
      ((raw.mode & kCardAttrFolder) != 0) != e.folder) {
    warnOnce("meta:" + path, path + " is not a valid card entry; using the default mode");
    return;
  }
  e.cardName = raw.name;
  e.mode = raw.mode;
  e.attrWord = raw.attrWord;
  // Record times are taken only when both are valid; timesFromMeta tells cardFolderSelf whether
  // they were.
  if (validCardTime(raw.created) && validCardTime(raw.modified)) {
    e.created = raw.created;
    e.modified = raw.modified;
    timesFromMeta = true;
  }
}

// A null record means the entry has no index record, and the times stay as they were; each time is
// applied only when the index holds it.
void applyIndexTimes(const IndexRecord* r, CardEntry& e) {
  if (!r) return;
  if (r->hasCreated) e.created = cardTimeFromStored(r->created);
  if (r->hasModified) e.modified = cardTimeFromStored(r->modified);
}

// Layers the sources in order: defaults and PC file times, then the meta record, then index times,
// so index times win over both others.
CardEntry describe(const std::string& parentPc, const std::string& pcName, bool folder,
                   uint64_t size, const FolderIndex& parentIndex) {
  CardEntry e;
  e.pcName = e.cardName = pcName;
  e.folder = folder;
  e.mode = folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
  std::string pc = parentPc + "/" + pcName;
  pcTimes(pc, e.created, e.modified);
  bool fromMeta = false;
  applyMeta(parentPc, e, fromMeta);
  IndexRecord* parentRec = const_cast<FolderIndex&>(parentIndex).find(pcName);
  // A folder's times and order come from its own index root; the parent's record is used for order
  // only when the folder's own index has none.
  if (folder) {
    FolderIndex own = readIndex(pc);
    IndexRecord* self = &own.root;
    applyIndexTimes(self, e);
    if (self->hasOrder) {
      e.hasOrder = true;
      e.order = self->order;
    } else if (parentRec && parentRec->hasOrder) {
      e.hasOrder = true;
      e.order = parentRec->order;
    }
    // Like the card, a folder reports its entry count as its size.
    e.size = folderEntryCount(pc);
  } else {
    applyIndexTimes(parentRec, e);
    if (parentRec && parentRec->hasOrder) {
      e.hasOrder = true;
      e.order = parentRec->order;
    }
    // File sizes are capped at 0xFFFFFFFF because the card's size field is 32 bits.
    e.size = (uint32_t)std::min<uint64_t>(size, 0xFFFFFFFFu);
  }
  return e;
}

// A PC name for a card name: characters that PC file systems refuse become
// "_", names the card layout reserves are prefixed, collisions get "~N".
std::string pcNameFor(const std::string& cardName, const std::vector<CardEntry>& siblings,
                      const std::string& except) {
  std::string base;
  bool ascii = true;
  for (unsigned char c : cardName) ascii = ascii && c < 0x80;
  // Every byte 0x80 or above becomes "_", as do control characters and characters PC file systems
  // refuse: "a?b" becomes "a_b".
  for (unsigned char c : cardName) {
    if (c < 0x20 || c == 0x7F || strchr("/\\:*?\"<>|", c) || (!ascii && c >= 0x80))
      base += '_';
    else
      base += (char)c;
  }
  // "." and ".." become "_." and "_..", and a name starting with the reserved prefix gets one more
  // "_" so that listings do not hide it.
  if (base == "." || base == "..") base = "_" + base;
  if (hiddenName(base)) base = "_" + base;
  // A trailing space or dot is replaced: "SAVE." becomes "SAVE_".
  if (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.back() = '_';
  if (base.empty()) base = "_";
  // Collisions are compared case-insensitively and ignore the sibling named `except`, so an entry
  // being renamed does not collide with itself.
  auto taken = [&](const std::string& n) {
    for (const CardEntry& s : siblings)
      if (s.pcName != except && strcasecmp(s.pcName.c_str(), n.c_str()) == 0) return true;
    return false;
  };
  std::string name = base;
  // Suffixes count up from 1 until a name is free: with "A_B" and "a_b~1" present, "A_B" becomes
  // "A_B~2".
  for (int i = 1; taken(name); ++i) name = base + "~" + std::to_string(i);
  return name;
}

// One above the largest order among siblings that have one, so a new entry lists last; with no
// ordered siblings the result is 1.
uint32_t nextOrder(const std::vector<CardEntry>& siblings) {
  uint32_t top = 0;
  for (const CardEntry& s : siblings)
    if (s.hasOrder) top = std::max(top, s.order);
  return top + 1;
}

// A card name must be 1 to kCardMaxName bytes, must not be "." or "..", and must contain no slash
// or backslash.
bool validCardName(const std::string& n) {
  return !n.empty() && n.size() <= kCardMaxName && n != "." && n != ".." &&
         n.find('/') == std::string::npos && n.find('\\') == std::string::npos;
}

// Writes times and order of `e` into the index that holds them.
int storeTimes(const std::string& parentPc, const CardEntry& e) {
  // Writes to the same places describe reads from: a folder's own index root, or the file's record
  // in the parent index. Order is written only when the entry has one, so an existing order is
  // never cleared.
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

// Each folder's entries plus "." and ".." take one cluster per two, rounded up (3 entries give
// (3+2+1)/2 = 3), and each file takes its size in clusters. Sub-folders add theirs recursively; a
// folder past depth 64 or one that cannot be listed adds 0.
uint64_t usedClusters(const std::string& pcFolder, int depth) {
  std::vector<CardEntry> list;
  if (depth > 64 || cardList(pcFolder, list) < 0) return 0;
  uint64_t used = (list.size() + 2 + 1) / 2;
  for (const CardEntry& e : list)
    used += e.folder ? usedClusters(pcFolder + "/" + e.pcName, depth + 1)
                     : (e.size + kCardClusterBytes - 1) / kCardClusterBytes;
  return used;
}

// On type 1 cards only files use space, in 8192-byte blocks, so a 10000-byte file takes 2; folders
// add only their files.
uint64_t usedBlocksFirstGeneration(const std::string& pcFolder, int depth) {
  std::vector<CardEntry> list;
  if (depth > 64 || cardList(pcFolder, list) < 0) return 0;
  uint64_t used = 0;
  for (const CardEntry& e : list)
    used += e.folder ? usedBlocksFirstGeneration(pcFolder + "/" + e.pcName, depth + 1)
                     : (e.size + 8191) / 8192;
  return used;
}

// Reads the little-endian word at offset 0x38 of the superblock file. A short or unreadable file,
// zero, or a value above 0x40000 gives kCardDefaultAllocEnd instead.
uint32_t allocEnd(int port) {
  std::vector<uint8_t> sb;
  if (!readBytes(cardFolder(port) + "/_pcsx2_superblock", sb, 0x40) || sb.size() < 0x3C)
    return kCardDefaultAllocEnd;
  uint32_t v = (uint32_t)sb[0x38] | ((uint32_t)sb[0x39] << 8) | ((uint32_t)sb[0x3A] << 16) |
               ((uint32_t)sb[0x3B] << 24);
  return v == 0 || v > 0x40000 ? kCardDefaultAllocEnd : v;
}

}  // namespace

// Any port other than 0 maps to the mc1 folder; only cardPresent limits ports to 0 and 1.
std::string cardFolder(int port) { return deviceFolder(port == 0 ? "mc0" : "mc1"); }

bool cardPresent(int port) { return (port == 0 || port == 1) && isDir(cardFolder(port)); }

// Formatted means the superblock file is at least 0x154 bytes and starts with the format's 28-byte
// signature text; otherwise it warns and the card answers as unformatted.
bool cardFormatted(int port) {
  if (!cardPresent(port)) return false;
  std::string path = cardFolder(port) + "/_pcsx2_superblock";
  std::vector<uint8_t> sb;
  bool ok = readBytes(path, sb, kCardSuperblockSize) && sb.size() >= 0x154 &&
            memcmp(sb.data(), "Sony PS2 Memory Card Format ", 28) == 0;
  if (!ok) warnOnce("sb:" + path, path + " is missing or invalid; the card answers as unformatted");
  return ok;
}

// The type comes from the host configuration; anything outside 1 to 3, including text that is not
// a number (atoi gives 0), falls back to 2.
int cardType(int port) {
  std::string v = hostConfig(port == 0 ? "mc0_type" : "mc1_type", "2");
  int t = atoi(v.c_str());
  return t >= 1 && t <= 3 ? t : 2;
}

// An existing folder is accepted because mkdir's result is ignored; the superblock is rewritten
// and the root index stamped with the current Japan time, while files already there stay.
int cardFormat(const std::string& pcFolder, int64_t unixNow) {
  mkdir(pcFolder.c_str(), 0777);
  uint8_t sb[kCardSuperblockSize];
  encodeSuperblock(sb);
  if (!writeBytes(pcFolder + "/_pcsx2_superblock", sb, sizeof sb)) return errnoResult(errno);
  FolderIndex idx;
  idx.root.hasCreated = idx.root.hasModified = true;
  idx.root.created = idx.root.modified = storedFromCardTime(japanTime(unixNow));
  return writeIndex(pcFolder, idx);
}

// PC names are sorted before describe so that the result and duplicate handling do not depend on
// readdir order.
int cardList(const std::string& pcFolder, std::vector<CardEntry>& out) {
  out.clear();
  DIR* d = ::opendir(pcFolder.c_str());
  if (!d) return errnoResult(errno);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || hiddenName(n)) continue;
    names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  FolderIndex index = readIndex(pcFolder);
  for (const std::string& n : names) {
    std::string p = pcFolder + "/" + n;
    struct stat st;
    // Cards hold no links: one that is there was put by hand and is skipped.
    if (lstat(p.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) continue;
    CardEntry e = describe(pcFolder, n, S_ISDIR(st.st_mode), (uint64_t)st.st_size, index);
    // A card name can be too long either as a PC name or when taken from a meta record.
    if (e.cardName.size() > kCardMaxName) {
      warnOnce("long:" + p, p + ": name longer than a card allows; not listed");
      continue;
    }
    // When two PC entries give the same card name, the first in name order is listed and the other
    // is skipped with a warning.
    bool dup = false;
    for (const CardEntry& o : out) dup = dup || o.cardName == e.cardName;
    if (dup) {
      warnOnce("dup:" + p, p + ": another entry already has the card name \"" + e.cardName + "\"");
      continue;
    }
    out.push_back(std::move(e));
  }
  // Entries with an order come first, by order; stable_sort keeps the remaining entries, and any
  // equal orders, in name order.
  std::stable_sort(out.begin(), out.end(), [](const CardEntry& a, const CardEntry& b) {
    if (a.hasOrder != b.hasOrder) return a.hasOrder;
    return a.hasOrder && a.order < b.order;
  });
  return 0;
}

// The entry is the folder itself, as root or ".": its meta record is read from the parent under
// the folder's PC name, but the card name stays `name` whatever the record says.
CardEntry cardFolderSelf(const std::string& pcFolder, const std::string& name) {
  CardEntry e;
  e.pcName = e.cardName = name;
  e.folder = true;
  e.mode = kCardDefaultFolderMode;
  pcTimes(pcFolder, e.created, e.modified);
  size_t slash = pcFolder.find_last_of('/');
  // With no slash in the path the parent is "." and, because npos + 1 wraps to 0, the PC name is
  // the whole path.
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
  applyIndexTimes(&own.root, e);
  e.size = folderEntryCount(pcFolder);
  return e;
}

// Lists each folder along the path and matches card names exactly. A missing middle name gives
// kFioErrNotFound and a file in the middle gives kFioErrNotFolder; a missing last name is not an
// error but gives exists = false with the PC path a new entry would take.
int cardResolve(int port, const std::vector<std::string>& names, CardLookup& lookup) {
  lookup = CardLookup{};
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
    std::vector<CardEntry> list;
    int r = cardList(folder, list);
    if (r < 0) return r;
    const CardEntry* hit = nullptr;
    for (const CardEntry& e : list)
      if (e.cardName == names[i]) hit = &e;
    if (!hit) {
      if (!last) return kFioErrNotFound;
      lookup.parentPc = folder;
      lookup.cardName = names[i];
      lookup.pcPath = folder + "/" + pcNameFor(names[i], list, "");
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
  // Any resolved PC path outside the card folder is refused with kFioErrAccess.
  return insideFolder(cardFolder(port), lookup.pcPath) ? 0 : kFioErrAccess;
}

namespace {
// A new entry gets the next order so it lists last, the current Japan time for both times, and
// size 2 for a folder ("." and "..").
int createEntry(const CardLookup& at, bool folder) {
  if (at.exists) return kFioErrExists;
  if (!validCardName(at.cardName))
    return at.cardName.size() > kCardMaxName ? kFioErrNameTooLong : kFioErrInvalid;
  std::vector<CardEntry> siblings;
  int r = cardList(at.parentPc, siblings);
  if (r < 0) return r;
  CardEntry e;
  e.cardName = at.cardName;
  // The PC name is whatever pcPath holds after the parent and its slash, as chosen by cardResolve.
  e.pcName = at.pcPath.substr(at.parentPc.size() + 1);
  e.folder = folder;
  e.mode = folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
  e.created = e.modified = japanTime(nowUnix());
  e.hasOrder = true;
  e.order = nextOrder(siblings);
  e.size = folder ? 2 : 0;
  if (folder) {
    if (mkdir(at.pcPath.c_str(), 0777) != 0) return errnoResult(errno);
  } else {
    // O_EXCL and O_NOFOLLOW make creation fail instead of reusing or following anything already at
    // the path.
    int fd = open(at.pcPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) return errnoResult(errno);
    close(fd);
  }
  // The created PC entry stays even when storing times fails; that error is still returned.
  r = storeTimes(at.parentPc, e);
  syncMeta(at.parentPc, e);
  return r < 0 ? r : 0;
}
}  // namespace

int cardCreateFile(const CardLookup& at) { return createEntry(at, false); }
int cardMakeFolder(const CardLookup& at) { return createEntry(at, true); }

// The root cannot be removed, and a folder must be empty as the card sees it.
int cardRemove(const CardLookup& at) {
  if (!at.exists || at.isRoot) return at.isRoot ? kFioErrAccess : kFioErrNotFound;
  const CardEntry& e = at.entry;
  if (e.folder) {
    std::vector<CardEntry> children;
    int r = cardList(at.pcPath, children);
    if (r < 0) return r;
    if (!children.empty()) return kFioErrNotEmpty;
    // The layout's own files go with the folder.
    if (DIR* d = ::opendir(at.pcPath.c_str())) {
      std::vector<std::string> own;
      while (dirent* de = readdir(d))
        if (hiddenName(de->d_name)) own.push_back(de->d_name);
      closedir(d);
      for (const std::string& n : own) {
        std::string p = at.pcPath + "/" + n;
        if (isDir(p)) {
          if (DIR* m = ::opendir(p.c_str())) {
            std::vector<std::string> inner;
            while (dirent* me = readdir(m))
              if (strcmp(me->d_name, ".") && strcmp(me->d_name, "..")) inner.push_back(me->d_name);
            closedir(m);
            for (const std::string& x : inner) unlink((p + "/" + x).c_str());
          }
          rmdir(p.c_str());
        } else {
          unlink(p.c_str());
        }
      }
    }
    // rmdir still fails when the card listing skipped something that is really there, such as a
    // link, and its errno is then returned.
    if (rmdir(at.pcPath.c_str()) != 0) return errnoResult(errno);
  } else {
    if (unlink(at.pcPath.c_str()) != 0) return errnoResult(errno);
    // A file's record goes with it, and so does the meta folder if that left it empty.
    unlink(metaPath(at.parentPc, e.pcName, false).c_str());
    rmdir((at.parentPc + "/_pcsx2_meta").c_str());
  }
  // The index record is dropped last; a failure to write the index is not reported.
  FolderIndex idx = readIndex(at.parentPc);
  if (idx.find(e.pcName)) {
    idx.erase(e.pcName);
    writeIndex(at.parentPc, idx);
  }
  return 0;
}

namespace {
// Renames the PC side of an entry to fit `newCardName`; updates `e`.
int renamePc(const CardLookup& at, CardEntry& e, const std::string& newCardName) {
  std::vector<CardEntry> siblings;
  int r = cardList(at.parentPc, siblings);
  if (r < 0) return r;
  // Refuses a card name that another sibling already holds; the entry's own PC name is passed as
  // `except`, so pcNameFor may return it unchanged.
  for (const CardEntry& s : siblings)
    if (s.cardName == newCardName && s.pcName != e.pcName) return kFioErrExists;
  std::string newPc = pcNameFor(newCardName, siblings, e.pcName);
  if (newPc != e.pcName) {
    std::string from = at.parentPc + "/" + e.pcName, to = at.parentPc + "/" + newPc;
    if (rename(from.c_str(), to.c_str()) != 0) return errnoResult(errno);
    // The old file record is dropped here; callers then run syncMeta, which writes one under the
    // new PC name when it is still needed.
    if (!e.folder) unlink(metaPath(at.parentPc, e.pcName, false).c_str());
    FolderIndex idx = readIndex(at.parentPc);
    // The index record moves to the new PC name so that times and order survive the rename.
    if (IndexRecord* rec = idx.find(e.pcName)) {
      IndexRecord keep = *rec;
      idx.erase(e.pcName);
      idx.at(newPc) = keep;
      writeIndex(at.parentPc, idx);
    }
    e.pcName = newPc;
  }
  e.cardName = newCardName;
  return 0;
}
}  // namespace

int cardRename(const CardLookup& at, const std::string& newCardName) {
  if (!at.exists || at.isRoot) return at.isRoot ? kFioErrAccess : kFioErrNotFound;
  if (!validCardName(newCardName))
    return newCardName.size() > kCardMaxName ? kFioErrNameTooLong : kFioErrInvalid;
  CardEntry e = at.entry;
  // Renaming to the current card name does nothing and touches no files.
  if (newCardName == e.cardName) return 0;
  int r = renamePc(at, e, newCardName);
  if (r < 0) return r;
  // The record is rewritten because the card name may now differ from the PC name, or may match it
  // again.
  syncMeta(at.parentPc, e);
  return 0;
}

// Only fields selected in `flags` change, and times only when valid; the root keeps just its
// times, in its own index.
int cardSetInfo(const CardLookup& at, const CardFileInfo& info, unsigned flags) {
  if (!at.exists) return kFioErrNotFound;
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
    // The entry keeps its own kind: the request's folder and file bits are replaced by the entry's
    // own and 0x8000 is set, so 0x0417 on a file gives 0x8417.
    e.mode = (uint16_t)((info.attributes & ~(kCardAttrFolder | kCardAttrFile)) | kind | 0x8000);
  }
  if (flags & kMcInfoName) {
    // The name field is read up to its first NUL or kCardMaxName bytes, since it need not be
    // terminated.
    std::string name(reinterpret_cast<const char*>(info.entryName),
                     strnlen(reinterpret_cast<const char*>(info.entryName), kCardMaxName));
    if (!validCardName(name)) return kFioErrInvalid;
    if (name != e.cardName) {
      int r = renamePc(at, e, name);
      if (r < 0) return r;
    }
  }
  // Times and record go under the PC name that renamePc may have just changed in `e`.
  int r = storeTimes(parent, e);
  syncMeta(parent, e);
  return r;
}

// Sets the modified time to now and refreshes the size from the PC file; storage errors are
// ignored.
void cardTouch(const CardLookup& at) {
  if (!at.exists || at.isRoot) return;
  CardEntry e = at.entry;
  e.modified = japanTime(nowUnix());
  struct stat st;
  if (stat(at.pcPath.c_str(), &st) == 0) e.size = (uint32_t)st.st_size;
  storeTimes(at.parentPc, e);
  // The meta record (when there is one) carries the size as well.
  syncMeta(at.parentPc, e);
}

// Type 1 cards hold 15 blocks in all; other types use the superblock's allocation end minus the
// used clusters. Both stop at 0, so 20 used blocks give 0 rather than -5.
int64_t cardFreeUnits(int port) {
  if (!cardFormatted(port)) return 0;
  if (cardType(port) == 1) {
    int64_t used = (int64_t)usedBlocksFirstGeneration(cardFolder(port), 0);
    return std::max<int64_t>(0, 15 - used);
  }
  int64_t used = (int64_t)usedClusters(cardFolder(port), 0);
  return std::max<int64_t>(0, (int64_t)allocEnd(port) - used);
}

// The units are 8192-byte blocks on type 1 cards and clusters on the others.
int64_t cardFreeBytes(int port) {
  return cardFreeUnits(port) * (cardType(port) == 1 ? 8192 : kCardClusterBytes);
}

}  // namespace storage
