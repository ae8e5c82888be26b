// Reading the disk: totals and rounding, kinds and groups, merged
// sub-partitions, file-system sizes, and damaged partition tables.
#include <filesystem>
#include <string>

#include "hdd_fixture.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "storage/storage.h"

// Checks the hard-disk scan against a text partition table that the fixture writes.
// scanHddInformation fills the shared gHdd record with the connected and formatted flags, totals
// in MB, and one HddPartition per kept line with its index, kind, group and sizes. The free total
// is rounded down to a multiple of 128 MB and turned into a percentage by roundedFreeMb and
// percentOf, and both are also checked on their own. Each scan starts from an emptied table and
// leaves no partition mounted. A damaged table either loses single lines or makes the disk count
// as unformatted, and the scan still finishes.
TEST(HddTotals, FreeIsRoundedDownAndNeverNegative) {
  struct Case {
    int64_t total, used, free;
    int percent;
  } cases[] = {
      {40960, 40960 - 1000, 896, 2},  // 1000 MB left shows as 896
      {40960, 2560, 38400, 93},
      {40960, 40960, 0, 0},
      {1000, 2000, 0, 0},  // used past the total: 0, not a negative or masked value
      {0, 0, 0, 0},        // a failed size query: no division by zero
      {127, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Free space is total minus used, cut down to a multiple of 128: the first case leaves 1000
    // MB, 1000 / 128 = 7, and 7 * 128 = 896.
    int64_t free = roundedFreeMb(c.total, c.used);
    EXPECT_EQ(free, c.free) << c.total << " " << c.used;
    // The percentage truncates: 896 * 100 / 40960 is 2.19 and shows as 2; 38400 * 100 / 40960 is
    // 93.75 and shows as 93.
    EXPECT_EQ(percentOf(free, c.total), c.percent) << c.total << " " << c.used;
  }
  // A zero total and a negative free value both give 0, with no division by zero and no value
  // below 0.
  EXPECT_EQ(percentOf(5, 0), 0);
  EXPECT_EQ(percentOf(-5, 100), 0);
}

TEST(HddTotals, GroupsFromTheNamePrefix) {
  // A name starting with two underscores is a system partition and a plus marks a common one. Any
  // other name, including one with a single underscore, is an application.
  EXPECT_EQ(hddGroupOf("__common"), kHddGroupSystem);
  EXPECT_EQ(hddGroupOf("+GAMES"), kHddGroupCommon);
  EXPECT_EQ(hddGroupOf("PP.HDL.SLUS_200.05"), kHddGroupApplication);
  EXPECT_EQ(hddGroupOf("_single"), kHddGroupApplication);
}

TEST_F(HddTest, ScanReadsTotalsKindsAndMergedSubPartitions) {
  // Each line after the disk size gives a type, a size in MB, optional sub-partition sizes, then
  // the name; +DATA lists 512 and 256 after its 1024.
  table("disk 41000\n"
        "0x0001 128 - __mbr\n"
        "0x0100 1024 - __common\n"
        "0x0100 1024 512,256 +DATA\n"
        "0x1337 2048 - PP.HDL.SLUS_200.05\n"
        "0x0100 256 - +BROKEN\n"
        "0x0100 128 - APP\n");
  // +DATA gets a real folder holding a 3 MB file. +BROKEN is a plain file in place of a folder, so
  // it cannot be opened as a file system.
  std::filesystem::create_directories(path("hdd0/+DATA"));
  put("hdd0/+DATA/BIG.BIN", std::string(3 << 20, 'x'));
  put("hdd0/+BROKEN", "not a file system");
  ASSERT_EQ(scanHddInformation(), 6);
  EXPECT_EQ(gHdd.connected, 1);
  EXPECT_EQ(gHdd.formatted, 1);
  EXPECT_EQ(gHdd.totalMb, 41000);
  // The sub-partitions merge into +DATA: 1024 + 512 + 256 = 1792, for a used total of 5376 MB.
  EXPECT_EQ(gHdd.usedMb, 128 + 1024 + 1792 + 2048 + 256 + 128);
  // 41000 - 5376 = 35624, rounded down to 278 * 128 = 35584, which is 86 percent of the disk.
  EXPECT_EQ(gHdd.freeMb, (41000 - gHdd.usedMb) / 128 * 128);
  EXPECT_EQ(gHdd.freePercent, gHdd.freeMb * 100 / 41000);

  struct Want {
    const char* name;
    int kind, group;
    // raw is the size from the table. total and fsUsed come from the file system, so the reserved,
    // game and inaccessible entries keep 0 there.
    int64_t raw, total, fsUsed;
  } want[] = {
      {"__mbr", kKindReserved, kHddGroupSystem, 128, 0, 0},
      {"__common", kKindFileSystem, kHddGroupSystem, 1024, 1024, 0},
      {"+DATA", kKindFileSystem, kHddGroupCommon, 1792, 1792, 3},
      {"PP.HDL.SLUS_200.05", kKindGame, kHddGroupApplication, 2048, 0, 0},
      {"+BROKEN", kKindInaccessible, kHddGroupCommon, 256, 0, 0},
      {"APP", kKindFileSystem, kHddGroupApplication, 128, 128, 0},
  };
  for (int i = 0; i < 6; ++i) {
    const HddPartition& e = gHdd.parts[i];
    EXPECT_STREQ(e.name, want[i].name);
    EXPECT_EQ(e.index, i);
    EXPECT_EQ(e.kind, want[i].kind) << e.name;
    EXPECT_EQ(e.group, want[i].group) << e.name;
    EXPECT_EQ(e.rawSize, want[i].raw) << e.name;
    EXPECT_EQ(e.totalSize, want[i].total) << e.name;
    // 3 << 20 bytes is 3 MB, so +DATA reports 3 used and 1789 free.
    EXPECT_EQ(e.fsUsed, want[i].fsUsed) << e.name;
    EXPECT_EQ(e.fsFree, e.totalSize - e.fsUsed) << e.name;
  }
  EXPECT_TRUE(traced("Reading HDD Information..."));
  EXPECT_TRUE(traced("Found \"+DATA\""));
  EXPECT_TRUE(traced("HDD Information Read"));
  // Every slot the scan mounted is free again.
  EXPECT_STREQ(mountSlotName(0), "");
  EXPECT_STREQ(mountSlotName(1), "");
  // Unmounting reports no device because the scan released both pfs mount points it used.
  EXPECT_EQ(xioUmount("pfs0:"), kFioErrNoDevice);
  EXPECT_EQ(xioUmount("pfs1:"), kFioErrNoDevice);
}

TEST_F(HddTest, RescanStartsFromAnEmptyTable) {
  table("disk 8192\n0x0100 128 - +A\n0x0100 128 - +B\n0x0100 128 - +C\n");
  ASSERT_EQ(scanHddInformation(), 3);
  // Stale data is planted in the third slot, so the rescan has to clear entries beyond the new
  // count and not only overwrite the first ones.
  gHdd.parts[2].kind = kKindGameLoaded;
  snprintf(gHdd.parts[2].game.game, sizeof gHdd.parts[2].game.game, "stale");
  table("disk 8192\n0x0100 128 - +A\n");
  ASSERT_EQ(scanHddInformation(), 1);
  EXPECT_EQ(gHdd.parts[2].name[0], 0);
  EXPECT_EQ(gHdd.parts[2].game.game[0], 0);
  EXPECT_EQ(gHdd.parts[2].kind, 0);
}

TEST_F(HddTest, AbsentAndUnformattedDisks) {
  boot("hdd = no\n");
  scanHddInformation();
  EXPECT_EQ(gHdd.connected, 0);
  EXPECT_EQ(gHdd.formatted, 0);
  EXPECT_EQ(gHdd.count, 0);
  // The same boot setting without a written table gives a connected disk that counts as
  // unformatted, with nothing listed and 0 percent free.
  boot("hdd = yes\n");  // a disk without a partition table is unformatted
  scanHddInformation();
  EXPECT_EQ(gHdd.connected, 1);
  EXPECT_EQ(gHdd.formatted, 0);
  EXPECT_EQ(gHdd.count, 0);
  EXPECT_EQ(gHdd.freePercent, 0);
}

TEST_F(HddTest, DamagedPartitionTablesNeverCrashTheScan) {
  std::string many = "disk 200000\n";
  // 600 lines is more than the 500 partitions the scan keeps.
  for (int i = 0; i < 600; ++i) many += "0x0100 128 - +P" + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string text;
    int formatted;
    int count;
  } cases[] = {
      {"unknown type", "disk 8192\n0x9999 128 - ODD\n0x0100 128 - +OK\n", 1, 2},
      {"sizes beyond the disk", "disk 1024\n0x0100 2048 - +BIG\n", 0, 0},
      // A bad partition line damages that partition, not the disk.
      {"duplicate names", "disk 8192\n0x0100 128 - +A\n0x0100 128 - +A\n", 1, 1},
      {"600 partitions", many, 1, 500},
      {"a 40-character name", "disk 8192\n0x0100 128 - +" + std::string(39, 'N') + "\n0x0100 128 - +OK\n", 1, 1},
      {"a bad size", "disk 8192\n0x0100 100 - +BAD\n0x0100 128 - +OK\n", 1, 2},
      {"names with spaces", "disk 8192\n0x0100 128 - HDLoader Settings\n0x0100 128 - + spaced name\n", 1, 2},
      {"missing partition folder", "disk 8192\n0x0100 128 - +NOFOLDER\n", 1, 1},
      {"garbage", std::string("\xFF\xFE\x00garbage\n", 11), 0, 0},
  };
  for (const Case& c : cases) {
    table(c.text);
    scanHddInformation();
    // A size past the disk or unreadable text rejects the whole table with formatted 0. A
    // duplicate name or a 40-character name drops only that line.
    EXPECT_EQ(gHdd.formatted, c.formatted) << c.what;
    EXPECT_EQ(gHdd.count, c.count) << c.what;
  }
  // An unknown type opens but has no file system: listed with sizes of 0.
  table(cases[0].text);
  scanHddInformation();
  const HddPartition* odd = entry("ODD");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->kind, kKindFileSystem);
  EXPECT_EQ(odd->fsFree, 0);
  EXPECT_EQ(odd->rawSize, 128);
  // The partition of a bad line is listed but cannot be opened.
  table(cases[5].text);
  scanHddInformation();
  ASSERT_NE(entry("+BAD"), nullptr);
  EXPECT_EQ(entry("+BAD")->kind, kKindInaccessible);
  EXPECT_EQ(entry("+OK")->kind, kKindFileSystem);
}
