// Create, Remove, Rename, Expand and Format change the disk for real: the
// partition table file and the partition folders.
#include <string>

#include "hdd_fixture.h"
#include "hddmanager/partition_ops.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "storage/storage.h"

namespace {
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}
}  // namespace

TEST_F(HddTest, CreateSmallAndLargePartitions) {
  ASSERT_EQ(hddFormat(), 0);
  scanHddInformation();
  EXPECT_GT(createPartition("DATA", 1024), 0);
  EXPECT_TRUE(hasLine(tableText(), "0x0100 1024 - +DATA"));
  EXPECT_TRUE(exists("hdd0/+DATA"));
  EXPECT_TRUE(traced("Creating New Partition..."));
  EXPECT_TRUE(traced("New Partition Created"));
  ASSERT_NE(entry("+DATA"), nullptr);  // rescanned

  // Larger than the first step: made at 2048, then grown by the rest.
  EXPECT_GT(createPartition("GAMES", 4096), 0);
  EXPECT_TRUE(hasLine(tableText(), "0x0100 2048 2048 +GAMES"));
  ASSERT_NE(entry("+GAMES"), nullptr);
  EXPECT_EQ(entry("+GAMES")->totalSize, 4096);
  EXPECT_EQ(entry("+GAMES")->rawSize, 4096);

  // "common" is not "__common": the lookup for the growth matches the full name.
  std::string before = tableText();
  EXPECT_GT(createPartition("common", 2560), 0);
  EXPECT_TRUE(hasLine(tableText(), "0x0100 2048 512 +common"));
  EXPECT_TRUE(hasLine(tableText(), "0x0100 1024 - __common"));

  // Existing names get the first free suffix.
  EXPECT_GT(createPartition("DATA", 128), 0);
  EXPECT_TRUE(hasLine(tableText(), "0x0100 128 - +DATA1"));
}

// Where creation changes from one step to two: just below, at and just
// above the first step's 2048 MB.
TEST_F(HddTest, CreateAroundTheFirstStep) {
  ASSERT_EQ(hddFormat(), 0);
  scanHddInformation();
  const struct {
    const char* name;
    int size;
    const char* line;
  } cases[] = {
      {"BELOW", 1920, "0x0100 1920 - +BELOW"},
      {"AT", 2048, "0x0100 2048 - +AT"},
      {"ABOVE", 2176, "0x0100 2048 128 +ABOVE"},
  };
  for (const auto& c : cases) {
    EXPECT_GT(createPartition(c.name, c.size), 0) << c.name;
    EXPECT_TRUE(hasLine(tableText(), c.line)) << c.name << "\n" << tableText();
    ASSERT_NE(entry(std::string("+") + c.name), nullptr) << c.name;
    EXPECT_EQ(entry(std::string("+") + c.name)->totalSize, c.size) << c.name;
  }
}

TEST_F(HddTest, CreateFailuresLeaveTheDiskAsItWas) {
  boot("hdd_size_mb = 6144\n");
  ASSERT_EQ(hddFormat(), 0);  // 2560 MB of system partitions, 3584 MB free
  scanHddInformation();
  std::string before = tableText();
  struct Case {
    const char* name;
    int size;
  } cases[] = {
      {"HUGE", 4096},   // 2048 fits, growing by 2048 does not
      {"FULL", 8192},
      {"", 128},        // the keyboard gave nothing
      {"A,B", 128},     // hard-disk path separators
      {"A/B", 128},
      {"TOO_LONG_FOR_A_PARTITION_NAME_XX", 128},
  };
  for (const Case& c : cases) {
    trace.clear();
    EXPECT_LE(createPartition(c.name, c.size), 0) << c.name;
    EXPECT_EQ(tableText(), before) << c.name;
    EXPECT_TRUE(traced("Failed Creating New Partition")) << c.name;
  }
  EXPECT_FALSE(exists("hdd0/+HUGE"));
  EXPECT_GT(createPartition("FITS", 3584), 0);
  EXPECT_TRUE(hasLine(tableText(), "0x0100 2048 1536 +FITS"));
  EXPECT_EQ(gHdd.freeMb, 0);
}

TEST_F(HddTest, RemoveTakesTheEntryAndItsFolder) {
  ASSERT_EQ(hddFormat(), 0);
  ASSERT_GT(hddMakeFilesystem(1024, "DATA", kHddGroupCommon), 0);
  ASSERT_GT(hddMakeFilesystem(512, "KEEP", kHddGroupCommon), 0);
  put("hdd0/+DATA/SAVE.BIN", "x");
  scanHddInformation();
  int64_t used = gHdd.usedMb;
  int at = findHddPartition("+DATA");
  ASSERT_GE(at, 0);
  EXPECT_EQ(removePartition(at), 0);
  EXPECT_FALSE(exists("hdd0/+DATA"));
  EXPECT_EQ(tableText().find("+DATA"), std::string::npos);
  EXPECT_EQ(gHdd.usedMb, used - 1024);
  EXPECT_EQ(gHdd.freeMb, roundedFreeMb(gHdd.totalMb, gHdd.usedMb));
  EXPECT_STREQ(gHdd.parts[at].name, "+KEEP");
  EXPECT_EQ(gHdd.parts[at].index, at);
  EXPECT_EQ(gHdd.parts[gHdd.count].name[0], 0);
  EXPECT_TRUE(traced("Partition Removed"));

  // The disk's own record cannot go: nothing changes.
  std::string before = tableText();
  int count = gHdd.count;
  EXPECT_NE(removePartition(findHddPartition("__mbr")), 0);
  EXPECT_EQ(tableText(), before);
  EXPECT_EQ(gHdd.count, count);
  EXPECT_TRUE(traced("Failed Removing Current Partition"));
}

TEST_F(HddTest, RenameMovesTheFolderAndKeepsNamesUnique) {
  ASSERT_EQ(hddFormat(), 0);
  ASSERT_GT(hddMakeFilesystem(128, "DATA", kHddGroupCommon), 0);
  ASSERT_GT(hddMakeFilesystem(128, "SAVES", kHddGroupCommon), 0);
  ASSERT_GT(hddMakeFilesystem(128, "APP", kHddGroupApplication), 0);
  put("hdd0/+DATA/FILE.TXT", "kept");
  scanHddInformation();

  // The same name: nothing happens and no result shows.
  EXPECT_EQ(renamePartition(findHddPartition("+DATA"), "DATA"), 0);
  EXPECT_FALSE(traced("Partition Renamed"));
  EXPECT_FALSE(traced("Failed Renaming Partition"));

  EXPECT_EQ(renamePartition(findHddPartition("+DATA"), "SAVES"), 0);
  EXPECT_NE(entry("+SAVES1"), nullptr);
  EXPECT_EQ(get("hdd0/+SAVES1/FILE.TXT"), "kept");
  EXPECT_FALSE(exists("hdd0/+DATA"));
  EXPECT_TRUE(hasLine(tableText(), "0x0100 128 - +SAVES1"));
  EXPECT_TRUE(traced("Partition Renamed"));

  // Other names keep having no prefix.
  EXPECT_EQ(renamePartition(findHddPartition("APP"), "TOOLS"), 0);
  EXPECT_TRUE(hasLine(tableText(), "0x0100 128 - TOOLS"));

  std::string before = tableText();
  for (const char* bad : {"", "A,B", "A/B", "NAME_LONGER_THAN_A_PARTITION_NAME"}) {
    trace.clear();
    EXPECT_NE(renamePartition(findHddPartition("+SAVES"), bad), 0) << bad;
    EXPECT_TRUE(traced("Failed Renaming Partition")) << bad;
  }
  EXPECT_EQ(tableText(), before);
}

TEST_F(HddTest, ExpandGrowsWithinTheFreeSpace) {
  boot("hdd_size_mb = 8192\n");
  ASSERT_EQ(hddFormat(), 0);
  ASSERT_GT(hddMakeFilesystem(1024, "DATA", kHddGroupCommon), 0);
  ASSERT_GT(hddMakeFilesystem(128, "common", kHddGroupApplication), 0);
  scanHddInformation();
  int at = findHddPartition("+DATA");
  int64_t used = gHdd.usedMb, fsFree = gHdd.parts[at].fsFree;
  EXPECT_GT(expandPartition(at, 1024), 0);
  EXPECT_TRUE(hasLine(tableText(), "0x0100 1024 1024 +DATA"));
  EXPECT_EQ(gHdd.usedMb, used + 1024);
  EXPECT_EQ(gHdd.parts[at].totalSize, 2048);
  EXPECT_EQ(gHdd.parts[at].fsFree, fsFree + 1024);
  EXPECT_TRUE(traced("Partition Expanded"));

  // An application partition named like a system one grows itself only.
  EXPECT_GT(expandPartition(findHddPartition("common"), 128), 0);
  EXPECT_TRUE(hasLine(tableText(), "0x0100 128 128 common"));
  EXPECT_TRUE(hasLine(tableText(), "0x0100 1024 - __common"));

  std::string before = tableText();
  trace.clear();
  EXPECT_EQ(expandPartition(at, 0), 0);  // nothing to grow by: no call, no message
  EXPECT_EQ(expandPartition(at, -128), 0);
  EXPECT_FALSE(traced("Expanding Current Partition..."));
  EXPECT_LT(expandPartition(at, 8192), 1);
  EXPECT_TRUE(traced("Failed Expanding Current Partition"));
  EXPECT_EQ(tableText(), before);

  // Removing after growing gives all of it back.
  used = gHdd.usedMb;
  EXPECT_EQ(removePartition(at), 0);
  EXPECT_EQ(gHdd.usedMb, used - 2048);
}

TEST_F(HddTest, FormatMakesTheSystemPartitionsOrFailsWithoutHarm) {
  ASSERT_EQ(hddFormat(), 0);
  ASSERT_GT(hddMakeFilesystem(1024, "DATA", kHddGroupCommon), 0);
  put("hdd0/+DATA/FILE.TXT", "precious");
  put("hdd0/NOTES.TXT", "beside the partitions");
  scanHddInformation();

  // A file open on the disk: the format is refused and nothing is lost.
  ASSERT_EQ(xioMount("pfs2:", "hdd0:+DATA", kXioMountReadOnly), 0);
  int fd = xioOpen("pfs2:/FILE.TXT", kFioRead);
  ASSERT_GE(fd, 0);
  std::string before = tableText();
  EXPECT_NE(formatHdd(), 0);
  EXPECT_TRUE(traced("HDD Format Failed"));
  EXPECT_EQ(tableText(), before);
  EXPECT_EQ(get("hdd0/+DATA/FILE.TXT"), "precious");
  xioClose(fd);
  xioUmount("pfs2:");

  trace.clear();
  EXPECT_EQ(formatHdd(), 0);
  EXPECT_TRUE(traced("Formating HDD..."));
  EXPECT_TRUE(traced("HDD Formated"));
  EXPECT_FALSE(exists("hdd0/+DATA"));
  EXPECT_EQ(get("hdd0/NOTES.TXT"), "beside the partitions");
  for (const char* name : {"__net", "__system", "__sysconf", "__common", "__boot"}) {
    EXPECT_TRUE(exists(std::string("hdd0/") + name)) << name;
    EXPECT_NE(entry(name), nullptr) << name;
  }
  EXPECT_EQ(gHdd.count, 6);  // the five and the disk's own record, rescanned
}
