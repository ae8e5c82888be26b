// Hostile PFS folders built by patching the records and inodes of a valid
// file system: second names of a file or folder, records naming the root or
// their own folder, and sizes that the runs only reach by going over the
// same zones again. A delete or a change through such a name is refused and
// every file outside the operation's subject stays as it was; a lying size
// is an I/O error for that inode alone.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/memory_bound.h"
#include "platform/fileio.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/pfs_blocks.h"
#include "platform/host/disks/pfs_image.h"

using namespace storage;

namespace {

constexpr uint32_t kStart = 0x40000;
constexpr uint32_t kLength = 0x40000;  // 128 MB
constexpr int64_t kNow = 1765000000;

struct Disk {
  MemorySectors sectors;
  HddImage img;
  std::vector<PfsSpan> spans{{kStart, kLength}};
  Disk() {
    img.memory = &sectors;
    img.sectors = 0x100000;
    img.writable = true;
  }
  Disk(const Disk& o) : Disk() { sectors = o.sectors; }
  int mount(PfsVolume& v) { return pfsMount(img, spans, v); }
};

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> names;
  for (size_t p = 0, e; p < path.size(); p = e + 1) {
    e = path.find('/', p);
    if (e == std::string::npos) e = path.size();
    if (e > p) names.push_back(path.substr(p, e - p));
  }
  return names;
}

int lookup(PfsVolume& v, const std::string& path, PfsLookup& at) { return pfsResolve(v, split(path), at); }

int put(PfsVolume& v, const std::string& path, const std::string& data) {
  PfsLookup at;
  int r = lookup(v, path, at);
  if (r < 0) return r;
  PfsRef ref = at.ref;
  if (!at.exists && (r = pfsCreate(v, at.parent, at.name, false, kNow, ref)) < 0) return r;
  if (at.exists && (r = pfsTruncate(v, ref)) < 0) return r;
  r = pfsWriteFile(v, ref, 0, data.data(), (uint32_t)data.size());
  return r < 0 ? r : 0;
}

int makeFolder(PfsVolume& v, const std::string& path) {
  PfsLookup at;
  int r = lookup(v, path, at);
  PfsRef made;
  return r < 0 ? r : pfsCreate(v, at.parent, at.name, true, kNow, made);
}

// The tree as our reader sees it, path -> contents ("/" ends a folder),
// without what lies below `skip`. A folder met twice is not entered again.
void walk(PfsVolume& v, PfsRef dir, const std::string& prefix, const std::string& skip,
          std::set<std::pair<uint16_t, uint32_t>>& seen, std::map<std::string, std::string>& out) {
  if (!seen.insert({dir.sub, dir.zone}).second) return;
  PfsInode d;
  std::vector<PfsDirEntry> list;
  if (pfsReadInode(v, dir, d) < 0 || pfsReadDir(v, d, list) < 0) {
    out[prefix] = "<unreadable folder>";
    return;
  }
  for (const PfsDirEntry& e : list) {
    if (e.name == "." || e.name == "..") continue;
    const std::string path = prefix + e.name;
    if (path == skip || path.rfind(skip + "/", 0) == 0) continue;
    PfsInode n;
    if (pfsReadInode(v, e.ref, n) < 0) {
      out[path] = "<unreadable>";
    } else if (n.folder()) {
      out[path + "/"] = "";
      walk(v, e.ref, path + "/", skip, seen, out);
    } else {
      std::string data(n.size, '\0');
      out[path] = pfsReadFile(v, n, 0, data.data(), (uint32_t)data.size()) < 0 ? "<unreadable>" : data;
    }
  }
}

std::map<std::string, std::string> treeOutside(Disk& disk, const std::string& skip) {
  PfsVolume v;
  std::map<std::string, std::string> out;
  if (disk.mount(v) < 0) return {{"", "<no file system>"}};
  std::set<std::pair<uint16_t, uint32_t>> seen;
  walk(v, v.root, "", skip, seen, out);
  return out;
}

// Delete as the browser does it: by path, the children first, at most 64
// levels deep.
int deleteTree(PfsVolume& v, const std::string& path, int depth = 0) {
  if (depth > 64) return kFioErrIo;
  PfsLookup at;
  int r = lookup(v, path, at);
  if (r < 0) return r;
  if (!at.exists) return kFioErrNotFound;
  const bool folder = (at.mode & 0xF000) == kPfsModeFolder;
  if (folder) {
    PfsInode d;
    std::vector<PfsDirEntry> list;
    if ((r = pfsReadInode(v, at.ref, d)) < 0 || (r = pfsReadDir(v, d, list)) < 0) return r;
    for (const PfsDirEntry& e : list)
      if (e.name != "." && e.name != ".." && (r = deleteTree(v, path + "/" + e.name, depth + 1)) < 0) return r;
  }
  return pfsRemove(v, at.parent, at.name, folder, kNow);
}

// Copy as the browser's paste does it: a folder made, then its children;
// anything it cannot read stops it.
int copyTree(PfsVolume& v, const std::string& from, const std::string& to, int depth = 0) {
  if (depth > 64) return kFioErrIo;
  PfsLookup at;
  int r = lookup(v, from, at);
  if (r < 0) return r;
  PfsInode n;
  if ((r = pfsReadInode(v, at.ref, n)) < 0) return r;
  if (!n.folder()) {
    std::string data(n.size, '\0');
    if ((r = pfsReadFile(v, n, 0, data.data(), (uint32_t)data.size())) < 0) return r;
    return put(v, to, data);
  }
  std::vector<PfsDirEntry> list;
  if ((r = pfsReadDir(v, n, list)) < 0 || (r = makeFolder(v, to)) < 0) return r;
  for (const PfsDirEntry& e : list)
    if (e.name != "." && e.name != ".." && (r = copyTree(v, from + "/" + e.name, to + "/" + e.name, depth + 1)) < 0)
      return r;
  return 0;
}

// The record of `name` in a folder (held in its first sector) made to name
// another inode.
void pointRecord(Disk& disk, const std::string& folder, const std::string& name, PfsRef target) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  PfsLookup at;
  ASSERT_EQ(lookup(v, folder, at), 0);
  PfsInode d;
  ASSERT_EQ(pfsReadInode(v, at.ref, d), 0);
  const uint64_t lba = disk.spans[d.runs[0].sub].start + (uint64_t)d.runs[0].zone * v.zoneSectors;
  uint8_t b[512];
  ASSERT_EQ(sectorRead(disk.img, lba, 1, b), 0);
  for (uint32_t off = 0; off + 8 <= 512;) {
    uint8_t* rec = b + off;
    const uint32_t len = loadLe16(rec + 6) & 0x0FFF;
    ASSERT_GE(len, 8u);
    if (rec[5] == name.size() && memcmp(rec + 8, name.data(), name.size()) == 0) {
      storeLe32(rec, target.zone);
      rec[4] = (uint8_t)target.sub;
      ASSERT_EQ(sectorWrite(disk.img, lba, 1, b), 0);
      return;
    }
    off += len;
  }
  FAIL() << name << " not in the first sector of " << folder;
}

PfsRef refOf(Disk& disk, const std::string& path) {
  PfsVolume v;
  PfsLookup at;
  if (disk.mount(v) < 0 || lookup(v, path, at) < 0) return {};
  return at.isRoot ? v.root : at.ref;
}

// An inode whose run list is its first run `times` over, with the size
// that reaches; resealed.
void repeatFirstRun(Disk& disk, PfsRef ref, uint32_t times, uint32_t zoneSize) {
  const uint64_t lba = kStart + (uint64_t)ref.zone * (zoneSize / 512);
  uint8_t in[1024];
  ASSERT_EQ(sectorRead(disk.img, lba, 2, in), 0);
  const PfsRun first = pfs::getRun(in + pfs::kData + 8);
  ASSERT_LE(times + 1, pfs::kInodeSlots);
  for (uint32_t i = 1; i <= times; ++i) pfs::putRun(in + pfs::kData + 8 * i, first);
  storeLe32(in + pfs::kNumData, times + 1);
  storeLe64(in + pfs::kSize, (uint64_t)times * first.count * zoneSize);
  storeLe32(in, apaChecksum(in));
  ASSERT_EQ(sectorWrite(disk.img, lba, 2, in), 0);
}

long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct PfsAliases : ::testing::Test {
  Disk disk;
  const std::string important = std::string(20000, 'I');
  void SetUp() override {
    ASSERT_EQ(pfsFormat(disk.img, disk.spans, kNow), 0);
    PfsVolume v;
    ASSERT_EQ(disk.mount(v), 0);
    ASSERT_EQ(put(v, "IMPORTANT.TXT", important), 0);
    for (const char* f : {"VICTIM", "F", "Z", "KEEP"}) ASSERT_EQ(makeFolder(v, f), 0) << f;
    ASSERT_EQ(put(v, "VICTIM/in.txt", std::string(9000, 'v')), 0);
    ASSERT_EQ(put(v, "KEEP/k.txt", "kept"), 0);
    ASSERT_EQ(put(v, "F/own.txt", "F's own"), 0);
    ASSERT_EQ(put(v, "Z/own.txt", "Z's own"), 0);
  }
};

}  // namespace

// Each case plants one second name; Delete of its folder, and the changes
// through the second name, are refused, and nothing outside that folder
// changes (the folder's own files may go before the refusal).
TEST_F(PfsAliases, ASecondNameNeverTurnsADeleteOrAChangeAgainstOtherFiles) {
  struct Case {
    const char* what;
    const char* folder;  // the operation's subject
    const char* record;  // made there, then pointed at `target`
    bool recordIsFolder;
    const char* target;  // "" is the root
  };
  const Case cases[] = {
      {"a folder record naming the root", "Z", "R", true, ""},
      {"a folder record naming another folder", "F", "V", true, "VICTIM"},
      {"a file record naming another file", "F", "Y", false, "IMPORTANT.TXT"},
      {"a folder record naming its own folder", "F", "SELF", true, "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk d(disk);
    {
      PfsVolume v;
      ASSERT_EQ(d.mount(v), 0);
      const std::string rec = std::string(c.folder) + "/" + c.record;
      ASSERT_EQ(c.recordIsFolder ? makeFolder(v, rec) : put(v, rec, "decoy"), 0);
    }
    pointRecord(d, c.folder, c.record, refOf(d, c.target));
    const auto before = treeOutside(d, c.folder);
    const std::string second = std::string(c.folder) + "/" + c.record;
    PfsVolume v;
    ASSERT_EQ(d.mount(v), 0);
    EXPECT_LT(deleteTree(v, c.folder), 0);
    // A new file over the second name, as a paste replaces one.
    PfsLookup at;
    if (lookup(v, second, at) == 0 && at.exists) {
      EXPECT_LT(pfsRemove(v, at.parent, at.name, c.recordIsFolder, kNow), 0);
      EXPECT_LT(pfsRename(v, at.parent, at.name, at.parent, "MOVED", kNow), 0);
      if (!c.recordIsFolder) {
        EXPECT_LT(put(v, second, "over it"), 0);
        EXPECT_LT(pfsTruncate(v, at.ref), 0);
      } else {
        EXPECT_LT(put(v, second + "/new.txt", "into it"), 0);
      }
    }
    EXPECT_EQ(treeOutside(d, c.folder), before);
    // The rest of the partition is changed as usual.
    ASSERT_EQ(put(v, "KEEP/more.txt", "more"), 0);
    ASSERT_EQ(deleteTree(v, "KEEP"), 0);
  }
}

// A folder that holds itself, and one that holds the root: a copy stops at
// the first loop instead of going round until the disk is full.
TEST_F(PfsAliases, ACopyOfAFolderHoldingItselfStopsAtTheFirstLoop) {
  for (const char* target : {"F", ""}) {
    SCOPED_TRACE(target);
    Disk d(disk);
    {
      PfsVolume v;
      ASSERT_EQ(d.mount(v), 0);
      ASSERT_EQ(makeFolder(v, "F/LOOP"), 0);
    }
    pointRecord(d, "F", "LOOP", refOf(d, target));
    PfsVolume v;
    ASSERT_EQ(d.mount(v), 0);
    uint64_t freeBefore = 0, freeAfter = 0;
    ASSERT_EQ(pfsCountFree(v, freeBefore), 0);
    PfsLookup at;
    EXPECT_EQ(lookup(v, "F/LOOP", at), kFioErrIo);
    EXPECT_LT(copyTree(v, "F", "COPY"), 0);
    ASSERT_EQ(pfsCountFree(v, freeAfter), 0);
    // The copy's folder and F's own file at most.
    EXPECT_LE(freeBefore - freeAfter, 4u);
  }
}

// Sizes reached only by runs that go over the same zones again (a folder and
// a file claiming many times the partition): that inode reads as an I/O
// error, and the rest of the partition is read and changed as usual.
TEST_F(PfsAliases, ASizeBeyondWhatTheRunsHoldIsRefused) {
  for (const char* victim : {"VICTIM", "IMPORTANT.TXT"}) {
    SCOPED_TRACE(victim);
    Disk d(disk);
    PfsVolume v;
    ASSERT_EQ(d.mount(v), 0);
    const PfsRef ref = refOf(d, victim);
    if (std::string(victim) == "VICTIM") {
      // Its one zone made 16 000 long: 113 times over, about 14.8 GB.
      const uint64_t lba = kStart + (uint64_t)ref.zone * v.zoneSectors;
      uint8_t in[1024];
      ASSERT_EQ(sectorRead(d.img, lba, 2, in), 0);
      PfsRun first = pfs::getRun(in + pfs::kData + 8);
      first.count = 16000;
      first.zone = 64;
      pfs::putRun(in + pfs::kData + 8, first);
      storeLe32(in, apaChecksum(in));
      ASSERT_EQ(sectorWrite(d.img, lba, 2, in), 0);
    }
    repeatFirstRun(d, ref, 113, v.zoneSize);
    const auto before = treeOutside(d, victim);
    PfsVolume w;
    ASSERT_EQ(d.mount(w), 0);
    PfsInode n;
    EXPECT_EQ(pfsReadInode(w, ref, n), kFioErrIo);
    ASSERT_EQ(put(w, "KEEP/new.txt", "pasted"), 0);
    PfsLookup at;
    ASSERT_EQ(lookup(w, "KEEP/new.txt", at), 0);
    ASSERT_EQ(pfsRemove(w, at.parent, at.name, false, kNow), 0);
    EXPECT_EQ(treeOutside(d, victim), before);
  }
}

// A folder of 32 MB whose blocks hold empty records (as many deletions
// leave one) is listed and searched one sector at a time: memory does not
// follow its size.
TEST_F(PfsAliases, ALargeFolderIsListedWithBoundedMemory) {
  constexpr uint32_t kFolderBytes = 32u << 20;
  PfsRef big;
  {
    PfsVolume v;
    ASSERT_EQ(disk.mount(v), 0);
    // A file of 32 MB whose inode becomes a folder's: its blocks are empty
    // records of one sector each, the first holding "." and "..".
    // Written a megabyte at a time: the measure below is not to find a
    // freed buffer of the folder's size already counted.
    std::string chunk(1u << 20, '\0');
    for (uint32_t at = 0; at < chunk.size(); at += 512) chunk[at + 7] = 0x02;  // length 512, empty
    PfsRef root = v.root;
    ASSERT_EQ(pfsCreate(v, root, "BIG", false, kNow, big), 0);
    for (uint32_t at = 0; at < kFolderBytes; at += (uint32_t)chunk.size())
      ASSERT_EQ(pfsWriteFile(v, big, at, chunk.data(), (uint32_t)chunk.size()), (int)chunk.size());
    PfsVolume w;
    ASSERT_EQ(disk.mount(w), 0);
    PfsInode n;
    ASSERT_EQ(pfsReadInode(w, big, n), 0);
    const uint64_t first = kStart + (uint64_t)n.runs[0].zone * w.zoneSectors;
    uint8_t b[512] = {};
    storeLe32(b, big.zone);
    b[5] = 1;
    b[8] = '.';
    storeLe16(b + 6, 0x1000 | 12);
    storeLe32(b + 12, root.zone);
    b[17] = 2;
    b[20] = b[21] = '.';
    storeLe16(b + 18, 0x1000 | 500);
    ASSERT_EQ(sectorWrite(disk.img, first, 1, b), 0);
    const uint64_t lba = kStart + (uint64_t)big.zone * w.zoneSectors;
    uint8_t in[1024];
    ASSERT_EQ(sectorRead(disk.img, lba, 2, in), 0);
    storeLe16(in + pfs::kMode, kPfsModeFolder | 0x1FF);
    storeLe32(in, apaChecksum(in));
    ASSERT_EQ(sectorWrite(disk.img, lba, 2, in), 0);
  }
  const long rssBefore = maxRssKb();
  const auto t0 = std::chrono::steady_clock::now();
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  PfsInode n;
  ASSERT_EQ(pfsReadInode(v, big, n), 0);
  ASSERT_TRUE(n.folder());
  std::vector<PfsDirEntry> list;
  ASSERT_EQ(pfsReadDir(v, n, list), 0);
  EXPECT_EQ(list.size(), 2u);
  PfsDirEntry e;
  EXPECT_EQ(pfsFindEntry(v, n, "nothing", e), kFioErrNotFound);
  ASSERT_EQ(put(v, "KEEP/after.txt", "after"), 0);  // the walk of the tree goes through it too
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long grewKb = maxRssKb() - rssBefore;
  std::printf("32 MB folder: %.2f s, peak memory +%ld KB\n", seconds, grewKb);
  if (kPeakMemoryIsMeasurable) {
    EXPECT_LT(grewKb, 8 * 1024) << "memory followed the folder's size";
  }
  EXPECT_LT(seconds, 20.0);

  // The same folder claiming 512 MB by naming its 32 MB sixteen times over:
  // refused at once, and the rest of the partition goes on.
  {
    const uint64_t lba = kStart + (uint64_t)big.zone * v.zoneSectors;
    uint8_t in[1024];
    ASSERT_EQ(sectorRead(disk.img, lba, 2, in), 0);
    pfs::putRun(in + pfs::kData + 8, PfsRun{n.runs[0].zone, 0, (uint16_t)(kFolderBytes / v.zoneSize)});
    storeLe32(in, apaChecksum(in));
    ASSERT_EQ(sectorWrite(disk.img, lba, 2, in), 0);
  }
  repeatFirstRun(disk, big, 16, v.zoneSize);
  const long rssClaimed = maxRssKb();
  const auto t1 = std::chrono::steady_clock::now();
  PfsVolume w;
  ASSERT_EQ(disk.mount(w), 0);
  EXPECT_EQ(pfsReadInode(w, big, n), kFioErrIo);
  ASSERT_EQ(put(w, "KEEP/claimed.txt", "after"), 0);
  const double claimedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  std::printf("512 MB claimed: %.3f s, peak memory +%ld KB\n", claimedSeconds, maxRssKb() - rssClaimed);
  if (kPeakMemoryIsMeasurable) {
    EXPECT_LT(maxRssKb() - rssClaimed, 8 * 1024);
  }
}

// A record naming a zone that holds no inode (free in the bitmap): the new
// files and folders made after never go there, so that record never becomes
// a second name of one of them.
TEST_F(PfsAliases, ARecordNamingAFreeZoneNeverBecomesANewFilesSecondName) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  ASSERT_EQ(makeFolder(v, "F/DANGLING"), 0);
  // The next free zone after everything made so far.
  PfsRef next;
  ASSERT_EQ(pfsCreate(v, v.root, "PROBE", false, kNow, next), 0);
  ASSERT_EQ(pfsRemove(v, v.root, "PROBE", false, kNow), 0);
  {
    // Its old inode wiped: the zone holds nothing.
    uint8_t zero[1024] = {};
    ASSERT_EQ(sectorWrite(disk.img, disk.spans[next.sub].start + (uint64_t)next.zone * v.zoneSectors, 2, zero), 0);
  }
  pointRecord(disk, "F", "DANGLING", next);
  PfsVolume w;
  ASSERT_EQ(disk.mount(w), 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(makeFolder(w, "KEEP/N" + std::to_string(i)), 0);
    ASSERT_EQ(put(w, "KEEP/f" + std::to_string(i), "new"), 0);
  }
  PfsLookup at;
  ASSERT_EQ(lookup(w, "F/DANGLING", at), kFioErrIo) << "it names nothing readable still";
}
