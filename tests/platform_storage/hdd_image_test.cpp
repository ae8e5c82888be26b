// The hard disk as a raw image file: the library's calls and the extended
// file service on an APA table, damaged tables, a killed writer, and the
// folder disk's damaged lines.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/files/storage_nodes.h"

using namespace storage;

namespace {

constexpr uint64_t kGiB = 1ull << 30;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

struct Record {
  std::string name;
  uint32_t type;
  bool sub;
  uint64_t mb;
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Record& r) {
  return o << "{" << r.name << " " << std::hex << r.type << std::dec << (r.sub ? " sub " : " ") << r.mb << "}";
}

struct ImageDisk : ConsoleFolder {
  void SetUp() override {
    ConsoleFolder::SetUp();
    image(8 * kGiB);
    boot("hdd0 = disk.raw\n");
  }
  // A fresh sparse image of that size.
  void image(uint64_t bytes) {
    std::filesystem::remove(path("disk.raw"));
    int fd = ::open(path("disk.raw").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)bytes), 0);
    ::close(fd);
  }
  std::vector<Record> records() {
    std::vector<Record> out;
    int fd = xioDopen("hdd0:");
    if (fd < 0) return out;
    XioDirent d;
    while (xioDread(fd, &d) > 0)
      out.push_back({d.name, d.stat.mode, d.stat.attr == 1, ((uint64_t)d.stat.sizeHigh << 32 | d.stat.size) >> 20});
    xioDclose(fd);
    return out;
  }
  std::vector<uint8_t> sectors(uint64_t lba, uint32_t n) {
    std::vector<uint8_t> b((size_t)n * 512);
    int fd = ::open(path("disk.raw").c_str(), O_RDONLY);
    EXPECT_EQ(pread(fd, b.data(), b.size(), (off_t)(lba * 512)), (ssize_t)b.size());
    ::close(fd);
    return b;
  }
  void poke(uint64_t offset, const void* data, size_t n) {
    int fd = ::open(path("disk.raw").c_str(), O_RDWR);
    ASSERT_EQ(pwrite(fd, data, n, (off_t)offset), (ssize_t)n);
    ::close(fd);
  }
  void poke32(uint64_t offset, uint32_t v) { poke(offset, &v, 4); }
  // The start sector of a main partition, from the table.
  uint32_t startOf(const std::string& name) {
    HddImage img;
    img.fd = ::open(path("disk.raw").c_str(), O_RDONLY);
    img.sectors = std::filesystem::file_size(path("disk.raw")) / 512;
    ApaTable t;
    apaScan(img, t);
    ::close(img.fd);
    int i = t.find(name);
    return i < 0 ? 0 : t.entries[(size_t)i].start;
  }
  int freeZones(const char* partition) {
    if (xioMount("pfs0:", partition, kXioMountReadOnly) < 0) return -1;
    int zones = xioDevctl("pfs0:", kXioDevctlFreeZones);
    EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlZoneSize), 8192);
    xioUmount("pfs0:");
    return zones;
  }
};

const std::vector<Record> kFormatted = {{"__mbr", 1, false, 128},       {"__net", 0x100, false, 128},
                                        {"__system", 0x100, false, 256}, {"__sysconf", 0x100, false, 512},
                                        {"__common", 0x100, false, 1024}, {"__boot", 0x100, false, 512}};

}  // namespace

TEST_F(ImageDisk, AnAllZeroImageIsAConnectedUnformattedDisk) {
  EXPECT_EQ(hddCheckPresent(), 0);
  EXPECT_EQ(hddCheckFormatted(), -1);
  EXPECT_LT(xioDopen("hdd0:"), 0);
  EXPECT_EQ(xioHddTotalSectors("hdd0:"), (int64_t)(8 * kGiB / 512));
  // A missing image is no disk at all.
  boot("hdd0 = nothing.raw\n");
  EXPECT_EQ(hddCheckPresent(), -1);
}

TEST_F(ImageDisk, FormatWritesTheSystemPartitionsWithTheDiskRecord) {
  ASSERT_EQ(hddFormat(), 0);
  EXPECT_EQ(hddCheckFormatted(), 0);
  EXPECT_EQ(records(), kFormatted);
  std::vector<uint8_t> mbr = sectors(0, 2);
  EXPECT_EQ(le32(mbr.data()), apaChecksum(mbr.data()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mbr.data() + 0x100), 32), "Sony Computer Entertainment Inc.");
  const uint8_t sceMbr[8] = {0x8b, 0xbd, 0x61, 0x61, 0x7b, 0x39, 0xff, 0xa5};
  EXPECT_EQ(memcmp(mbr.data() + 0x30, sceMbr, 8), 0);
  EXPECT_EQ(memcmp(mbr.data() + 0x38, sceMbr, 8), 0);
  // The journal is left empty: its magic and a zero count.
  std::vector<uint8_t> journal = sectors(8, 1);
  EXPECT_EQ(le32(journal.data()), 0x4150414Cu);
  EXPECT_EQ(le32(journal.data() + 4), 0u);
  // Every system partition holds an empty file system: 532 zones in use
  // (attribute area, superblock, bitmap, journal, root folder).
  EXPECT_EQ(freeZones("hdd0:__net"), 16384 - 532);
  EXPECT_EQ(freeZones("hdd0:__common"), 131072 - 533);
  // The empty root folder lists "." and ".." only.
  ASSERT_EQ(xioMount("pfs0:", "hdd0:__common", kXioMountReadWrite), 0);
  int fd = xioDopen("pfs0:/");
  ASSERT_GE(fd, 0);
  XioDirent d;
  std::vector<std::string> names;
  while (xioDread(fd, &d) > 0) names.push_back(d.name);
  EXPECT_EQ(xioDclose(fd), 0);
  EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(xioUmount("pfs0:"), 0);
}

TEST(ApaPassword, MatchesTheConsolesEncryption) {
  uint8_t out[8];
  apaPassword("__mbr", "sce_mbr", out);
  const uint8_t want[8] = {0x8b, 0xbd, 0x61, 0x61, 0x7b, 0x39, 0xff, 0xa5};
  EXPECT_EQ(memcmp(out, want, 8), 0);
}

TEST_F(ImageDisk, CreateExpandRenameRemoveAndReuseTheSpace) {
  ASSERT_EQ(hddFormat(), 0);
  // Larger than the largest partition of an 8 GB disk (1 GB): a sub follows.
  EXPECT_EQ(hddMakeFilesystem(2048, "BIG", kHddGroupCommon), 2048);
  EXPECT_EQ(hddMakeFilesystem(128, "SMALL", kHddGroupCommon), 128);
  HddFsEntry list[kHddMaxFsEntries];
  int n = hddGetFilesystemList(list, kHddMaxFsEntries);
  ASSERT_EQ(n, 7);  // in disk order: +SMALL took the space before +BIG
  ASSERT_STREQ(list[5].filename, "hdd0:+SMALL");
  EXPECT_EQ(hddExpandFilesystem(&list[5], 384), 512);
  std::vector<Record> want = kFormatted;
  want.insert(want.end(), {{"+BIG", 0x100, false, 1024}, {"+BIG", 0x100, true, 1024},
                           {"+SMALL", 0x100, false, 128}, {"+SMALL", 0x100, true, 256},
                           {"+SMALL", 0x100, true, 128}});
  std::vector<Record> got = records();
  std::sort(got.begin() + 6, got.end(), [](const Record& a, const Record& b) {
    return a.name != b.name ? a.name < b.name : a.sub != b.sub ? !a.sub : a.mb > b.mb;
  });
  EXPECT_EQ(got, want);
  // The file system grew with its subs.
  EXPECT_EQ(freeZones("hdd0:+SMALL"), 16384 - 532 + 32768 - 2 + 16384 - 2);
  EXPECT_EQ(freeZones("hdd0:+BIG"), 131072 - 533 + 131072 - 3);
  EXPECT_EQ(xioRename("hdd0:+SMALL", "hdd0:+TINY"), 0);
  EXPECT_EQ(xioRename("hdd0:+TINY", "hdd0:+BIG"), kFioErrExists);
  EXPECT_EQ(xioRename("hdd0:+TINY", ("hdd0:+" + std::string(31, 'N')).c_str()), kFioErrNameTooLong);
  EXPECT_EQ(xioRemove("hdd0:__mbr"), kFioErrAccess);
  uint32_t bigStart = startOf("+BIG");
  EXPECT_EQ(xioRemove("hdd0:+BIG"), 0);
  EXPECT_EQ(startOf("+BIG"), 0u);
  // The space it left is found again.
  EXPECT_EQ(hddMakeFilesystem(1024, "AGAIN", kHddGroupCommon), 1024);
  EXPECT_EQ(startOf("+AGAIN"), bigStart);
  // More than the disk holds is refused without a change.
  std::vector<Record> before = records();
  EXPECT_EQ(hddMakeFilesystem(8192, "HUGE", kHddGroupCommon), kFioErrNoSpace);
  EXPECT_EQ(records(), before);
}

TEST_F(ImageDisk, ADamagedHeaderMakesOnlyItsPartitionInaccessible) {
  ASSERT_EQ(hddFormat(), 0);
  for (const char* n : {"A", "B", "C"}) ASSERT_GT(hddMakeFilesystem(128, n, kHddGroupCommon), 0);
  uint32_t b = startOf("+B");
  std::vector<uint8_t> header = sectors(b, 2);
  poke((uint64_t)b * 512 + 0x100, "\x01", 1);  // the checksum no longer matches
  std::vector<Record> r = records();
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[7].name, "+B");
  EXPECT_EQ(r[8].name, "+C");  // found from the end of the ring
  EXPECT_EQ(xioOpen("hdd0:+B", kFioRead), kFioErrIo);
  EXPECT_EQ(xioMount("pfs0:", "hdd0:+B", kXioMountReadOnly), kFioErrIo);
  EXPECT_EQ(xioRemove("hdd0:+B"), kFioErrIo);
  EXPECT_EQ(xioRename("hdd0:+B", "hdd0:+D"), kFioErrIo);
  int fd = xioOpen("hdd0:+C", kFioRead);
  EXPECT_GE(fd, 0);
  xioClose(fd);
  // The rest of the disk still changes, around the damaged header.
  EXPECT_EQ(xioRemove("hdd0:+C"), 0);
  EXPECT_EQ(hddMakeFilesystem(128, "E", kHddGroupCommon), 128);
  EXPECT_NE(startOf("+E"), 0u);
  std::vector<uint8_t> after = sectors(b, 2);
  EXPECT_EQ(after[0x100], 1);
  after[0x100] = header[0x100];
  EXPECT_EQ(after, header);
}

TEST_F(ImageDisk, LyingTablesAreDamagedDisksNeverHangsOrCrashes) {
  ASSERT_EQ(hddFormat(), 0);
  for (const char* n : {"A", "B"}) ASSERT_GT(hddMakeFilesystem(128, n, kHddGroupCommon), 0);
  ASSERT_GT(hddMakeFilesystem(256, "S", kHddGroupCommon), 0);
  HddFsEntry list[kHddMaxFsEntries];
  int n = hddGetFilesystemList(list, kHddMaxFsEntries);
  ASSERT_GT(hddExpandFilesystem(&list[n - 1], 128), 0);
  uint32_t a = startOf("+A"), bs = startOf("+B"), s = startOf("+S");
  auto reseal = [&](uint32_t lba) {
    std::vector<uint8_t> h = sectors(lba, 2);
    uint32_t sum = apaChecksum(h.data());
    poke((uint64_t)lba * 512, &sum, 4);
  };
  auto setField = [&](uint32_t lba, uint32_t off, uint32_t v) {
    poke32((uint64_t)lba * 512 + off, v);
    reseal(lba);
  };
  struct Case {
    const char* what;
    uint32_t lba, off, value;
    const char* inaccessible;
  } cases[] = {
      {"next points back at itself", a, 0x08, a, nullptr},
      {"next points at the disk record", bs, 0x08, 0, nullptr},
      {"prev ring loops", 0, 0x0C, 0, nullptr},
      {"partition past the end", bs, 0x44, 0x80000000u, "+B"},
      {"start field elsewhere", a, 0x40, a + 0x40000, "+A"},
      {"sub table names a main", s, 0x200, a, "+S"},
      {"more subs than the table holds", s, 0x4C, 65, "+S"},
      {"next past the disk", a, 0x08, 0xFFFFFF00u, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> keep = sectors(c.lba, 2);
    setField(c.lba, c.off, c.value);
    std::vector<Record> r = records();
    EXPECT_FALSE(r.empty()) << c.what;
    EXPECT_EQ(hddCheckFormatted(), 0) << c.what;
    if (c.inaccessible) {
      EXPECT_EQ(xioOpen((std::string("hdd0:") + c.inaccessible).c_str(), kFioRead), kFioErrIo) << c.what;
    }
    poke((uint64_t)c.lba * 512, keep.data(), keep.size());
  }
  EXPECT_EQ(records().size(), 10u);
}

// A disk in memory (8 GiB unless said), formatted.
void formatInMemory(HddImage& img, MemorySectors& mem, uint64_t sectors = 8 * kGiB / 512) {
  img.memory = &mem;
  img.sectors = sectors;
  img.writable = true;
  ASSERT_EQ(apaFormat(img, 0), 0);
}

// The system partitions end here; +A, +B and +C (128 MB each) follow.
constexpr uint32_t kAfterSystem = 0x500000;
constexpr uint32_t k128Mb = 0x40000;

// A partition whose header no longer reads right may hold anything: no new
// partition and no sub-partition of an expanded one goes over the space it
// stands for, and it is not grown itself. A header that fails its checksum keeps the length it claims; a
// garbled one stands up to the next header, or to the end of the disk when
// it is the last.
TEST(ApaSpace, ADamagedPartitionsSpaceIsNeverHandedOut) {
  struct Case {
    const char* what;
    const char* damaged;
    bool garbled;
    bool room;  // whether there is free space outside it
  } cases[] = {
      {"checksum, first after the system ones", "+A", false, true},
      {"garbled, first after the system ones", "+A", true, true},
      {"checksum, last in the ring", "+C", false, true},
      {"garbled, last in the ring: the rest of the disk", "+C", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySectors mem;
    HddImage img;
    formatInMemory(img, mem);
    for (const char* n : {"+A", "+B", "+C"}) ASSERT_EQ(apaCreate(img, n, 128, 0x100, 0), 128);
    ApaTable t;
    ASSERT_EQ(apaScan(img, t), 0);
    const uint32_t at = t.entries[(size_t)t.find(c.damaged)].start;
    ApaRaw header;
    ASSERT_EQ(sectorRead(img, at, 2, header.data()), 0);
    if (c.garbled)
      header.fill(0xEE);
    else
      header[0x100] ^= 1;
    ASSERT_EQ(sectorWrite(img, at, 2, header.data()), 0);
    ASSERT_EQ(apaScan(img, t), 0);
    uint64_t from = 0, to = 0;
    for (const ApaEntry& e : t.entries)
      if (e.damaged) {
        EXPECT_EQ(e.start, at);
        from = e.start;
        to = (uint64_t)e.start + e.length;
      }
    ASSERT_EQ(from, at);
    EXPECT_EQ(to, c.room ? at + k128Mb : img.sectors);

    // Nor is the damaged partition itself grown (a garbled one has no name left).
    EXPECT_EQ(apaExpand(img, c.damaged, 128), c.garbled ? kFioErrNotFound : kFioErrIo);
    EXPECT_EQ(apaCreate(img, "+NEW", 128, 0x100, 0), c.room ? 128 : kFioErrNoSpace);
    EXPECT_EQ(apaExpand(img, "+B", 128), c.room ? 256 : kFioErrNoSpace);
    ASSERT_EQ(apaScan(img, t), 0);
    for (const ApaEntry& e : t.entries)
      if (e.start != at) {
        EXPECT_TRUE(e.start + (uint64_t)e.length <= from || e.start >= to) << e.name << " at " << e.start;
      }
    ApaRaw after;
    ASSERT_EQ(sectorRead(img, at, 2, after.data()), 0);
    EXPECT_TRUE(after == header) << "the damaged header was written over";
  }
}

// The image's last sector stays unused (the console's PC tools see one sector
// less than the file holds and refuse a partition that ends at the very
// end), but every sector before it is used: a partition may end just before
// it, and a hole between two partitions is filled to its last sector.
TEST(ApaSpace, APartitionEndsAtTheLastUsableSectorNotPastIt) {
  struct Case {
    const char* what;
    uint64_t sectors;
    int result;
  } cases[] = {
      {"ends just before the last sector", kAfterSystem + k128Mb + 1, 128},
      {"would end at the very end", kAfterSystem + k128Mb, kFioErrNoSpace},
      {"would end past the end", kAfterSystem + k128Mb - 1, kFioErrNoSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySectors mem;
    HddImage img;
    formatInMemory(img, mem, c.sectors);
    EXPECT_EQ(apaCreate(img, "+LAST", 128, 0x100, 0), c.result);
    ApaTable t;
    ASSERT_EQ(apaScan(img, t), 0);
    if (c.result > 0) {
      ASSERT_GE(t.find("+LAST"), 0);
      EXPECT_EQ(t.entries[(size_t)t.find("+LAST")].start, kAfterSystem);
    } else {
      EXPECT_LT(t.find("+LAST"), 0);
    }
  }
  // A hole of exactly the size asked for, between two partitions.
  MemorySectors mem;
  HddImage img;
  formatInMemory(img, mem);
  for (const char* n : {"+A", "+B", "+C"}) ASSERT_EQ(apaCreate(img, n, 128, 0x100, 0), 128);
  ASSERT_EQ(apaRemove(img, "+B"), 0);
  ASSERT_EQ(apaCreate(img, "+HOLE", 128, 0x100, 0), 128);
  ApaTable t;
  ASSERT_EQ(apaScan(img, t), 0);
  ASSERT_GE(t.find("+HOLE"), 0);
  EXPECT_EQ(t.entries[(size_t)t.find("+HOLE")].start, kAfterSystem + k128Mb);
}

// A game's data starts 4 MB into its main partition, where the PC installer
// puts it and the console's loaders look for it.
TEST(HdlGame, DataStartsFourMegabytesIntoTheMainPartition) {
  MemorySectors mem;
  HddImage img;
  formatInMemory(img, mem);
  std::vector<uint8_t> disc(3 << 20);
  for (size_t i = 0; i < disc.size(); ++i) disc[i] = (uint8_t)(i * 131 + i / 2048);
  HdlGame g;
  g.title = "Placed Game";
  g.startup = "SLUS_000.01";
  g.discType = kHdlDvd;
  ASSERT_EQ(hdlInject(img, "PP.SLUS-00001..PLACED_GAME", g, disc, 0), 0);
  ApaTable t;
  ASSERT_EQ(apaScan(img, t), 0);
  ASSERT_GE(t.find("PP.SLUS-00001..PLACED_GAME"), 0);
  const uint32_t start = t.entries[(size_t)t.find("PP.SLUS-00001..PLACED_GAME")].start;
  std::vector<uint8_t> got(disc.size());
  ASSERT_EQ(sectorRead(img, start + 0x2000, (uint32_t)(disc.size() / 512), got.data()), 0);
  EXPECT_TRUE(got == disc);
  HdlGame back;
  ASSERT_EQ(hdlRead(img, start, back), 0);
  EXPECT_EQ(back.title, "Placed Game");
}

// The title holds 160 bytes with its terminating zero, the compatibility
// flags and DMA right after it: a title never runs into them, on the image
// and in the folder disk's record alike.
TEST(HdlGame, TheTitleEndsWhereTheFlagsBegin) {
  struct Case {
    size_t titleLength;
    bool fits;
  };
  for (const Case& c : {Case{1, true}, Case{159, true}, Case{160, false}, Case{0, false}}) {
    HdlGame g;
    g.title = std::string(c.titleLength, 'T');
    g.startup = "SLUS_000.01";
    g.compatFlags = 0xFF;
    g.dmaType = 0x20;
    g.dmaMode = 2;
    uint8_t h[kHdlHeaderSize];
    ASSERT_EQ(encodeHdlHeader(g, h), c.fits) << c.titleLength;
    if (!c.fits) continue;
    HdlGame back;
    ASSERT_TRUE(decodeHdlHeader(h, back));
    EXPECT_EQ(back.title, g.title);
    EXPECT_EQ(back.compatFlags, 0xFF);
    ASSERT_TRUE(retitleHdlHeader(h, std::string(159, 'R')));
    ASSERT_TRUE(decodeHdlHeader(h, back));
    EXPECT_EQ(back.title, std::string(159, 'R'));
    EXPECT_EQ(back.compatFlags, 0xFF);
    EXPECT_EQ(back.dmaType, 0x20);
    EXPECT_EQ(back.dmaMode, 2);
    EXPECT_EQ(back.startup, "SLUS_000.01");
  }
  // A header whose title fills its field to the last byte still reads no
  // further than the field.
  HdlGame g;
  g.title = "x";
  g.compatFlags = 0x41;
  uint8_t h[kHdlHeaderSize];
  ASSERT_TRUE(encodeHdlHeader(g, h));
  memset(h + 8, 'F', kHdlTitleBytes);
  HdlGame back;
  ASSERT_TRUE(decodeHdlHeader(h, back));
  EXPECT_EQ(back.title, std::string(kHdlTitleBytes, 'F'));
}

// The console's clock in the header's time fields: seconds, minutes, hours,
// day, month counted from 1, year; Japan time.
TEST(ApaTime, FieldsAreJapanTimeWithMonthsCountedFromOne) {
  struct Case {
    int64_t unix;
    uint8_t sec, min, hour, day, month;
    uint16_t year;
  } cases[] = {
      {1765000000, 40, 46, 14, 6, 12, 2025},
      {1767193199, 59, 59, 23, 31, 12, 2025},
      {1767193200, 0, 0, 0, 1, 1, 2026},  // 15:00 UTC is midnight in Japan
      {951750000, 0, 0, 0, 29, 2, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unix);
    uint8_t f[8];
    apaTime(c.unix, f);
    EXPECT_EQ(f[1], c.sec);
    EXPECT_EQ(f[2], c.min);
    EXPECT_EQ(f[3], c.hour);
    EXPECT_EQ(f[4], c.day);
    EXPECT_EQ(f[5], c.month);
    EXPECT_EQ(f[6] | f[7] << 8, c.year);
  }
}

// The changes the journal tests stop or fail part-way, on a disk holding
// +KEEP and +GONE, and whether a table shows each change made.
enum ApaOp { kOpCreate, kOpRemove, kOpExpand, kOpRename };
constexpr ApaOp kApaOps[] = {kOpCreate, kOpRemove, kOpExpand, kOpRename};

void diskWithTwoPartitions(HddImage& img, MemorySectors& mem) {
  formatInMemory(img, mem);
  ASSERT_GT(apaCreate(img, "+KEEP", 128, 0x100, 0), 0);
  ASSERT_GT(apaCreate(img, "+GONE", 128, 0x100, 0), 0);
}

int applyOp(HddImage& img, ApaOp op) {
  return op == kOpCreate   ? apaCreate(img, "+NEW", 256, 0x100, 0)
         : op == kOpRemove ? apaRemove(img, "+GONE")
         : op == kOpExpand ? apaExpand(img, "+KEEP", 128)
                           : apaRename(img, "+GONE", "+RENAMED", 0);
}

// 1 the change is made, 0 the table is as before, -1 neither.
int opState(const ApaTable& t, ApaOp op) {
  const int keep = t.find("+KEEP");
  if (keep < 0) return -1;
  const size_t subs = t.entries[(size_t)keep].subStarts.size();
  const bool isNew = op == kOpCreate   ? t.find("+NEW") >= 0
                     : op == kOpRemove ? t.find("+GONE") < 0
                     : op == kOpExpand ? subs == 1
                                       : t.find("+RENAMED") >= 0 && t.find("+GONE") < 0;
  const bool isOld = op == kOpCreate   ? t.find("+NEW") < 0
                     : op == kOpRemove ? t.find("+GONE") >= 0
                     : op == kOpExpand ? subs == 0
                                       : t.find("+GONE") >= 0 && t.find("+RENAMED") < 0;
  return isNew == isOld ? -1 : isNew ? 1 : 0;
}

TEST(ApaJournal, AKilledWriterLeavesTheOldTableOrTheNewOne) {
  MemorySectors base;
  HddImage setup;
  diskWithTwoPartitions(setup, base);
  for (ApaOp op : kApaOps) {
    bool sawOld = false, sawNew = false;
    for (int budget = 0; budget < 40; ++budget) {
      SCOPED_TRACE("op " + std::to_string(op) + " budget " + std::to_string(budget));
      MemorySectors mem = base;
      HddImage img = setup;
      img.memory = &mem;
      img.writesLeft = budget;
      const int r = applyOp(img, op);
      img.writesLeft = -1;
      ApaTable t;
      ASSERT_EQ(apaScan(img, t), 0);  // finishes what the journal holds
      ASSERT_TRUE(t.formatted);
      for (const ApaEntry& e : t.entries) EXPECT_FALSE(e.damaged);
      const int state = opState(t, op);
      EXPECT_GE(state, 0) << "the old table or the new one";
      if (r >= 0) {
        EXPECT_EQ(state, 1);
      }
      sawOld |= state == 0;
      sawNew |= state == 1;
      // Nothing is left for a driver to replay.
      uint8_t journal[512];
      ASSERT_EQ(sectorRead(img, 8, 1, journal), 0);
      EXPECT_EQ(le32(journal + 4), 0u);
    }
    EXPECT_TRUE(sawOld && sawNew) << "op " << op;
  }
}

// One write of a change fails while the program goes on. Once the journal
// names the copies the change is decided (the next scan would finish it), so
// it is finished at once: the change answers a failure exactly when the
// table stays the old one, and nothing is left for a driver to replay.
TEST(ApaJournal, AChangeWithOneFailedWriteFailsExactlyWhenTheTableStaysOld) {
  MemorySectors base;
  HddImage setup;
  diskWithTwoPartitions(setup, base);
  for (ApaOp op : kApaOps) {
    int failedChanges = 0, doneChanges = 0;
    for (int failing = 0;; ++failing) {
      SCOPED_TRACE("op " + std::to_string(op) + ", write " + std::to_string(failing) + " failing");
      MemorySectors mem = base;
      HddImage img = setup;
      img.memory = &mem;
      img.failWriteAt = img.writesDone + failing;
      const int r = applyOp(img, op);
      const bool faultCame = img.writesDone > img.failWriteAt;
      img.failWriteAt = -1;
      if (!faultCame) break;
      uint8_t journal[512];
      ASSERT_EQ(sectorRead(img, 8, 1, journal), 0);
      EXPECT_EQ(le32(journal + 4), 0u);
      ApaTable t;
      ASSERT_EQ(apaScan(img, t), 0);
      const int state = opState(t, op);
      EXPECT_GE(state, 0) << "the old table or the new one";
      EXPECT_EQ(r >= 0, state == 1);
      (r >= 0 ? doneChanges : failedChanges)++;
    }
    EXPECT_GT(failedChanges, 0) << "op " << op;
    EXPECT_GT(doneChanges, 0) << "op " << op;
  }
}

// A killed change left A->A2 and B->B2 in the journal; one write of its
// replay fails. The journal stays, the table is unfinished (every partition
// damaged, no change taken) and a later scan finishes the change.
TEST(ApaJournal, AReplayWithAFailedWriteKeepsTheJournalUntilOneSucceeds) {
  const char* const steps[] = {"A2 in place", "B2 in place", "the journal emptied"};
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(std::string("failing: ") + steps[failing]);
    MemorySectors mem;
    HddImage img;
    formatInMemory(img, mem);
    ASSERT_GT(apaCreate(img, "+A", 128, 0x100, 0), 0);
    ASSERT_GT(apaCreate(img, "+B", 128, 0x100, 0), 0);
    ApaTable t;
    ASSERT_EQ(apaScan(img, t), 0);
    uint8_t journal[512] = {'L', 'A', 'P', 'A', 2};
    int slot = 0;
    for (const char* name : {"+A", "+B"}) {
      ApaEntry e = t.entries[(size_t)t.find(name)];
      e.raw[0x10 + 2] = '2';
      const uint32_t sum = apaChecksum(e.raw.data());
      memcpy(e.raw.data(), &sum, 4);
      ASSERT_EQ(sectorWrite(img, 10 + 2 * slot, 2, e.raw.data()), 0);
      memcpy(journal + 8 + 4 * slot++, &e.start, 4);
    }
    ASSERT_EQ(sectorWrite(img, 8, 1, journal), 0);

    img.failWriteAt = img.writesDone + failing;
    ApaTable first;
    ASSERT_EQ(apaScan(img, first), 0);
    EXPECT_TRUE(first.unfinished);
    for (const ApaEntry& e : first.entries) EXPECT_TRUE(e.damaged) << e.name;
    uint8_t kept[512];
    ASSERT_EQ(sectorRead(img, 8, 1, kept), 0);
    EXPECT_EQ(le32(kept + 4), 2u) << "the journal that finishes the change is kept";

    // While the writes keep failing, no change is made over the half-way table.
    img.writesLeft = 0;
    EXPECT_LT(apaCreate(img, "+C", 128, 0x100, 0), 0);
    img.writesLeft = -1;

    ApaTable done;
    ASSERT_EQ(apaScan(img, done), 0);
    EXPECT_FALSE(done.unfinished);
    EXPECT_GE(done.find("+A2"), 0);
    EXPECT_GE(done.find("+B2"), 0);
    EXPECT_LT(done.find("+B"), 0);
    for (const ApaEntry& e : done.entries) EXPECT_FALSE(e.damaged) << e.name;
    ASSERT_EQ(sectorRead(img, 8, 1, kept), 0);
    EXPECT_EQ(le32(kept + 4), 0u);
  }
}

// A change stopped with its journal pending, after which another program
// (the PC tools do not read this journal) changed the same header: the next
// scan keeps that program's table and drops the stale update. Untouched, the
// same journal finishes the change.
TEST(ApaJournal, AStaleJournalIsNotReplayedOverAnotherProgramsChange) {
  enum Since { kUntouched, kChangedByAnother, kTorn };
  for (const Since since : {kUntouched, kChangedByAnother, kTorn}) {
    SCOPED_TRACE(since == kUntouched ? "untouched" : since == kTorn ? "torn" : "changed by another program");
    MemorySectors mem;
    HddImage img;
    formatInMemory(img, mem);
    ASSERT_GT(apaCreate(img, "+A", 128, 0x100, 0), 0);
    ApaTable t;
    ASSERT_EQ(apaScan(img, t), 0);
    ApaEntry e = t.entries[(size_t)t.find("+A")];
    // The rename's copies and its journal are written; the header in place is not.
    img.writesLeft = 3;
    EXPECT_LT(apaRename(img, "+A", "+OURS", 0), 0);
    img.writesLeft = -1;
    uint8_t journal[512];
    ASSERT_EQ(sectorRead(img, 8, 1, journal), 0);
    ASSERT_EQ(le32(journal + 4), 1u) << "the rename is pending (its writes in place all failed)";
    if (since == kChangedByAnother) {
      memcpy(e.raw.data() + 0x10, "+THEIRS", 8);
      const uint32_t sum = apaChecksum(e.raw.data());
      memcpy(e.raw.data(), &sum, 4);
    } else if (since == kTorn) {
      memset(e.raw.data() + 512, 0x5A, 512);  // the second sector of a half-written header
    }
    if (since != kUntouched) {
      ASSERT_EQ(sectorWrite(img, e.start, 2, e.raw.data()), 0);
    }
    ApaTable after;
    ASSERT_EQ(apaScan(img, after), 0);
    EXPECT_FALSE(after.unfinished);
    EXPECT_GE(after.find(since == kChangedByAnother ? "+THEIRS" : "+OURS"), 0);
    EXPECT_LT(after.find(since == kChangedByAnother ? "+OURS" : "+THEIRS"), 0);
    ASSERT_EQ(sectorRead(img, 8, 1, journal), 0);
    EXPECT_EQ(le32(journal + 4), 0u) << "the journal is emptied either way";
  }
}

TEST_F(ImageDisk, AnImageOfAnyLengthAndContentIsNeverReadPastItsEnd) {
  // Tiny, odd-sized and random images: each is a disk or none, never a crash.
  for (uint64_t bytes : {0ull, 511ull, 512ull * 3, 128ull << 20, (256ull << 20) + 7}) {
    image(bytes);
    boot("hdd0 = disk.raw\n");
    records();
    hddCheckFormatted();
    EXPECT_LT(hddFormat(), 0) << bytes;  // too small for the system partitions
  }
}

// ---- the folder disk ----

struct FolderDisk : ConsoleFolder {};

TEST_F(FolderDisk, ABadLineDamagesOnlyItsPartitionAndIsKept) {
  makeFolder("hdd0/+GOOD");
  put("hdd0/virtual-hard-disk-partition-table.txt",
      "disk 8192\n0x0001 128 - __mbr\n0x0100 128 - +GOOD\n0x0100 12x - +BAD\nnonsense\n0x0100 256 - +AFTER\n");
  boot("hdd_size_mb = 8192\n");
  EXPECT_EQ(hddCheckFormatted(), 0);
  std::vector<std::string> names;
  int fd = xioDopen("hdd0:");
  ASSERT_GE(fd, 0);
  XioDirent d;
  while (xioDread(fd, &d) > 0) names.push_back(d.name);
  xioDclose(fd);
  EXPECT_EQ(names, (std::vector<std::string>{"__mbr", "+GOOD", "+BAD", "+AFTER"}));
  EXPECT_EQ(xioOpen("hdd0:+BAD", kFioRead), kFioErrIo);
  EXPECT_EQ(xioMount("pfs0:", "hdd0:+BAD", kXioMountReadOnly), kFioErrIo);
  EXPECT_EQ(xioRemove("hdd0:+BAD"), kFioErrIo);
  int good = xioOpen("hdd0:+GOOD", kFioRead);
  EXPECT_GE(good, 0);
  xioClose(good);
  // A change elsewhere writes the damaged lines back as they were.
  EXPECT_EQ(hddMakeFilesystem(128, "NEW", kHddGroupCommon), 128);
  std::string table = get("hdd0/virtual-hard-disk-partition-table.txt");
  EXPECT_NE(table.find("0x0100 12x - +BAD\n"), std::string::npos);
  EXPECT_NE(table.find("nonsense\n"), std::string::npos);
  EXPECT_NE(table.find("+NEW\n"), std::string::npos);
}

// Names that a path would read as "here", "up" or a device ("." "..", "A:B"),
// found on a disk as made by hand: the partition is damaged, reached by no
// such name, and the same names are refused for a new or renamed partition.
TEST_F(ImageDisk, PartitionsNamedDotDotOrWithAColonAreDamaged) {
  for (const std::string& bad : {std::string("."), std::string(".."), std::string("+A:B")}) {
    SCOPED_TRACE(bad);
    ASSERT_EQ(hddFormat(), 0);
    for (const char* n : {"A", "B", "C"}) ASSERT_GT(hddMakeFilesystem(128, n, kHddGroupCommon), 0);
    const uint32_t b = startOf("+B");
    std::vector<uint8_t> h = sectors(b, 2);
    std::memset(h.data() + 0x10, 0, 32);
    std::memcpy(h.data() + 0x10, bad.data(), bad.size());
    uint32_t sum = 0;
    for (size_t off = 4; off < 1024; off += 4) sum += (uint32_t)(h[off] | h[off + 1] << 8 | h[off + 2] << 16 | (uint32_t)h[off + 3] << 24);
    std::memcpy(h.data(), &sum, 4);
    poke((uint64_t)b * 512, h.data(), h.size());
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[7].name, "__damaged." + std::to_string(b));
    const std::string path = "hdd0:" + bad;
    EXPECT_LT(xioMount("pfs0:", path.c_str(), kXioMountReadOnly), 0);
    EXPECT_LT(xioOpen(path.c_str(), kFioRead), 0);
    EXPECT_LT(xioRename("hdd0:+C", path.c_str()), 0);
    EXPECT_NE(startOf("+C"), 0u);
  }
  EXPECT_LT(hddMakeFilesystem(128, "A:B", kHddGroupCommon), 0);
}

TEST_F(FolderDisk, PartitionsNamedDotDotOrWithAColonAreDamaged) {
  put("hdd0/virtual-hard-disk-partition-table.txt",
      "disk 8192\n0x0001 128 - __mbr\n0x0100 128 - ..\n0x0100 128 - .\n0x0100 128 - +A:B\n");
  boot("hdd_size_mb = 8192\n");
  for (const char* p : {"hdd0:..", "hdd0:.", "hdd0:+A:B"}) {
    EXPECT_LT(xioMount("pfs0:", p, kXioMountReadOnly), 0) << p;
    EXPECT_LT(xioOpen(p, kFioRead), 0) << p;
  }
  EXPECT_LT(hddMakeFilesystem(128, "A:B", kHddGroupCommon), 0);
}
