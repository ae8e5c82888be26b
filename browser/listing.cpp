/*
 * Builds the browser's folder listings. readDirectory clears the cut flag and dispatches by path
 * prefix to a per-device reader (memory card, hard disk partition, USB, disc or network host),
 * which fills FileEntry slots and sets gCut when the folder errors or holds more than maxCount
 * entries. Before a device's first listing, its folders are walked breadth first so that leftovers
 * of an interrupted replacement get recovered, and those leftovers are then dropped from each
 * result. setFileList wraps this for the screen: it adds "..", the device list or the MISC command
 * folder, applies the extension filter, reads titles and sorts.
 */
#include "browser/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/device_path.h"
#include "browser/host_paths.h"
#include "browser/titles.h"
#include "launcher/modules.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/replace_file.h"
#include "storage/storage.h"
#include "ui/messages.h"

namespace {

// Set by a reader whose listing is incomplete; readDirectory clears it before each read, and
// lastListingCut reports it afterwards.
bool gCut = false;

// Names that do not fit the entry's name field are left out: a cut name
// would name a different file.
bool nameFits(const char* name) { return strnlen(name, sizeof FileEntry{}.name) < sizeof FileEntry{}.name; }

bool dotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Fills both the display name and the card record's entryName, so that entries from other devices
// look like card records; entryName is zeroed first so no bytes of an older name remain.
void setEntryName(FileEntry& e, const char* name) {
  // Callers check nameFits first; a longer name is cut at the field's end.
  const size_t n = strnlen(name, sizeof e.name - 1);
  std::memcpy(e.name, name, n);
  e.name[n] = 0;
  std::memset(e.info.entryName, 0, sizeof e.info.entryName);
  std::memcpy(e.info.entryName, name, strnlen(name, sizeof e.info.entryName));
}

int readCard(const char* path, FileEntry* entries, int maxCount) {
  const int port = cardPort(path);
  if (port < 0) return 0;
  char pattern[kMaxPath + 2];
  if (std::snprintf(pattern, sizeof pattern, "%s*", path + 4) > kMaxPath) return 0;
  // One record more than the caller takes tells whether the folder was cut.
  std::vector<CardFileInfo> table((size_t)maxCount + 3);
  int r = mcGetDir(port, 0, pattern, (int)table.size(), table.data());
  int count = 0;
  // mcSync waits for the request and stores its result, the number of records, in count.
  if (r >= 0) mcSync(&count);
  // A folder that does not read is no empty one (see readPartition).
  if (r < 0 || count < 0) gCut = true;
  if (r < 0 || count <= 0) return 0;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const CardFileInfo& rec = table[(size_t)i];
    char name[33] = {};
    // Card names are 32 bytes and may lack a terminator; the zeroed 33-byte buffer always ends in
    // NUL.
    std::memcpy(name, rec.entryName, 32);
    if ((rec.attributes & kAttrFolder) && dotName(name)) continue;
    if (n == maxCount) {
      gCut = true;
      break;
    }
    FileEntry& e = entries[n++];
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, name, sizeof name);
    e.info = rec;
  }
  return n;
}

int readPartitionList(FileEntry* entries, int maxCount) {
  int n = 0;
  // Partitions beyond maxCount are dropped without setting gCut.
  for (int i = 0; i < hddPartitionCount() && n < maxCount; ++i) makeEntry(entries[n++], hddPartitionName(i), true);
  return n;
}

int readHdd(const char* path, FileEntry* entries, int maxCount) {
  // The first hard disk listing loads the drivers and enumerates the partitions; later ones reuse
  // that list.
  if (hddPartitionCount() == 0) {
    loadHddModules();
    listHddPartitions();
  }
  if (std::strcmp(path, "hdd0:/") == 0) return readPartitionList(entries, maxCount);
  char mountName[kPartitionNameSize], pfsPath[kMaxPath + 1];
  if (splitHddPath(path, nullptr, mountName, pfsPath) < 0) return 0;
  const int slot = mountPartitionSlot(mountName);
  if (slot < 0) return 0;
  // Character 3 of the split path becomes the mount slot's digit ('0' + slot, so slot 2 gives
  // '2'), which points the open at the partition's mount.
  pfsPath[3] = (char)('0' + slot);
  const int fd = xioDopen(pfsPath);
  // A folder that does not read (a damaged one) is no empty folder: a tree
  // walk that took it for one would copy it as empty and call that done.
  if (fd < 0) {
    gCut = true;
    return 0;
  }
  int n = 0;
  auto rec = std::make_unique<XioDirent>();
  int got;
  while ((got = xioDread(fd, rec.get())) > 0) {
    // The name is terminated by force so that a full-length name cannot run past the field.
    rec->name[sizeof rec->name - 1] = 0;
    const bool folder = rec->stat.mode & kXioModeFolder;
    if (folder && dotName(rec->name)) continue;
    // Entries that are neither folders nor regular files are skipped.
    if (!folder && !(rec->stat.mode & kXioModeFile)) continue;
    // Overlong names are skipped without setting gCut, like the filtered kinds above.
    if (!nameFits(rec->name)) continue;
    if (n == maxCount) {
      gCut = true;
      break;
    }
    FileEntry& e = entries[n++];
    makeEntry(e, rec->name, folder);
    if (!folder) e.info.size = rec->stat.size;
    e.info.created = rec->stat.created;
    e.info.modified = rec->stat.modified;
  }
  // A negative read result means the folder stopped partway, so the listing counts as cut.
  if (got < 0) gCut = true;
  xioDclose(fd);
  return n;
}

int readUsb(const char* path, FileEntry* entries, int maxCount) {
  loadUsbMass();
  char device[kMaxPath + 1];
  // "mass:/GAMES/" and "mass:GAMES/" both become "mass:GAMES/".
  std::snprintf(device, sizeof device, "mass:%s", path[5] == '/' ? path + 6 : path + 5);
  const int fd = fioDopen(device);
  if (fd < 0) {
    gCut = true;
    return 0;
  }
  int n = 0;
  auto rec = std::make_unique<FioDirent>();
  int got;
  while ((got = fioDread(fd, rec.get())) > 0) {
    rec->name[sizeof rec->name - 1] = 0;
    // Only the kind bits are compared, so permission bits do not affect the test.
    const uint32_t kind = rec->stat.mode & kFioModeKindMask;
    if (kind != kFioModeFolder && kind != kFioModeFile) continue;
    const bool folder = kind == kFioModeFolder;
    if (folder && dotName(rec->name)) continue;
    if (n == maxCount) {
      gCut = true;
      break;
    }
    FileEntry& e = entries[n++];
    makeEntry(e, rec->name, folder);
    if (!folder) e.info.size = rec->stat.size;
    e.info.created = rec->stat.created;
    e.info.modified = rec->stat.modified;
  }
  if (got < 0) gCut = true;
  fioDclose(fd);
  return n;
}

int readDisc(const char* path, FileEntry* entries, int maxCount) {
  loadDiscDrivers();
  cdWaitReady();
  std::vector<CdFolderRecord> recs((size_t)maxCount + 3);
  // path + 5 skips "cdfs:", so "cdfs:/DATA/" asks for "/DATA/"; the extra 3 records serve the same
  // purpose as in readCard.
  const int count = cdReadFolder(path + 5, recs.data(), (int)recs.size());
  if (count < 0) gCut = true;
  if (count <= 0) return 0;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    CdFolderRecord& r = recs[(size_t)i];
    r.name[sizeof r.name - 1] = 0;
    const bool folder = r.property & kCdPropertyFolder;
    if (folder && dotName(r.name)) continue;
    if (n == maxCount) {
      gCut = true;
      break;
    }
    makeEntry(entries[n++], r.name, folder);
  }
  return n;
}

// 1 file, 2 folder, 0 neither, for a host path in "\" form.
int probeHostEntry(const char* hostPath) {
  int fd = fioOpen(hostPath, kFioRead);
  if (fd >= 0) {
    fioClose(fd);
    return 1;
  }
  fd = fioDopen(hostPath);
  if (fd >= 0) {
    fioDclose(fd);
    return 2;
  }
  return 0;
}

// Answers 1 when an entry was added, 0 when the name was skipped (too long a path, not found, or
// too long once shown) and -1 when the list is full; on -1 gCut is set and the caller stops.
int addHostEntry(FileEntry* entries, int& n, int maxCount, const char* folderText, const char* name) {
  char full[kMaxPath + 1], hostPath[kMaxPath + 1];
  if (joinPath(full, folderText, name) < 0) return 0;
  toHostPath(hostPath, full);
  const int kind = probeHostEntry(hostPath);
  if (kind == 0) return 0;
  char shown[kMaxPath + 1];
  // The shown name is converted back to "/" form before it is stored.
  fromHostPath(shown, name);
  if (!nameFits(shown)) return 0;
  if (n == maxCount) {
    gCut = true;
    return -1;
  }
  makeEntry(entries[n++], shown, kind == 2);
  return 1;
}

// Each line of the list file names one entry in the host root; every name is probed so that only
// existing files and folders are listed.
int readHostList(FileEntry* entries, int maxCount) {
  const int fd = fioOpen("host:elflist.txt", kFioRead);
  if (fd < 0) return 0;
  const int64_t size = fioLseek(fd, 0, kFioSeekEnd);
  fioLseek(fd, 0, kFioSeekSet);
  // The list is a text of names; anything past 4 MB is not a list.
  std::vector<char> text;
  // A size of 0, a negative one or one over 4 MB leaves text empty, so got is 0 and the listing is
  // empty.
  if (size > 0 && size <= (4 << 20)) text.resize((size_t)size);
  const int got = text.empty() ? 0 : fioRead(fd, text.data(), (int)size);
  fioClose(fd);
  if (got <= 0) return 0;
  int n = 0;
  size_t start = 0;
  // i reaches got so that a last line without a newline is still used; "\r" is dropped so CRLF
  // lines work.
  for (size_t i = 0; i <= (size_t)got; ++i) {
    if (i < (size_t)got && text[i] != '\n') continue;
    std::string line;
    for (size_t k = start; k < i; ++k)
      if (text[k] != '\r') line += text[k];
    start = i + 1;
    // A line that cannot be an entry name, or a NUL inside it, is skipped.
    if (line.empty() || line.size() >= sizeof FileEntry{}.name || line.find('\0') != std::string::npos) continue;
    if (addHostEntry(entries, n, maxCount, "host:", line.c_str()) < 0) break;
  }
  return n;
}

int readHost(const char* path, FileEntry* entries, int maxCount) {
  probeHost();
  char folderText[kMaxPath + 1];
  // "host:/dir/" gives folderText "host:dir/", and toHostPath then makes "host:dir\".
  std::snprintf(folderText, sizeof folderText, "host:%s", path[5] == '/' ? path + 6 : path + 5);
  // When the list file exists, it replaces a real read of the host root.
  if (gHostListPresent && std::strcmp(folderText, "host:") == 0) return readHostList(entries, maxCount);
  char hostFolder[kMaxPath + 1];
  toHostPath(hostFolder, folderText);
  const int fd = fioDopen(hostFolder);
  if (fd < 0) {
    gCut = true;
    return 0;
  }
  int n = 0;
  auto rec = std::make_unique<FioDirent>();
  int got;
  while ((got = fioDread(fd, rec.get())) > 0) {
    rec->name[sizeof rec->name - 1] = 0;
    if (dotName(rec->name)) continue;
    if (addHostEntry(entries, n, maxCount, folderText, rec->name) < 0) break;
  }
  if (got < 0) gCut = true;
  fioDclose(fd);
  return n;
}

// Uses the last dot and ignores case, so "a.b.elf" matches "ELF"; a name with no dot never
// matches.
bool extensionIs(const char* name, const char* ext) {
  const char* dot = std::strrchr(name, '.');
  return dot && strcasecmp(dot + 1, ext) == 0;
}

// Folds only a-z to upper case, and bytes above 127 compare as they are. For example, "abc"
// against "ABD" gives 'C' - 'D', which is negative. Once the folded bytes are equal and a has
// ended, b has ended too.
int compareNames(const char* a, const char* b) {
  for (size_t i = 0;; ++i) {
    int x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x - y;
    if (a[i] == 0) return 0;
  }
}

// Compares titles byte by byte, so case matters here.
int compareTitles(const char* a, const char* b) {
  for (size_t i = 0;; ++i) {
    const int x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x != y) return x - y;
    if (a[i] == 0) return 0;
  }
}

}  // namespace

bool isFolder(const FileEntry& entry) { return entry.info.attributes & kAttrFolder; }

void makeEntry(FileEntry& entry, const char* name, bool folder) {
  std::memset(&entry, 0, sizeof entry);
  setEntryName(entry, name);
  entry.info.attributes = folder ? kCardFolderAttributes : kCardFileAttributes;
}

bool lastListingCut() { return gCut; }

namespace {
// A path with an unknown prefix gives an empty listing without a cut.
int readDevice(const char* folderPath, FileEntry* entries, int maxCount) {
  gCut = false;
  if (startsWith(folderPath, "mc")) return readCard(folderPath, entries, maxCount);
  if (startsWith(folderPath, "hdd")) return readHdd(folderPath, entries, maxCount);
  if (startsWith(folderPath, "mass")) return readUsb(folderPath, entries, maxCount);
  if (startsWith(folderPath, "cdfs")) return readDisc(folderPath, entries, maxCount);
  if (startsWith(folderPath, "host")) return readHost(folderPath, entries, maxCount);
  return 0;
}

// What an interrupted replacement left in the folder is finished or undone
// now; true when anything changed.
bool settleLeftovers(const char* folderPath, const FileEntry* entries, int count) {
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    if (!isReplacementLeftover(entries[i].name)) continue;
    char path[kMaxPath + 1], device[kMaxPath + 1];
    // A leftover whose path cannot be built or converted is left untouched.
    if (joinPath(path, folderPath, entries[i].name) < 0 || browserDevicePath(path, device) < 0) continue;
    if (recoverLeftover(device) > 0) changed = true;
  }
  return changed;
}

// The host's root, when its list file stands in for it, is never read as a
// folder: what a stopped replacement left there is settled when the list is.
void settleHostRoot() {
  const int fd = fioDopen("host:");
  if (fd < 0) return;
  std::vector<std::string> leftovers;
  auto rec = std::make_unique<FioDirent>();
  // The names are gathered and the folder is closed before any recovery, so that nothing is
  // renamed or removed while the folder is still being read.
  while (fioDread(fd, rec.get()) > 0) {
    rec->name[sizeof rec->name - 1] = 0;
    if (isReplacementLeftover(rec->name)) leftovers.emplace_back(rec->name);
  }
  fioDclose(fd);
  for (const std::string& name : leftovers) {
    char device[kMaxPath + 1];
    std::snprintf(device, sizeof device, "host:%s", name.c_str());
    recoverLeftover(device);
  }
}
}  // namespace

namespace {
// The device part of a folder path: "mc0:/", "mass:/", "host:/", and for the
// hard disk the partition, "hdd0:/+DATA/"; "" for the partition list and the
// disc, which hold no replacement's files.
std::string deviceRootOf(const char* folderPath) {
  if (startsWith(folderPath, "cdfs")) return "";
  const char* colon = std::strchr(folderPath, ':');
  if (!colon) return "";
  const char* rest = colon + 1;
  if (*rest == '/') ++rest;
  std::string root(folderPath, (size_t)(rest - folderPath));
  if (startsWith(folderPath, "hdd")) {
    const char* slash = std::strchr(rest, '/');
    // "hdd0:/" has no partition part: rest is empty, so there is no slash and the answer is "".
    if (!slash || slash == rest) return "";
    // For "hdd0:/+DATA/GAMES/" the root becomes "hdd0:/+DATA/".
    root.append(rest, (size_t)(slash + 1 - rest));
  }
  return root;
}

// A stopped run's leftovers anywhere on a device are settled the first time
// the browser lists the device, not only when their own folder is opened: a
// folder nobody opens would otherwise keep a hidden partial copy for good.
// Each folder is settled by its own listing, by the same rules; the walk goes
// breadth first and stops after kSettleFolders folders, so a large device
// costs at most that many listings (deeper leftovers wait for their folder).
constexpr int kSettleFolders = 64;

// The root is recorded before the walk because each folder is read through readDirectory, which
// calls back here with the same root; recording it first ends that recursion after one level.
void settleDevice(const std::string& root) {
  if (std::find(gBrowser.settledDevices.begin(), gBrowser.settledDevices.end(), root) !=
      gBrowser.settledDevices.end())
    return;
  gBrowser.settledDevices.push_back(root);
  std::vector<FileEntry> list((size_t)kFolderListMax);
  std::vector<std::string> todo{root};
  for (size_t at = 0; at < todo.size() && at < (size_t)kSettleFolders; ++at) {
    const std::string folder = todo[at];
    const int n = readDirectory(folder.c_str(), list.data(), kFolderListMax);
    // Folders are added only while the queue holds fewer than kSettleFolders, so the queue never
    // grows past 64.
    for (int i = 0; i < n && todo.size() < (size_t)kSettleFolders; ++i) {
      const FileEntry& e = list[(size_t)i];
      if (!(e.info.attributes & kAttrFolder) || std::strcmp(e.name, "..") == 0 || std::strcmp(e.name, ".") == 0)
        continue;
      char inner[kMaxPath + 1];
      if (joinPath(inner, folder.c_str(), e.name, true) < 0) continue;
      todo.push_back(inner);
    }
  }
}
}  // namespace

int readDirectory(const char* folderPath, FileEntry* entries, int maxCount) {
  gCut = false;
  // A null path, a maxCount of 0 or less, or a path longer than kMaxPath gives 0.
  if (!folderPath || maxCount <= 0 || strnlen(folderPath, kMaxPath + 1) > (size_t)kMaxPath) return 0;
  // Device settling is skipped entirely while the host list file is present.
  if (const std::string root = deviceRootOf(folderPath); !root.empty() && !gHostListPresent) settleDevice(root);
  // The settling walk ran readDirectory itself and may have left gCut set, so it is cleared again
  // for this folder's own read.
  gCut = false;
  int n = readDevice(folderPath, entries, maxCount);
  if (gHostListPresent && (std::strcmp(folderPath, "host:/") == 0 || std::strcmp(folderPath, "host:") == 0))
    settleHostRoot();
  // The partition list and the disc hold no replacement's files.
  if (std::strcmp(folderPath, "hdd0:/") == 0 || startsWith(folderPath, "cdfs")) return n;
  if (std::none_of(entries, entries + n, [](const FileEntry& e) { return isReplacementLeftover(e.name); }))
    return n;
  // Recovery can rename or remove files, so the folder is read again to show what now exists.
  if (settleLeftovers(folderPath, entries, n)) n = readDevice(folderPath, entries, maxCount);
  // Never the user's files: not listed, whether settled or not.
  const bool cut = gCut;
  // remove_if keeps the order of the remaining entries and shrinks n by the number of leftovers.
  n = (int)(std::remove_if(entries, entries + n, [](const FileEntry& e) { return isReplacementLeftover(e.name); }) -
            entries);
  gCut = cut;
  return n;
}

int compareEntries(const FileEntry& a, const FileEntry& b) {
  const int kindA = a.info.attributes & (kAttrFolder | kAttrFile);
  const int kindB = b.info.attributes & (kAttrFolder | kAttrFile);
  // A folder sorts before anything that is not a folder; other kinds differing in the file bit
  // sort by the difference of their bits.
  if (kindA != kindB) return (kindA & kAttrFolder) ? -1 : (kindB & kAttrFolder) ? 1 : kindA - kindB;
  if (!(kindA & kAttrFolder)) {
    const bool elfA = extensionIs(a.name, "ELF"), elfB = extensionIs(b.name, "ELF");
    if (elfA != elfB) return elfA ? -1 : 1;
    return compareNames(a.name, b.name);
  }
  // Entries with a title come before untitled ones and sort by title; untitled entries fall back
  // to their names.
  if (gBrowser.titlesShown && gBrowser.sortByTitle) {
    const bool tA = a.title[0] != 0, tB = b.title[0] != 0;
    if (tA != tB) return tA ? -1 : 1;
    if (tA) return compareTitles(a.title, b.title);
  }
  return compareNames(a.name, b.name);
}

// last is inclusive, so the range is entries[first..last].
void sortEntries(FileEntry* entries, int first, int last) {
  if (first >= last) return;
  std::sort(entries + first, entries + last + 1,
            [](const FileEntry& a, const FileEntry& b) { return compareEntries(a, b) < 0; });
}

bool filterKeeps(const FileEntry& entry, const char* filter) {
  // Folders are always kept so the user can still move through them under a filter.
  if (std::strcmp(filter, "*") == 0 || isFolder(entry)) return true;
  return extensionIs(entry.name, filter);
}

int setFileList(const char* path, const char* filter, FileEntry* entries, int mode) {
  int n = 0;
  if (path[0] == 0) {
    const char* devices[] = {"mc0:", "mc1:", "hdd0:", "cdfs:", "mass:", "host:"};
    for (const char* d : devices) {
      // The USB device is left out of the device list in modes 2, 4 and 10, and only modes 0 and 1
      // add the MISC entry.
      if (std::strcmp(d, "mass:") == 0 && (mode == 2 || mode == 4 || mode == 10)) continue;
      std::memset(&entries[n], 0, sizeof entries[n]);
      std::snprintf(entries[n].name, sizeof entries[n].name, "%s", d);
      entries[n++].info.attributes = kAttrFolder;
    }
    if (mode == 0 || mode == 1) {
      std::memset(&entries[n], 0, sizeof entries[n]);
      std::snprintf(entries[n].name, sizeof entries[n].name, "%s", messageText(kMsgMisc));
      entries[n++].info.attributes = kAttrFolder;
    }
    // Free space is marked unknown whenever the device list or the partition list is shown.
    gBrowser.freeSpaceKnown = false;
    return n;
  }
  std::memset(&entries[0], 0, sizeof entries[0]);
  std::strcpy(entries[0].name, "..");
  entries[0].info.attributes = kAttrFolder;
  n = 1;
  if (std::strcmp(path, gSettings.Misc) == 0) {
    static const int kCommands[] = {kMsgFileBrowser, kMsgPS2Browser, kMsgPS2Disc, kMsgPS2Net, kMsgPS2PowerOff, kMsgHddManager, kMsgTextEditor, kMsgJpgViewerCommand, kMsgConfigure, kMsgLoadCnfMinus, kMsgLoadCnfPlus, kMsgSetCnfPath, kMsgLoadCnf, kMsgShowFont};
    for (int id : kCommands) {
      // Mode 0 hides the file browser command from the MISC folder.
      if (id == kMsgFileBrowser && mode == 0) continue;
      std::memset(&entries[n], 0, sizeof entries[n]);
      std::snprintf(entries[n].name, sizeof entries[n].name, "%s", messageText(id));
      entries[n++].info.attributes = kAttrFile;
    }
    return n;
  }
  // The listing starts at slot 1 and may add kFolderListMax entries, so entries needs
  // kFolderListMax + 1 slots.
  n += readDirectory(path, entries + 1, kFolderListMax);
  if (std::strcmp(filter, "*") != 0) {
    // Compaction starts at 1 so ".." always stays first.
    int kept = 1;
    for (int i = 1; i < n; ++i)
      if (filterKeeps(entries[i], filter)) {
        if (kept != i) entries[kept] = entries[i];
        ++kept;
      }
    n = kept;
  }
  if (gBrowser.titlesShown)
    for (int i = 1; i < n; ++i) readGameTitle(path, entries[i], entries[i].title);
  // The partition list keeps its own order and is not sorted.
  if (std::strcmp(path, "hdd0:/") == 0) {
    gBrowser.freeSpaceKnown = false;
    return n;
  }
  // Sorting starts at index 1 so ".." stays at the top.
  if (n >= 2) sortEntries(entries, 1, n - 1);
  return n;
}
