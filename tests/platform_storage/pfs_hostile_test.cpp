// The PFS library on images in memory: hostile structures give an error for
// that file or folder and never a write outside the partition, and a writer
// stopped at any write leaves a file system whose earlier files are whole and
// whose every inode points only at zones the bitmaps mark used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/pfs_blocks.h"
#include "platform/host/disks/pfs_image.h"

using namespace storage;

namespace {

constexpr uint32_t kStart = 0x40000;   // the partition, 128 MB in
constexpr uint32_t kLength = 0x40000;  // 128 MB
constexpr uint32_t kSubStart = 0x80000;
constexpr uint32_t kSubLength = 0x40000;
constexpr int64_t kNow = 1765000000;

std::string pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 7;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = (char)(x >> 16);
  }
  return s;
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

struct MemDisk {
  MemorySectors sectors;
  HddImage img;
  std::vector<PfsSpan> spans{{kStart, kLength}, {kSubStart, kSubLength}};
  MemDisk() {
    img.memory = &sectors;
    img.sectors = 0x100000;
    img.writable = true;
  }
  MemDisk(const MemDisk& o) : MemDisk() {
    sectors = o.sectors;
    spans = o.spans;
  }
  int mount(PfsVolume& v) { return pfsMount(img, spans, v); }
};

// A numbered name (GCC 12 warns wrongly on "literal" + std::string).
std::string numbered(const char* prefix, int i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

int resolve(PfsVolume& v, const std::string& path, PfsLookup& at) {
  std::vector<std::string> names;
  for (size_t p = 0, e; p < path.size(); p = e + 1) {
    e = path.find('/', p);
    if (e == std::string::npos) e = path.size();
    if (e > p) names.push_back(path.substr(p, e - p));
  }
  return pfsResolve(v, names, at);
}

int writeFile(PfsVolume& v, const std::string& path, const std::string& data, size_t chunk) {
  PfsLookup at;
  int r = resolve(v, path, at);
  if (r < 0) return r;
  PfsRef ref = at.ref;
  if (!at.exists && (r = pfsCreate(v, at.parent, at.name, false, kNow, ref)) < 0) return r;
  for (size_t off = 0; off < data.size(); off += chunk) {
    uint32_t n = (uint32_t)std::min(chunk, data.size() - off);
    if ((r = pfsWriteFile(v, ref, off, data.data() + off, n)) != (int)n) return r < 0 ? r : kFioErrIo;
  }
  return 0;
}

int readFile(PfsVolume& v, const std::string& path, std::string& out) {
  PfsLookup at;
  int r = resolve(v, path, at);
  if (r < 0) return r;
  if (!at.exists) return kFioErrNotFound;
  PfsInode n;
  if ((r = pfsReadInode(v, at.ref, n)) < 0) return r;
  out.assign(n.size, '\0');
  r = pfsReadFile(v, n, 0, out.data(), (uint32_t)out.size());
  return r < 0 ? r : 0;
}

// A file's bytes, or a line saying why it cannot be read (so that a check
// of its content also fails when it is unreadable).
std::string contentOf(PfsVolume& v, const std::string& path) {
  std::string got;
  const int r = readFile(v, path, got);
  return r < 0 ? "<unreadable: " + std::to_string(r) + ">" : got;
}

// Every zone every reachable inode holds is marked used; answers the number
// of inodes checked, or a negative value.
int checkConsistent(PfsVolume& v, PfsRef dir, int depth = 0) {
  if (depth > 64) return -1;
  PfsInode d;
  if (pfsReadInode(v, dir, d) < 0) return -2;
  std::vector<PfsDirEntry> list;
  if (pfsReadDir(v, d, list) < 0) return -3;
  int count = 0;
  for (const PfsDirEntry& e : list) {
    if (e.name == "." || e.name == "..") continue;
    PfsInode n;
    if (pfsReadInode(v, e.ref, n) < 0) return -4;
    std::vector<PfsRun> all = n.runs;
    all.push_back(PfsRun{n.self.zone, n.self.sub, 1});
    for (const PfsRef& s : n.segis) all.push_back(PfsRun{s.zone, s.sub, 1});
    for (const PfsRun& r : all)
      for (uint32_t z = r.zone; z < r.zone + r.count; ++z) {
        uint8_t sector[512];
        uint32_t bitmapStart = r.sub == 0 ? 0x2000 + 16 : 16;
        const PfsSpan& s = v.spans[r.sub];
        if (sectorRead(*v.img, s.start + bitmapStart + z / 4096, 1, sector) < 0) return -5;
        if (!(sector[(z % 4096) / 8] >> (z % 8) & 1)) return -6;
      }
    ++count;
    if (n.folder()) {
      int c = checkConsistent(v, e.ref, depth + 1);
      if (c < 0) return c;
      count += c;
    }
  }
  return count;
}

struct PfsInMemory : ::testing::Test {
  MemDisk disk;
  void SetUp() override { ASSERT_EQ(pfsFormat(disk.img, disk.spans, kNow), 0); }
};

}  // namespace

TEST_F(PfsInMemory, FilesAndFoldersRoundTripInMemory) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  PfsRef made;
  ASSERT_EQ(pfsCreate(v, v.root, "DIR", true, kNow, made), 0);
  ASSERT_EQ(pfsCreate(v, v.root, "DIR", true, kNow, made), kFioErrExists);
  ASSERT_EQ(writeFile(v, "DIR/a.bin", pattern(100000, 1), 777), 0);
  ASSERT_EQ(writeFile(v, "b.txt", "hello", 2), 0);
  std::string got;
  ASSERT_EQ(readFile(v, "DIR/a.bin", got), 0);
  EXPECT_TRUE(got == pattern(100000, 1));
  // Writing past the end leaves zeros in between.
  PfsLookup at;
  ASSERT_EQ(resolve(v, "b.txt", at), 0);
  ASSERT_EQ(pfsWriteFile(v, at.ref, 20000, "x", 1), 1);
  ASSERT_EQ(readFile(v, "b.txt", got), 0);
  std::string want(20001, '\0');
  memcpy(want.data(), "hello", 5);
  want[20000] = 'x';
  EXPECT_EQ(got, want);
  ASSERT_EQ(pfsTruncate(v, at.ref), 0);
  ASSERT_EQ(readFile(v, "b.txt", got), 0);
  EXPECT_EQ(got, "");
  uint64_t before = 0, after = 0;
  ASSERT_EQ(pfsCountFree(v, before), 0);
  ASSERT_EQ(pfsRemove(v, made, "a.bin", false, kNow), 0);
  ASSERT_EQ(pfsCountFree(v, after), 0);
  EXPECT_EQ(after - before, 1u + (100000 + 8191) / 8192);
  EXPECT_EQ(checkConsistent(v, v.root), 2);
}

TEST_F(PfsInMemory, ALongRunListGoesOnInExtraDescriptors) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  // Holes of two zones each, then a file that has to take them one by one.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(writeFile(v, numbered("h", i), std::string(100, 'h'), 100), 0);
  for (int i = 1; i < 600; i += 2) ASSERT_EQ(pfsRemove(v, v.root, numbered("h", i), false, kNow), 0);
  std::string data = pattern(290 * 2 * 8192, 3);
  ASSERT_EQ(writeFile(v, "scattered", data, 5000), 0);
  PfsLookup at;
  ASSERT_EQ(resolve(v, "scattered", at), 0);
  PfsInode n;
  ASSERT_EQ(pfsReadInode(v, at.ref, n), 0);
  EXPECT_GE(n.runs.size(), 250u);
  EXPECT_EQ(n.segis.size(), 2u);
  EXPECT_TRUE(contentOf(v, "scattered") == data);
  EXPECT_GT(checkConsistent(v, v.root), 0);
  // Truncated, it gives its descriptor blocks back.
  uint64_t before = 0, after = 0;
  ASSERT_EQ(pfsCountFree(v, before), 0);
  ASSERT_EQ(pfsTruncate(v, at.ref), 0);
  ASSERT_EQ(pfsCountFree(v, after), 0);
  EXPECT_EQ(after - before, 290u * 2 + 2);
}

TEST(PfsInMemorySmall, AFullFileSystemRefusesAndStaysWhole) {
  // The main partition alone (128 MB): filling it is the slow part.
  MemDisk disk;
  disk.spans.resize(1);
  ASSERT_EQ(pfsFormat(disk.img, disk.spans, kNow), 0);
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  std::string mb = pattern(1 << 20, 5);
  int r = 0, files = 0;
  for (; files < 400 && r == 0; ++files) r = writeFile(v, numbered("f", files), mb, 1 << 20);
  EXPECT_EQ(r, kFioErrNoSpace);
  EXPECT_GT(files, 100);
  EXPECT_TRUE(contentOf(v, "f0") == mb);
  EXPECT_GT(checkConsistent(v, v.root), 0);
}

// Each case damages one structure (resealing what carries a checksum) and the
// library must answer with an error, never crash, hang or write outside.
TEST_F(PfsInMemory, HostileStructuresGiveErrorsForThatEntryOnly) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  ASSERT_EQ(writeFile(v, "victim", pattern(50000, 2), 50000), 0);
  ASSERT_EQ(writeFile(v, "other", "still here", 10), 0);
  PfsRef dir;
  ASSERT_EQ(pfsCreate(v, v.root, "DIR", true, kNow, dir), 0);
  ASSERT_EQ(writeFile(v, "DIR/inner", "inner", 5), 0);
  PfsLookup victim, folder;
  ASSERT_EQ(resolve(v, "victim", victim), 0);
  ASSERT_EQ(resolve(v, "DIR", folder), 0);
  auto inodeSector = [&](PfsRef r) { return (uint64_t)disk.spans[r.sub].start + r.zone * 16; };
  auto patchInode = [](MemDisk& d, uint64_t lba, const std::function<void(uint8_t*)>& f) {
    uint8_t b[1024];
    ASSERT_EQ(sectorRead(d.img, lba, 2, b), 0);
    f(b);
    put32(b, apaChecksum(b));
    ASSERT_EQ(sectorWrite(d.img, lba, 2, b), 0);
  };
  PfsInode dirInode;
  ASSERT_EQ(pfsReadInode(v, folder.ref, dirInode), 0);
  uint64_t dirBlock = disk.spans[dirInode.runs[0].sub].start + (uint64_t)dirInode.runs[0].zone * 16;
  struct Case {
    const char* what;
    std::function<void(MemDisk&)> damage;
  };
  std::vector<Case> cases = {
      {"run past the partition",
       [&](MemDisk& d) { patchInode(d, inodeSector(victim.ref), [](uint8_t* b) { put32(b + 0x30, 0xFFFFFF00); }); }},
      {"run in a sub it does not have",
       [&](MemDisk& d) { patchInode(d, inodeSector(victim.ref), [](uint8_t* b) { b[0x34] = 9; }); }},
      {"descriptor chain looping to itself",
       [&](MemDisk& d) {
         patchInode(d, inodeSector(victim.ref), [&](uint8_t* b) {
           put32(b + 0x3E4, 400);
           put32(b + 0x3E8, 5);
           memcpy(b + 0x10, b + 0x08, 8);
         });
       }},
      {"size larger than its zones",
       [&](MemDisk& d) { patchInode(d, inodeSector(victim.ref), [](uint8_t* b) { put32(b + 0x3DC, 7); }); }},
      {"bad checksum", [&](MemDisk& d) {
         uint8_t b[1024];
         sectorRead(d.img, inodeSector(victim.ref), 2, b);
         b[0x3D8] ^= 1;
         sectorWrite(d.img, inodeSector(victim.ref), 2, b);
       }},
      {"folder record of length zero",
       [&](MemDisk& d) {
         uint8_t b[512];
         sectorRead(d.img, dirBlock, 1, b);
         b[6] = 0;
         b[7] = 0x10;
         sectorWrite(d.img, dirBlock, 1, b);
       }},
      {"folder record crossing its block",
       [&](MemDisk& d) {
         uint8_t b[512];
         sectorRead(d.img, dirBlock, 1, b);
         b[12 + 6] = 0xFC;
         b[12 + 7] = 0x13;
         sectorWrite(d.img, dirBlock, 1, b);
       }},
      {"folder entry naming an inode past the end",
       [&](MemDisk& d) {
         // "inner" follows "." (12 bytes) and ".." (shortened to 12).
         uint8_t b[512];
         sectorRead(d.img, dirBlock, 1, b);
         ASSERT_EQ(b[24 + 5], 5);
         put32(b + 24, 0x7FFFFFF0);
         sectorWrite(d.img, dirBlock, 1, b);
       }},
      {"folder size not in whole blocks",
       [&](MemDisk& d) { patchInode(d, inodeSector(folder.ref), [](uint8_t* b) { put32(b + 0x3D8, 700); }); }},
      {"a bitmap that says everything is free",
       [&](MemDisk& d) {
         uint8_t zero[512] = {};
         for (int s = 0; s < 32; ++s) sectorWrite(d.img, kStart + 0x2000 + 16 + s, 1, zero);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemDisk d(disk);
    c.damage(d);
    MemorySectors before = d.sectors;
    PfsVolume w;
    if (d.mount(w) < 0) continue;
    std::string got;
    readFile(w, "victim", got);
    PfsLookup at;
    resolve(w, "DIR/inner", at);
    PfsInode root;
    std::vector<PfsDirEntry> list;
    if (pfsReadInode(w, w.root, root) == 0) pfsReadDir(w, root, list);
    // Changes on the damaged file system stay inside the partition.
    writeFile(w, "new.bin", pattern(300000, 4), 65536);
    writeFile(w, "DIR/more", "more", 4);
    writeFile(w, "victim", "x", 1);
    pfsRemove(w, w.root, "victim", false, kNow);
    pfsRemove(w, folder.ref, "inner", false, kNow);
    PfsRef made;
    pfsCreate(w, w.root, "NEWDIR", true, kNow, made);
    for (const auto& [lba, data] : d.sectors) {
      bool inside = (lba >= kStart + 0x2000 && lba < kStart + kLength) || (lba >= kSubStart + 2 && lba < kSubStart + kSubLength);
      if (inside) continue;
      auto it = before.find(lba);
      EXPECT_TRUE(it != before.end() && it->second == data) << "sector " << lba << " written";
    }
    // The file system's own blocks and the other inodes are never handed
    // out, nor zones the tree holds when a bitmap lies.
    PfsVolume again;
    ASSERT_EQ(d.mount(again), 0);
    ASSERT_EQ(readFile(again, "other", got), 0);
    EXPECT_EQ(got, "still here");
  }
}

// A writer stopped after each of its writes in turn (as a kill would stop
// it): the next mount finishes or drops the step in progress, every file
// written before is whole, and no inode points at a free zone.
TEST_F(PfsInMemory, AWriterStoppedAtAnyWriteLeavesAWholeFileSystem) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  ASSERT_EQ(writeFile(v, "keep.bin", pattern(40000, 8), 40000), 0);
  PfsRef dir;
  ASSERT_EQ(pfsCreate(v, v.root, "D", true, kNow, dir), 0);
  auto work = [](PfsVolume& w) {
    PfsRef made;
    int r = pfsCreate(w, w.root, "E", true, kNow, made);
    if (r >= 0) r = writeFile(w, "E/new.bin", pattern(70000, 9), 30000);
    if (r >= 0) r = writeFile(w, "D/x.~KXN", pattern(5000, 10), 5000);
    if (r >= 0) r = pfsRename(w, made, "new.bin", w.root, "moved.bin", kNow);
    if (r >= 0) r = pfsRename(w, PfsRef{}, "", PfsRef{}, "", kNow) == kFioErrInvalid ? 0 : -1;
    if (r >= 0) r = pfsRemove(w, w.root, "keep.bin", false, kNow);
    return r;
  };
  int total = 0;
  {
    MemDisk d(disk);
    PfsVolume w;
    ASSERT_EQ(d.mount(w), 0);
    d.img.writesLeft = 1 << 30;
    ASSERT_EQ(work(w), 0);
    total = (int)((1 << 30) - d.img.writesLeft);
  }
  ASSERT_GT(total, 10);
  for (int n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    MemDisk d(disk);
    PfsVolume w;
    ASSERT_EQ(d.mount(w), 0);
    d.img.writesLeft = n;
    EXPECT_LT(work(w), 0);
    d.img.writesLeft = -1;
    PfsVolume again;
    ASSERT_EQ(d.mount(again), 0);
    EXPECT_GE(checkConsistent(again, again.root), 1);
    std::string got;
    PfsLookup at;
    ASSERT_EQ(resolve(again, "keep.bin", at), 0);
    if (at.exists) {
      ASSERT_EQ(readFile(again, "keep.bin", got), 0);
      EXPECT_TRUE(got == pattern(40000, 8));
    }
    ASSERT_EQ(resolve(again, "moved.bin", at), 0);
    if (at.exists) {
      ASSERT_EQ(readFile(again, "moved.bin", got), 0);
      EXPECT_TRUE(got == pattern(70000, 9));
    }
  }
}

// The sub a new folder goes to: the next after the parent's cursor, unless
// its free share is 11 points or more below the whole file system's.
TEST(PfsFolderPlacement, TheNextSubUnlessItIsFarFullerThanTheWhole) {
  struct Case {
    const char* what;
    uint32_t cursor;
    std::vector<uint64_t> freeZones, zones;
    uint16_t want;
  };
  const std::vector<Case> cases = {
      {"one sub only", 0, {10}, {100}, 0},
      {"in turn from sub 0", 0, {50, 50}, {100, 100}, 1},
      {"in turn wraps to sub 0", 1, {50, 50}, {100, 100}, 0},
      {"a cursor past the subs wraps", 7, {50, 50, 50}, {100, 100, 100}, 2},
      // Whole: 60 of 200 = 30 %; sub 0 at 20 % is 10 points below: kept.
      {"10 points below stays", 1, {20, 40}, {100, 100}, 0},
      // Whole: 62 of 200 = 31 %; sub 0 at 20 % is 11 points below: the
      // freest sub instead.
      {"11 points below moves", 1, {20, 42}, {100, 100}, 1},
      {"the freest of three", 2, {1, 30, 90}, {100, 100, 100}, 2},
      {"the first of equals", 0, {90, 5, 90}, {100, 100, 100}, 0},
      {"shares, not counts", 0, {900, 10, 200}, {1000, 1000, 200}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pfs::pickFolderSub(c.cursor, c.freeZones, c.zones), c.want);
  }
}

// Folders made on a file system whose main partition is nearly full go to
// the sub with room; the parent's cursor moves on one at a time all the same.
TEST_F(PfsInMemory, NewFoldersGoWhereTheRoomIs) {
  // The main's bitmap says zones 600 to 14 999 are taken (of 16 384): its
  // free share is about 8 %, the whole file system's about 54 %.
  for (uint32_t s = 0; s < 4; ++s) {
    uint8_t bits[512];
    const uint64_t lba = kStart + 0x2000 + 16 + s;
    ASSERT_EQ(sectorRead(disk.img, lba, 1, bits), 0);
    for (uint32_t z = std::max(600u, s * 4096); z < std::min(15000u, (s + 1) * 4096); ++z)
      bits[(z % 4096) / 8] |= (uint8_t)(1u << (z % 8));
    ASSERT_EQ(sectorWrite(disk.img, lba, 1, bits), 0);
  }
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  std::vector<uint16_t> subs;
  for (int i = 0; i < 4; ++i) {
    PfsRef made;
    ASSERT_EQ(pfsCreate(v, v.root, numbered("F", i), true, kNow, made), 0);
    subs.push_back(made.sub);
    ASSERT_EQ(writeFile(v, numbered("F", i) + "/in.txt", "inside", 6), 0);
  }
  EXPECT_EQ(subs, (std::vector<uint16_t>{1, 1, 1, 1}));
  PfsInode root;
  ASSERT_EQ(pfsReadInode(v, v.root, root), 0);
  EXPECT_EQ(root.raw[0x3EC], 0) << "the cursor went 0, 1, 0, 1, 0";
  PfsVolume again;
  ASSERT_EQ(disk.mount(again), 0);
  EXPECT_EQ(contentOf(again, "F3/in.txt"), "inside");
}

// A bitmap that calls a second file's zones free: new data never goes there,
// the second file stays whole, and the bitmap says they are taken again.
TEST_F(PfsInMemory, ABitmapThatCallsAFilesZonesFreeNeverGetsThemOverwritten) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  ASSERT_EQ(writeFile(v, "first.bin", pattern(30000, 1), 30000), 0);
  ASSERT_EQ(writeFile(v, "second.bin", pattern(90000, 2), 90000), 0);
  PfsLookup at;
  ASSERT_EQ(resolve(v, "second.bin", at), 0);
  PfsInode second;
  ASSERT_EQ(pfsReadInode(v, at.ref, second), 0);
  std::vector<PfsRun> cleared = second.runs;
  cleared.push_back(PfsRun{second.self.zone, second.self.sub, 1});
  uint32_t zones = 0;
  for (const PfsRun& r : cleared)
    for (uint32_t z = r.zone; z < r.zone + r.count; ++z, ++zones) {
      uint8_t sector[512];
      uint64_t lba = kStart + 0x2000 + 16 + z / 4096;
      ASSERT_EQ(sectorRead(disk.img, lba, 1, sector), 0);
      sector[(z % 4096) / 8] &= (uint8_t)~(1u << (z % 8));
      ASSERT_EQ(sectorWrite(disk.img, lba, 1, sector), 0);
    }
  PfsVolume w;
  ASSERT_EQ(disk.mount(w), 0);
  ASSERT_EQ(writeFile(w, "new.bin", pattern(400000, 3), 65536), 0);
  EXPECT_EQ(w.heldButFree, zones);
  PfsRef made;
  ASSERT_EQ(pfsCreate(w, w.root, "DIR", true, kNow, made), 0);
  ASSERT_EQ(writeFile(w, "DIR/more.bin", pattern(20000, 4), 20000), 0);
  PfsVolume again;
  ASSERT_EQ(disk.mount(again), 0);
  EXPECT_TRUE(contentOf(again, "second.bin") == pattern(90000, 2));
  EXPECT_TRUE(contentOf(again, "new.bin") == pattern(400000, 3));
  // Every zone held is marked taken again.
  EXPECT_EQ(checkConsistent(again, again.root), 5);
}

// A journal header left with a count is replayed only when its checksum
// holds; with a wrong one its copies are not trusted and it is emptied
// without a write in place.
TEST_F(PfsInMemory, AJournalIsReplayedOnlyWhenItsChecksumHolds) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  const std::string data = pattern(8192, 11);
  ASSERT_EQ(writeFile(v, "f.bin", data, 8192), 0);
  PfsLookup at;
  ASSERT_EQ(resolve(v, "f.bin", at), 0);
  PfsInode f;
  ASSERT_EQ(pfsReadInode(v, at.ref, f), 0);
  ASSERT_FALSE(f.runs.empty());
  const PfsRun target = f.runs[0];
  const uint64_t logLba = disk.spans[0].start + (uint64_t)v.log.zone * v.zoneSectors;
  struct Case {
    const char* what;
    uint16_t checksumOff;
    bool replayed;
  } cases[] = {{"checksum right", 0, true}, {"checksum one off", 1, false}, {"checksum left zero", 0xFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemDisk d(disk);
    // The copy: the file's first 1 KiB as the journal would put it back.
    std::string copy(1024, 'J');
    ASSERT_EQ(sectorWrite(d.img, logLba + 2, 2, copy.data()), 0);
    uint8_t h[1024] = {};
    put32(h, pfs::kLogMagic);
    h[4] = 1;  // one entry
    put32(h + 8, target.zone * v.zoneSectors);
    h[12] = (uint8_t)target.sub;
    h[14] = 2;  // the copy's sector in the journal
    uint32_t sum = 0;
    for (size_t off = 8; off < sizeof h; off += 4) sum += loadLe32(h + off);
    const uint16_t check = c.checksumOff == 0xFFFF ? 0 : (uint16_t)(sum + c.checksumOff);
    h[6] = (uint8_t)check;
    h[7] = (uint8_t)(check >> 8);
    ASSERT_EQ(sectorWrite(d.img, logLba, 2, h), 0);
    PfsVolume w;
    ASSERT_EQ(d.mount(w), 0);
    std::string got;
    ASSERT_EQ(readFile(w, "f.bin", got), 0);
    EXPECT_EQ(got.substr(0, 1024) == copy, c.replayed);
    EXPECT_TRUE(got.substr(1024) == data.substr(1024));
    if (!c.replayed) {
      EXPECT_TRUE(got == data);
    }
    uint8_t after[1024];
    ASSERT_EQ(sectorRead(d.img, logLba, 2, after), 0);
    EXPECT_EQ(loadLe16(after + 4), 0) << "the journal is emptied either way";
  }
}

// The superblock is kept twice (its sector and the next): either one alone
// mounts the file system with its files; neither, no file system.
TEST_F(PfsInMemory, TheSuperblocksCopyStandsInForADamagedOne) {
  {
    PfsVolume v;
    ASSERT_EQ(disk.mount(v), 0);
    ASSERT_EQ(writeFile(v, "f.txt", "kept", 4), 0);
  }
  struct Case {
    const char* what;
    std::vector<uint32_t> damaged;  // sectors from the partition's start
    bool mounts;
  } cases[] = {{"the first damaged", {0x2000}, true},
               {"the copy damaged", {0x2001}, true},
               {"both damaged", {0x2000, 0x2001}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemDisk d(disk);
    for (uint32_t s : c.damaged) {
      uint8_t b[512];
      ASSERT_EQ(sectorRead(d.img, kStart + s, 1, b), 0);
      b[0] ^= 0xFF;  // the magic
      ASSERT_EQ(sectorWrite(d.img, kStart + s, 1, b), 0);
    }
    PfsVolume w;
    if (!c.mounts) {
      EXPECT_EQ(d.mount(w), kFioErrIo);
      continue;
    }
    ASSERT_EQ(d.mount(w), 0);
    EXPECT_EQ(contentOf(w, "f.txt"), "kept");
  }
}

// A folder moved into a folder on another sub-partition: its ".." names the
// new parent with that parent's sub, so walking up from inside it finds the
// new parent (a move into itself is then refused, not an error).
TEST_F(PfsInMemory, AFolderMovedToAnotherSubNamesItsNewParent) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  PfsRef p, x;
  ASSERT_EQ(pfsCreate(v, v.root, "P", true, kNow, p), 0);
  ASSERT_EQ(pfsCreate(v, v.root, "X", true, kNow, x), 0);
  ASSERT_EQ(p.sub, 1);
  ASSERT_EQ(v.root.sub, 0);
  ASSERT_EQ(writeFile(v, "X/in.txt", "inside", 6), 0);
  ASSERT_EQ(pfsRename(v, v.root, "X", p, "X", kNow), 0);

  PfsVolume w;
  ASSERT_EQ(disk.mount(w), 0);
  PfsInode moved;
  ASSERT_EQ(pfsReadInode(w, x, moved), 0);
  std::vector<PfsDirEntry> list;
  ASSERT_EQ(pfsReadDir(w, moved, list), 0);
  auto up = std::find_if(list.begin(), list.end(), [](const PfsDirEntry& e) { return e.name == ".."; });
  ASSERT_NE(up, list.end());
  EXPECT_EQ(up->ref.zone, p.zone);
  EXPECT_EQ(up->ref.sub, p.sub);
  EXPECT_EQ(pfsRename(w, w.root, "P", x, "P", kNow), kFioErrInvalid);
  EXPECT_EQ(contentOf(w, "P/X/in.txt"), "inside");
  EXPECT_EQ(checkConsistent(w, w.root), 3);
}

// With room everywhere new folders take the sub-partitions in turn: the next
// one after their parent's cursor, which moves on by one with each folder
// and is kept on the disk; a new folder's own cursor starts at its own sub.
TEST_F(PfsInMemory, NewFoldersTakeTheSubsInTurn) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  struct Step {
    const char* parent;
    const char* name;
    uint16_t sub;
  } steps[] = {{"", "F0", 1}, {"", "F1", 0}, {"", "F2", 1}, {"F0", "G0", 0}, {"F0", "G1", 1}, {"F1", "H0", 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    PfsLookup parent;
    ASSERT_EQ(resolve(v, s.parent, parent), 0);
    const PfsRef in = parent.isRoot ? v.root : parent.ref;
    PfsRef made;
    ASSERT_EQ(pfsCreate(v, in, s.name, true, kNow, made), 0);
    EXPECT_EQ(made.sub, s.sub);
  }
  // The root's cursor, read again from the disk, goes on from where it was.
  PfsVolume w;
  ASSERT_EQ(disk.mount(w), 0);
  PfsRef made;
  ASSERT_EQ(pfsCreate(w, w.root, "F3", true, kNow, made), 0);
  EXPECT_EQ(made.sub, 0);
  EXPECT_GE(checkConsistent(w, w.root), 7);
}

// A rename goes through the journal (the entry added, the old one taken out
// and both folders' inodes in one step). Stopped after each of its writes,
// the next mount leaves the file under exactly one of its names, whole.
TEST_F(PfsInMemory, ARenameStoppedAtAnyWriteLeavesExactlyOneName) {
  {
    PfsVolume v;
    ASSERT_EQ(disk.mount(v), 0);
    PfsRef made;
    ASSERT_EQ(pfsCreate(v, v.root, "D", true, kNow, made), 0);
    ASSERT_EQ(pfsCreate(v, v.root, "P", true, kNow, made), 0);
    ASSERT_EQ(pfsCreate(v, v.root, "X", true, kNow, made), 0);
    ASSERT_EQ(writeFile(v, "X/in.txt", "inside", 6), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(writeFile(v, numbered("D/other", i), "o", 1), 0);
    ASSERT_EQ(writeFile(v, "a.bin", pattern(30000, 12), 30000), 0);
  }
  struct Case {
    const char* what;
    std::string from, to, probe;  // probe: a file inside what is moved
  } cases[] = {{"in its folder", "a.bin", "b.bin", ""},
               {"into another folder", "a.bin", "D/b.bin", ""},
               {"a folder into a folder on the other sub", "X", "P/X", "/in.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rename = [&](PfsVolume& w) {
      PfsLookup from, to;
      int r = resolve(w, c.from, from);
      if (r >= 0) r = resolve(w, c.to, to);
      // Later than the folders were made: their inodes change too.
      if (r >= 0) r = pfsRename(w, from.parent, from.name, to.parent, to.name, kNow + 60);
      return r;
    };
    int total = 0;
    {
      MemDisk d(disk);
      PfsVolume w;
      ASSERT_EQ(d.mount(w), 0);
      d.img.writesLeft = 1 << 30;
      ASSERT_EQ(rename(w), 0);
      total = (int)((1 << 30) - d.img.writesLeft);
    }
    ASSERT_GE(total, 4) << "the rename goes through the journal";
    for (int n = 0; n <= total; ++n) {
      SCOPED_TRACE("stopped after write " + std::to_string(n));
      MemDisk d(disk);
      PfsVolume w;
      ASSERT_EQ(d.mount(w), 0);
      d.img.writesLeft = n;
      const int r = rename(w);
      EXPECT_EQ(r >= 0, n == total);
      d.img.writesLeft = -1;
      PfsVolume again;
      ASSERT_EQ(d.mount(again), 0);
      PfsLookup old, now;
      ASSERT_EQ(resolve(again, c.from, old), 0);
      ASSERT_EQ(resolve(again, c.to, now), 0);
      EXPECT_NE(old.exists, now.exists) << "exactly one name";
      if (n == total) {
        EXPECT_TRUE(now.exists);
      }
      const std::string at = (now.exists ? c.to : c.from) + c.probe;
      EXPECT_TRUE(contentOf(again, at) == (c.probe.empty() ? pattern(30000, 12) : "inside")) << at;
      EXPECT_GE(checkConsistent(again, again.root), 24);
    }
  }
}

// A second file whose run list names the first one's zones (a cross-linked
// file system): removing it frees its own inode but never the zones the
// first file still holds, so a new file does not go over them.
TEST_F(PfsInMemory, RemovingACrossLinkedFileNeverFreesZonesAnotherFileHolds) {
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  const std::string first = pattern(40000, 21);
  ASSERT_EQ(writeFile(v, "first.bin", first, 40000), 0);
  ASSERT_EQ(writeFile(v, "second.bin", pattern(8000, 22), 8000), 0);
  PfsLookup a, b;
  ASSERT_EQ(resolve(v, "first.bin", a), 0);
  ASSERT_EQ(resolve(v, "second.bin", b), 0);
  PfsInode fa;
  ASSERT_EQ(pfsReadInode(v, a.ref, fa), 0);
  ASSERT_EQ(fa.runs.size(), 1u);
  {
    // The second file's one run becomes the first file's run.
    const uint64_t lba = kStart + (uint64_t)b.ref.zone * 16;
    uint8_t in[1024];
    ASSERT_EQ(sectorRead(disk.img, lba, 2, in), 0);
    pfs::putRun(in + pfs::kData + 8, fa.runs[0]);
    storeLe64(in + pfs::kSize, first.size());
    put32(in, apaChecksum(in));
    ASSERT_EQ(sectorWrite(disk.img, lba, 2, in), 0);
  }
  PfsVolume w;
  ASSERT_EQ(disk.mount(w), 0);
  std::string got;
  ASSERT_EQ(readFile(w, "second.bin", got), 0);
  ASSERT_TRUE(got == first) << "the two files share their zones";
  ASSERT_EQ(pfsRemove(w, w.root, "second.bin", false, kNow), 0);
  ASSERT_EQ(writeFile(w, "new.bin", pattern(400000, 23), 65536), 0);
  PfsVolume again;
  ASSERT_EQ(disk.mount(again), 0);
  ASSERT_EQ(readFile(again, "first.bin", got), 0);
  EXPECT_TRUE(got == first) << "the first file was written over";
  ASSERT_EQ(readFile(again, "new.bin", got), 0);
  EXPECT_TRUE(got == pattern(400000, 23));
  EXPECT_EQ(checkConsistent(again, again.root), 2);
}

// A file that grows on a partition whose zones after its last one are all
// taken: the space freed below it is used (the search goes round to the
// partition's first data zone), not a "no room" answer.
TEST(PfsInMemorySmall, AGrowingFileUsesSpaceFreedBelowItsLastZone) {
  MemDisk disk;
  disk.spans.resize(1);
  ASSERT_EQ(pfsFormat(disk.img, disk.spans, kNow), 0);
  const std::string start = pattern(8192, 31), more = pattern(10 * 8192, 32);
  uint32_t top = 0;
  {
    PfsVolume v;
    ASSERT_EQ(disk.mount(v), 0);
    ASSERT_EQ(writeFile(v, "low.bin", pattern(12 * 8192, 30), 65536), 0);
    ASSERT_EQ(writeFile(v, "grow.bin", start, 8192), 0);
    PfsLookup at;
    ASSERT_EQ(resolve(v, "grow.bin", at), 0);
    PfsInode n;
    ASSERT_EQ(pfsReadInode(v, at.ref, n), 0);
    ASSERT_EQ(n.runs.size(), 1u);
    top = n.runs[0].zone + n.runs[0].count;
  }
  // Every zone from there to the end is marked taken.
  const uint32_t zones = kLength / 16;
  for (uint32_t s = top / 4096; s < zones / 4096; ++s) {
    uint8_t bits[512];
    const uint64_t lba = kStart + 0x2000 + 16 + s;
    ASSERT_EQ(sectorRead(disk.img, lba, 1, bits), 0);
    for (uint32_t z = std::max(top, s * 4096); z < (s + 1) * 4096; ++z) bits[(z % 4096) / 8] |= (uint8_t)(1u << (z % 8));
    ASSERT_EQ(sectorWrite(disk.img, lba, 1, bits), 0);
  }
  PfsVolume v;
  ASSERT_EQ(disk.mount(v), 0);
  ASSERT_EQ(pfsRemove(v, v.root, "low.bin", false, kNow), 0);
  PfsLookup at;
  ASSERT_EQ(resolve(v, "grow.bin", at), 0);
  ASSERT_EQ(pfsWriteFile(v, at.ref, start.size(), more.data(), (uint32_t)more.size()), (int)more.size());
  PfsVolume again;
  ASSERT_EQ(disk.mount(again), 0);
  EXPECT_TRUE(contentOf(again, "grow.bin") == start + more);
  PfsInode n;
  ASSERT_EQ(pfsReadInode(again, at.ref, n), 0);
  for (const PfsRun& r : n.runs) EXPECT_LT(r.zone + r.count, top + 1u) << "zone " << r.zone;
  EXPECT_EQ(checkConsistent(again, again.root), 1);
}
