// The browser's Delete and Paste on a disk image whose partition holds
// hostile folders (patched from a valid file system): a second name never
// turns a Delete against the files it names, and a folder that cannot be
// listed fails the paste instead of arriving empty.
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/memory_bound.h"
#include "browser/file_ops.h"
#include "common/image_partition.h"
#include "launcher/launch.h"
#include "launcher/state.h"
#include "paste_console.h"
#include "platform/host/disks/pfs_blocks.h"
#include "ui/messages.h"

using namespace storage;

namespace {

constexpr int64_t kNow = 1765000000;

int lookup(PfsVolume& v, const std::vector<std::string>& names, PfsLookup& at) { return pfsResolve(v, names, at); }

int putIn(PfsVolume& v, const std::vector<std::string>& names, const std::string& data) {
  PfsLookup at;
  int r = lookup(v, names, at);
  PfsRef ref;
  if (r >= 0) r = pfsCreate(v, at.parent, at.name, false, kNow, ref);
  if (r >= 0) r = pfsWriteFile(v, ref, 0, data.data(), (uint32_t)data.size());
  return r < 0 ? r : 0;
}

int folderIn(PfsVolume& v, const std::vector<std::string>& names) {
  PfsLookup at;
  PfsRef made;
  int r = lookup(v, names, at);
  return r < 0 ? r : pfsCreate(v, at.parent, at.name, true, kNow, made);
}

// The inode at `sector` made to claim its first data run `times` over, its
// size grown to match.
int claimRepeatedRuns(ImagePartition& p, uint64_t sector, uint32_t times) {
  uint8_t b[1024];
  if (sectorRead(p.img, sector, 2, b) != 0) return -1;
  const PfsRun run = pfs::getRun(b + pfs::kData + 8);
  for (uint32_t i = 1; i <= times; ++i) pfs::putRun(b + pfs::kData + 8 * i, run);
  storeLe32(b + pfs::kNumData, times + 1);
  storeLe64(b + pfs::kSize, (uint64_t)times * run.count * p.vol.zoneSize);
  storeLe32(b, apaChecksum(b));
  return sectorWrite(p.img, sector, 2, b);
}

class PfsHostilePaste : public PasteConsoleTest {
 protected:
  std::string image() { return dir_ + "/disk.raw"; }
  // +PFS with KEEP.TXT, VICTIM/in.txt, F/own.txt, F/V and F/Y: V's record
  // made to name VICTIM's inode, Y's KEEP.TXT's; BAD/ whose inode claims its one zone 100 times
  // over.
  void SetUp() override {
    PasteConsoleTest::SetUp();
    ImagePartition p;
    ASSERT_EQ(makeImageWithPartition(image(), 3, "+PFS", 128, kNow, p), 0);
    ASSERT_EQ(putIn(p.vol, {"KEEP.TXT"}, "kept"), 0);
    for (const char* f : {"VICTIM", "F", "BAD"}) ASSERT_EQ(folderIn(p.vol, {f}), 0);
    ASSERT_EQ(folderIn(p.vol, {"F", "V"}), 0);
    ASSERT_EQ(putIn(p.vol, {"F", "Y"}, "decoy"), 0);
    ASSERT_EQ(putIn(p.vol, {"VICTIM", "in.txt"}, std::string(9000, 'v')), 0);
    ASSERT_EQ(putIn(p.vol, {"F", "own.txt"}, "own"), 0);
    ASSERT_EQ(putIn(p.vol, {"BAD", "lost.txt"}, "lost"), 0);
    ASSERT_EQ(putIn(p.vol, {"BIG.ELF"}, std::string("\x7F" "ELF\1\1\1", 7) + std::string(200, '\0')), 0);
    PfsLookup victim, f, bad, keep, big;
    ASSERT_EQ(lookup(p.vol, {"VICTIM"}, victim), 0);
    ASSERT_EQ(lookup(p.vol, {"KEEP.TXT"}, keep), 0);
    ASSERT_EQ(lookup(p.vol, {"F"}, f), 0);
    ASSERT_EQ(lookup(p.vol, {"BAD"}, bad), 0);
    ASSERT_EQ(lookup(p.vol, {"BIG.ELF"}, big), 0);
    const uint64_t start = p.vol.spans[0].start, zs = p.vol.zoneSectors;
    // F's first folder sector: ".", "..", own.txt, V in some order.
    PfsInode fi;
    ASSERT_EQ(pfsReadInode(p.vol, f.ref, fi), 0);
    uint8_t b[1024];
    const uint64_t fl = p.vol.spans[fi.runs[0].sub].start + (uint64_t)fi.runs[0].zone * zs;
    ASSERT_EQ(sectorRead(p.img, fl, 1, b), 0);
    // V names VICTIM's inode, Y names KEEP.TXT's.
    int pointed = 0;
    for (uint32_t off = 0, len; off + 8 <= 512; off += len) {
      len = loadLe16(b + off + 6) & 0x0FFF;
      ASSERT_GE(len, 8u);
      const PfsRef* to = b[off + 5] != 1 ? nullptr : b[off + 8] == 'V' ? &victim.ref : b[off + 8] == 'Y' ? &keep.ref : nullptr;
      if (!to) continue;
      storeLe32(b + off, to->zone);
      b[off + 4] = (uint8_t)to->sub;
      ++pointed;
    }
    ASSERT_EQ(pointed, 2);
    ASSERT_EQ(sectorWrite(p.img, fl, 1, b), 0);
    // BAD's one run repeated: 100 times its zone.
    ASSERT_EQ(bad.ref.sub, 0);
    ASSERT_EQ(claimRepeatedRuns(p, start + (uint64_t)bad.ref.zone * zs, 100), 0);
    // BIG.ELF, a program's start, claims its one run 100 times over too.
    ASSERT_EQ(big.ref.sub, 0);
    ASSERT_EQ(claimRepeatedRuns(p, start + (uint64_t)big.ref.zone * zs, 100), 0);
    restart("hdd0 = disk.raw\n");
  }
};

}  // namespace

TEST_F(PfsHostilePaste, DeletingAFolderHoldingASecondNameOfAnotherIsRefused) {
  EXPECT_LT(deleteEntry("hdd0:/+PFS/", entryIn("hdd0:/+PFS/", "F")), 0);
  EXPECT_EQ(get("hdd0:/+PFS/VICTIM/in.txt"), std::string(9000, 'v'));
  EXPECT_EQ(get("hdd0:/+PFS/KEEP.TXT"), "kept");
  // The partition goes on taking changes elsewhere.
  clip("hdd0:/+PFS/", {"KEEP.TXT"});
  ASSERT_EQ(paste("mass:/", kPastePlain), 0) << message_;
  clip("mass:/", {"KEEP.TXT"});
  ASSERT_EQ(paste("hdd0:/+PFS/F/", kPastePlain), 0) << message_;
  EXPECT_EQ(get("hdd0:/+PFS/F/KEEP.TXT"), "kept");
}

TEST_F(PfsHostilePaste, APasteOverASecondNameIsRefusedAndKeepsBothNames) {
  EXPECT_EQ(get("hdd0:/+PFS/F/Y"), "kept") << "the second name reads";
  put("mass:/Y", "new contents");
  clip("mass:/", {"Y"});
  EXPECT_LT(paste("hdd0:/+PFS/F/", kPastePlain), 0);
  EXPECT_EQ(std::string(message_), std::string("Paste Failed: ") + messageText(kMsgDamagedDestination));
  EXPECT_EQ(get("hdd0:/+PFS/KEEP.TXT"), "kept");
  EXPECT_EQ(get("hdd0:/+PFS/F/Y"), "kept");
  // The new file written beside it, never swapped in, goes at the next
  // listing of the folder.
  std::vector<FileEntry> list(kFolderListMax);
  readDirectory("hdd0:/+PFS/F/", list.data(), kFolderListMax);
  EXPECT_EQ(get("hdd0:/+PFS/F/Y.~KXN"), "<none>");
  EXPECT_EQ(get("hdd0:/+PFS/F/Y"), "kept");
}

// A launch key naming a file whose inode lies: the file is there, so the
// launcher says it is damaged, not missing.
TEST_F(PfsHostilePaste, ALaunchOfAFileThatCannotBeReadSaysItIsDamaged) {
  EXPECT_EQ(isElfFile("hdd0:/+PFS/BIG.ELF"), kElfDamaged);
  EXPECT_EQ(isElfFile("hdd0:/+PFS/NONE.ELF"), -1);
  gLauncher.message[0] = 0;
  launchPath("hdd0:/+PFS/BIG.ELF");
  EXPECT_STREQ(gLauncher.message, "hdd0:/+PFS/BIG.ELF is Damaged.");
  launchPath("hdd0:/+PFS/NONE.ELF");
  EXPECT_STREQ(gLauncher.message, "hdd0:/+PFS/NONE.ELF is Not Found.");
}

TEST_F(PfsHostilePaste, AFolderThatCannotBeListedFailsThePaste) {
  clip("hdd0:/+PFS/", {"BAD"});
  EXPECT_LT(paste("mass:/", kPastePlain), 0);
  EXPECT_EQ(std::string(message_), std::string("Paste Failed: ") + messageText(kMsgDamagedSource));
  // Pasting into the partition still works.
  put("mass:/NEW.TXT", "new");
  clip("mass:/", {"NEW.TXT"});
  ASSERT_EQ(paste("hdd0:/+PFS/", kPastePlain), 0) << message_;
  EXPECT_EQ(get("hdd0:/+PFS/NEW.TXT"), "new");
}

// The partition's folders are read a batch at a time: one of many entries
// (a few sectors' worth past the first batch) comes whole, in its order.
TEST_F(PfsHostilePaste, AFolderOfManyEntriesIsListedWhole) {
  {
    ImagePartition p;
    ASSERT_EQ(p.open(image(), "+PFS", true), 0);
    ASSERT_EQ(folderIn(p.vol, {"MANY"}), 0);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(putIn(p.vol, {"MANY", "F" + std::to_string(i)}, "x"), 0) << i;
  }
  restart("hdd0 = disk.raw\n");
  std::vector<FileEntry> list(kFolderListMax);
  ASSERT_EQ(readDirectory("hdd0:/+PFS/MANY/", list.data(), kFolderListMax), 700);
  EXPECT_FALSE(lastListingCut());
  std::set<std::string> names;
  for (int i = 0; i < 700; ++i) names.insert(list[(size_t)i].name);
  EXPECT_EQ(names.size(), 700u);
  EXPECT_EQ(names.count("F0") + names.count("F699"), 2u);
}

// A 32 MB folder of 2.75 million records (all naming one file): the browser
// takes the first 2 046 entries and stops, so time and memory follow what it
// shows, not the folder's size.
TEST_F(PfsHostilePaste, AHugeFolderIsCutAtWhatTheBrowserShowsInBoundedTimeAndMemory) {
  constexpr uint32_t kBytes = 32u << 20;
  {
    ImagePartition p;
    ASSERT_EQ(p.open(image(), "+PFS", true), 0);
    PfsLookup keep;
    ASSERT_EQ(lookup(p.vol, {"KEEP.TXT"}, keep), 0);
    PfsRef huge;
    ASSERT_EQ(pfsCreate(p.vol, p.vol.root, "HUGE", false, kNow, huge), 0);
    std::string chunk(1u << 20, '\0');
    for (uint32_t sector = 0; sector < chunk.size() / 512; ++sector)
      for (uint32_t i = 0, off = 0; i < 42; ++i, off += 12) {
        uint8_t* rec = reinterpret_cast<uint8_t*>(chunk.data()) + sector * 512 + off;
        storeLe32(rec, keep.ref.zone);
        rec[4] = (uint8_t)keep.ref.sub;
        rec[5] = 4;
        storeLe16(rec + 6, (uint16_t)(kPfsModeFile | (i == 41 ? 20 : 12)));
        std::snprintf(reinterpret_cast<char*>(rec + 8), 5, "%04u", (sector * 42 + i) % 10000);
      }
    for (uint32_t at = 0; at < kBytes; at += (uint32_t)chunk.size())
      ASSERT_EQ(pfsWriteFile(p.vol, huge, at, chunk.data(), (uint32_t)chunk.size()), (int)chunk.size());
    // The first two records become "." and "..", the inode a folder's.
    PfsInode n;
    ASSERT_EQ(pfsReadInode(p.vol, huge, n), 0);
    const uint64_t first = p.vol.spans[n.runs[0].sub].start + (uint64_t)n.runs[0].zone * p.vol.zoneSectors;
    uint8_t b[512];
    ASSERT_EQ(sectorRead(p.img, first, 1, b), 0);
    std::memset(b, 0, 24);
    storeLe32(b, huge.zone);
    b[4] = (uint8_t)huge.sub;
    b[5] = 1;
    storeLe16(b + 6, kPfsModeFolder | 12);
    b[8] = '.';
    storeLe32(b + 12, p.vol.root.zone);
    b[17] = 2;
    storeLe16(b + 18, kPfsModeFolder | 12);
    b[20] = b[21] = '.';
    ASSERT_EQ(sectorWrite(p.img, first, 1, b), 0);
    const uint64_t lba = p.vol.spans[huge.sub].start + (uint64_t)huge.zone * p.vol.zoneSectors;
    uint8_t in[1024];
    ASSERT_EQ(sectorRead(p.img, lba, 2, in), 0);
    storeLe16(in + pfs::kMode, kPfsModeFolder | 0x1FF);
    storeLe32(in, apaChecksum(in));
    ASSERT_EQ(sectorWrite(p.img, lba, 2, in), 0);
  }
  restart("hdd0 = disk.raw\n");
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const long before = u.ru_maxrss;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<FileEntry> list(kFolderListMax);
  EXPECT_EQ(readDirectory("hdd0:/+PFS/HUGE/", list.data(), kFolderListMax), kFolderListMax);
  EXPECT_TRUE(lastListingCut());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  getrusage(RUSAGE_SELF, &u);
  std::printf("32 MB folder of 2.75 million records listed: %.3f s, peak memory +%ld KB\n", seconds, u.ru_maxrss - before);
  if (kPeakMemoryIsMeasurable) {
    EXPECT_LT(u.ru_maxrss - before, 16 * 1024);
  }
  EXPECT_LT(seconds, 5.0);
  // A paste into the partition walks the whole tree once, this folder's
  // 2.75 million records included.
  put("mass:/NEW.TXT", "new");
  clip("mass:/", {"NEW.TXT"});
  const auto t1 = std::chrono::steady_clock::now();
  ASSERT_EQ(paste("hdd0:/+PFS/", kPastePlain), 0) << message_;
  const double pasteSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  getrusage(RUSAGE_SELF, &u);
  std::printf("a paste beside it: %.3f s, peak memory +%ld KB\n", pasteSeconds, u.ru_maxrss - before);
  if (kPeakMemoryIsMeasurable) {
    EXPECT_LT(u.ru_maxrss - before, 16 * 1024);
  }
  EXPECT_LT(pasteSeconds, 20.0);
  EXPECT_EQ(get("hdd0:/+PFS/NEW.TXT"), "new");
}

// A folder holding a record that names itself: a copy of it stops at the
// first loop, with the reason, and takes away what it made.
TEST_F(PfsHostilePaste, ACopyOfAFolderHoldingItselfStopsAtTheFirstLoop) {
  {
    ImagePartition p;
    ASSERT_EQ(p.open(image(), "+PFS", true), 0);
    ASSERT_EQ(folderIn(p.vol, {"SELF"}), 0);
    ASSERT_EQ(putIn(p.vol, {"SELF", "a.txt"}, "a"), 0);
    ASSERT_EQ(folderIn(p.vol, {"SELF", "LOOP"}), 0);
    PfsLookup victim;
    ASSERT_EQ(lookup(p.vol, {"SELF"}, victim), 0);
    PfsInode vi;
    ASSERT_EQ(pfsReadInode(p.vol, victim.ref, vi), 0);
    const uint64_t lba = p.vol.spans[vi.runs[0].sub].start + (uint64_t)vi.runs[0].zone * p.vol.zoneSectors;
    uint8_t b[512];
    ASSERT_EQ(sectorRead(p.img, lba, 1, b), 0);
    bool pointed = false;
    for (uint32_t off = 0, len; off + 8 <= 512 && !pointed; off += len) {
      len = loadLe16(b + off + 6) & 0x0FFF;
      ASSERT_GE(len, 8u);
      if (b[off + 5] == 4 && std::memcmp(b + off + 8, "LOOP", 4) == 0) {
        storeLe32(b + off, victim.ref.zone);
        b[off + 4] = (uint8_t)victim.ref.sub;
        pointed = true;
      }
    }
    ASSERT_TRUE(pointed);
    ASSERT_EQ(sectorWrite(p.img, lba, 1, b), 0);
  }
  restart("hdd0 = disk.raw\n");
  clip("hdd0:/+PFS/", {"SELF"});
  EXPECT_LT(paste("mass:/", kPastePlain), 0);
  EXPECT_EQ(std::string(message_), std::string("Paste Failed: ") + messageText(kMsgDamagedSource));
  EXPECT_EQ(get("mass:/SELF/a.txt"), "<none>");
  EXPECT_EQ(get("hdd0:/+PFS/SELF/a.txt"), "a");
}
