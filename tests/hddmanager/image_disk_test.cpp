// The hard-disk manager on a raw disk image as the emulator keeps it: the
// scan, every partition operation, a damaged header, and HDLoader games
// installed by the PC injector.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/witness_tool.h"
#include "hdd_fixture.h"
#include "hddmanager/hdl_info.h"
#include "hddmanager/partition_ops.h"
#include "platform/hdd.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/files/storage_nodes.h"

using namespace storage;

namespace {
// 8 GiB, which the manager reports as 8192 MB in total; SetUp extends the file to this size with
// ftruncate, so it starts out reading as zeros.
constexpr uint64_t kDiskBytes = 8ull << 30;
}

class ImageManager : public HddTest {
 protected:
  void SetUp() override {
    HddTest::SetUp();
    int fd = ::open(path("disk.raw").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)kDiskBytes), 0);
    ::close(fd);
    boot("hdd0 = disk.raw\n");
  }
  // Opens the image read-write as 16777216 sectors of 512 bytes; the caller closes fd.
  HddImage open() {
    HddImage img;
    img.fd = ::open(path("disk.raw").c_str(), O_RDWR);
    img.sectors = kDiskBytes / 512;
    img.writable = true;
    return img;
  }
  // Reads the partition table straight from the image, apart from gHdd, and returns 0 when the
  // name is absent, so 0 means the partition is not on the disk.
  uint32_t startOf(const std::string& name) {
    HddImage img = open();
    ApaTable t;
    apaScan(img, t);
    ::close(img.fd);
    int i = t.find(name);
    return i < 0 ? 0 : t.entries[(size_t)i].start;
  }
};

TEST_F(ImageManager, EveryOperationWorksOnTheImage) {
  scanHddInformation();
  EXPECT_EQ(gHdd.connected, 1);
  EXPECT_EQ(gHdd.formatted, 0);  // all zeros: a new disk
  // After formatting, 2560 MB goes to the system partitions and six entries appear: five system
  // partitions and the disk's own record.
  EXPECT_EQ(formatHdd(), 0);
  EXPECT_TRUE(traced("HDD Formated"));
  EXPECT_EQ(gHdd.totalMb, 8192);
  EXPECT_EQ(gHdd.count, 6);
  ASSERT_NE(entry("__mbr"), nullptr);
  EXPECT_EQ(entry("__mbr")->kind, kKindReserved);
  ASSERT_NE(entry("__common"), nullptr);
  EXPECT_EQ(entry("__common")->kind, kKindFileSystem);
  EXPECT_EQ(entry("__common")->totalSize, 1024);
  // 131072 units of 8192 bytes make the 1024 MB of __common; fsFree is what is left after 533 of
  // them, shifted down to MB.
  EXPECT_EQ(entry("__common")->fsFree, (131072 - 533) * 8192ll >> 20);

  EXPECT_GT(createPartition("DATA", 4096), 0);
  ASSERT_NE(entry("+DATA"), nullptr);
  EXPECT_EQ(entry("+DATA")->rawSize, 4096);
  EXPECT_EQ(entry("+DATA")->totalSize, 4096);
  EXPECT_GT(entry("+DATA")->fsFree, 4080);
  // Used is 2560 + 4096 = 6656 MB, leaving 8192 - 6656 = 1536 MB free.
  EXPECT_EQ(gHdd.usedMb, 2560 + 4096);
  EXPECT_EQ(gHdd.freeMb, 8192 - 2560 - 4096);

  EXPECT_GT(createPartition("APPS", 128), 0);
  EXPECT_GT(expandPartition(findHddPartition("+APPS"), 256), 0);
  ASSERT_NE(entry("+APPS"), nullptr);
  EXPECT_EQ(entry("+APPS")->totalSize, 384);
  // Both segments count: 16384 units for the first 128 MB (less 532) and 32768 for the added 256
  // MB (less 2), each unit 8192 bytes.
  EXPECT_EQ(entry("+APPS")->fsFree, (16384 - 532 + 32768 - 2) * 8192ll >> 20);
  EXPECT_EQ(renamePartition(findHddPartition("+APPS"), "TOOLS"), 0);
  EXPECT_TRUE(traced("Partition Renamed"));
  // The old name is gone from the image itself, not only from gHdd.
  EXPECT_EQ(startOf("+APPS"), 0u);
  EXPECT_NE(startOf("+TOOLS"), 0u);
  EXPECT_EQ(removePartition(findHddPartition("+DATA")), 0);
  EXPECT_TRUE(traced("Partition Removed"));
  EXPECT_EQ(startOf("+DATA"), 0u);
  scanHddInformation();
  EXPECT_EQ(entry("+DATA"), nullptr);
  // Only +TOOLS (384 MB) remains beside the system partitions: 2560 + 384 = 2944 MB used, so 5248
  // MB is free.
  EXPECT_EQ(gHdd.usedMb, 2560 + 384);
  // The space it left is free for the next one.
  EXPECT_GT(createPartition("AGAIN", 4096), 0);
  ASSERT_NE(entry("+AGAIN"), nullptr);
  EXPECT_EQ(entry("+AGAIN")->totalSize, 4096);
  // More than the disk holds fails and changes nothing.
  EXPECT_LE(createPartition("HUGE", 2048), 0);
  EXPECT_TRUE(traced("Failed Creating New Partition"));
  EXPECT_EQ(entry("+HUGE"), nullptr);
}

TEST_F(ImageManager, ADamagedHeaderShowsAsOneInaccessiblePartition) {
  ASSERT_EQ(formatHdd(), 0);
  for (const char* n : {"A", "B", "C"}) ASSERT_GT(createPartition(n, 128), 0);
  uint32_t b = startOf("+B");
  int fd = ::open(path("disk.raw").c_str(), O_RDWR);
  uint32_t junk = 0x12345678;
  // Four bytes at offset 0x60 of +B's first sector are overwritten; +A and +C are untouched.
  ASSERT_EQ(pwrite(fd, &junk, 4, (off_t)b * 512 + 0x60), 4);
  ::close(fd);
  scanHddInformation();
  // Six entries from the format plus A, B and C: the damaged header still yields one entry.
  EXPECT_EQ(gHdd.count, 9);
  ASSERT_NE(entry("+A"), nullptr);
  EXPECT_EQ(entry("+A")->kind, kKindFileSystem);
  ASSERT_NE(entry("+B"), nullptr);
  EXPECT_EQ(entry("+B")->kind, kKindInaccessible);
  ASSERT_NE(entry("+C"), nullptr);
  EXPECT_EQ(entry("+C")->kind, kKindFileSystem);
  // The inaccessible partition is not removed, while its intact neighbour is.
  EXPECT_EQ(removePartition(findHddPartition("+B")) == 0, false);
  EXPECT_EQ(removePartition(findHddPartition("+C")), 0);
}

TEST_F(ImageManager, GamesShowTheirInformationAndTakeARename) {
  ASSERT_EQ(formatHdd(), 0);
  {
    HddImage img = open();
    HdlGame g;
    g.title = "Sample Racer";
    g.startup = "SLUS_200.05";
    g.discType = kHdlDvd;
    // A 1 MiB payload filled with 7; kHdlDvd reads back as discType 1, and kHdlCd below as 0.
    EXPECT_EQ(hdlInject(img, "PP.SLUS-20005..SAMPLE_RACER", g, std::vector<uint8_t>(1 << 20, 7), 0), 0);
    g.title = "Kana Demo";
    g.startup = "SLPM_600.06";
    g.discType = kHdlCd;
    EXPECT_EQ(hdlInject(img, "PP.SLPM-60006..KANA_DEMO", g, std::vector<uint8_t>(1 << 20, 8), 0), 0);
    ::close(img.fd);
  }
  scanHddInformation();
  int racer = findHddPartition("PP.SLUS-20005..SAMPLE_RACER");
  ASSERT_GE(racer, 0);
  EXPECT_EQ(gHdd.parts[racer].kind, kKindGame);
  ASSERT_EQ(loadHdlGameInfo(racer), 0);
  EXPECT_EQ(gHdd.parts[racer].kind, kKindGameLoaded);
  EXPECT_STREQ(gHdd.parts[racer].game.game, "Sample Racer");
  EXPECT_STREQ(gHdd.parts[racer].game.startup, "SLUS_200.05");
  EXPECT_EQ(gHdd.parts[racer].game.discType, 1u);
  int kana = findHddPartition("PP.SLPM-60006..KANA_DEMO");
  ASSERT_EQ(loadHdlGameInfo(kana), 0);
  EXPECT_EQ(gHdd.parts[kana].game.discType, 0u);
  // Renaming to a name another game has gets the first free number.
  EXPECT_EQ(renameHdlGame(racer, "Kana Demo"), 0);
  EXPECT_TRUE(traced("Game Renamed"));
  EXPECT_STREQ(gHdd.parts[racer].game.game, "Kana Demo1");
  scanHddInformation();
  racer = findHddPartition("PP.SLUS-20005..SAMPLE_RACER");
  ASSERT_EQ(loadHdlGameInfo(racer), 0);
  EXPECT_STREQ(gHdd.parts[racer].game.game, "Kana Demo1");
}

TEST_F(ImageManager, AGameTheInjectorInstalledIsRenamedForIt) {
  // Skipped, not failed, when the external injector or genisoimage is missing.
  std::string hdlDump = witnessTool("hdl_dump-run", "KX_HDL_DUMP");
  if (hdlDump.empty()) GTEST_SKIP() << "hdl_dump-run not found (set KX_HDL_DUMP to its path)";
  ASSERT_EQ(formatHdd(), 0);
  put("work/iso/SLUS_123.45", std::string(300000, 'g'));
  if (runTool("cd '" + path("work") + "' && genisoimage -quiet -o game.iso iso").status != 0)
    GTEST_SKIP() << "genisoimage is not installed (scripts/deps.sh installs it)";
  std::string image = path("disk.raw");
  // The injector writes the game into the same disk.raw the console uses.
  Ran in = runTool("cd '" + path("work") + "' && '" + hdlDump + "' inject_dvd '" + image +
                   "' 'Test Game' game.iso SLUS_123.45 +1+3 '*u4'");
  ASSERT_EQ(in.status, 0) << in.output;
  scanHddInformation();
  int game = findHddPartition("PP.SLUS-12345..TEST_GAME");
  ASSERT_GE(game, 0);
  EXPECT_EQ(gHdd.parts[game].kind, kKindGame);
  ASSERT_EQ(loadHdlGameInfo(game), 0);
  EXPECT_STREQ(gHdd.parts[game].game.game, "Test Game");
  EXPECT_STREQ(gHdd.parts[game].game.startup, "SLUS_123.45");
  EXPECT_EQ(gHdd.parts[game].game.discType, 1u);
  EXPECT_EQ(renameHdlGame(game, "Renamed By Kestrelux"), 0);
  // hdl_toc lists the titles on the image, so the new title must appear and the old one must not.
  Ran toc = runTool("cd '" + path("work") + "' && '" + hdlDump + "' hdl_toc '" + image + "'");
  EXPECT_EQ(toc.status, 0) << toc.output;
  EXPECT_NE(toc.output.find("Renamed By Kestrelux"), std::string::npos) << toc.output;
  EXPECT_EQ(toc.output.find("Test Game"), std::string::npos) << toc.output;
}

// The same title on two partitions of an image: the one under the cursor is
// renamed, the other keeps its title.
TEST_F(ImageManager, RenameOfOneOfTwoGamesTitledAlikeChangesThatOne) {
  ASSERT_EQ(formatHdd(), 0);
  {
    HddImage img = open();
    HdlGame g;
    g.title = "Racer";
    g.startup = "SLUS_200.05";
    EXPECT_EQ(hdlInject(img, "PP.SLUS-20005..RACER", g, std::vector<uint8_t>(1 << 20, 7), 0), 0);
    g.startup = "SLUS_200.06";
    EXPECT_EQ(hdlInject(img, "PP.SLUS-20006..RACER", g, std::vector<uint8_t>(1 << 20, 8), 0), 0);
    ::close(img.fd);
  }
  scanHddInformation();
  // The same title on both, told apart only by partition name.
  const int first = findHddPartition("PP.SLUS-20005..RACER"), second = findHddPartition("PP.SLUS-20006..RACER");
  ASSERT_EQ(loadHdlGameInfo(first), 0);
  ASSERT_EQ(loadHdlGameInfo(second), 0);
  EXPECT_EQ(renameHdlGame(second, "Racer Two"), 0);
  // The rescan and reload take the titles from the image, not from the entries the rename updated.
  scanHddInformation();
  for (const auto& [name, title] : {std::pair<const char*, const char*>{"PP.SLUS-20005..RACER", "Racer"},
                                    {"PP.SLUS-20006..RACER", "Racer Two"}}) {
    const int i = findHddPartition(name);
    ASSERT_EQ(loadHdlGameInfo(i), 0);
    EXPECT_STREQ(gHdd.parts[i].game.game, title) << name;
  }
}
