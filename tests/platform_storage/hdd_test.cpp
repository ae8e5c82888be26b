// The hard disk: format, partition records, mounts, space, the library's
// file-system calls and the game-information server.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/iop.h"

namespace {
// Each test starts from an empty "hdd0" folder, booted as an 8192 MB disk and formatted, so only
// the system partitions exist when the test body runs.
struct Disk : ConsoleFolder {
  void SetUp() override {
    ConsoleFolder::SetUp();
    makeFolder("hdd0");
    boot("hdd_size_mb = 8192\n");
    formatDisk();
  }
  // Collects the top-level partition records in the order the directory read returns them. If the
  // open fails, the list comes back empty, so the callers' size assertions report the failure.
  std::vector<XioDirent> records() {
    std::vector<XioDirent> out;
    int fd = xioDopen("hdd0:");
    if (fd < 0) return out;
    XioDirent d;
    while (xioDread(fd, &d) > 0) out.push_back(d);
    xioDclose(fd);
    return out;
  }
  // Opens with create and truncate, so the file holds only data afterwards. Returns the open error
  // if the open fails, otherwise the single write's result, which callers compare with the byte
  // count.
  int write(const char* p, const std::string& data) {
    int fd = xioOpen(p, kFioWrite | kFioCreate | kFioTruncate);
    if (fd < 0) return fd;
    int r = xioWrite(fd, data.data(), (int)data.size());
    xioClose(fd);
    return r;
  }
};
}  // namespace

TEST_F(Disk, FormatMakesTheSystemPartitionsAsRecords) {
  EXPECT_EQ(hddCheckPresent(), 0);
  EXPECT_EQ(hddCheckFormatted(), 0);
  std::vector<XioDirent> r = records();
  struct Want {
    const char* name;
    uint32_t type;
    uint64_t mb;
  } want[] = {{"__mbr", 1, 128},      {"__net", 0x100, 128},     {"__system", 0x100, 256},
              {"__sysconf", 0x100, 512}, {"__common", 0x100, 1024}, {"__boot", 0x100, 512}};
  ASSERT_EQ(r.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(r[i].name, want[i].name);
    EXPECT_EQ(r[i].stat.mode, want[i].type);
    EXPECT_EQ(r[i].stat.attr, 0u);
    // The byte size is rebuilt from its high and low 32-bit halves and shifted right by 20 to get
    // MB. For __common, 1024 MB is 0x40000000 bytes: high 0, low 0x40000000, and >> 20 gives 1024.
    EXPECT_EQ(((uint64_t)r[i].stat.sizeHigh << 32 | r[i].stat.size) >> 20, want[i].mb);
  }
  // Sectors are 512 bytes, so one MB is 2048 sectors and 8192 MB is 16,777,216 sectors.
  EXPECT_EQ(xioHddTotalSectors("hdd0:"), 8192 * 2048);
  EXPECT_TRUE(exists("hdd0/__common"));
}

TEST_F(Disk, MakeExpandListAndSpace) {
  // On success the call returns the size in MB; the repeated name and the size that is not a whole
  // unit both give negative errors.
  EXPECT_EQ(hddMakeFilesystem(2048, "GAMES", kHddGroupCommon), 2048);
  EXPECT_LT(hddMakeFilesystem(2048, "GAMES", kHddGroupCommon), 0);  // exists
  EXPECT_LT(hddMakeFilesystem(100, "ODD", kHddGroupCommon), 0);     // not a multiple of 128
  HddFsEntry list[kHddMaxFsEntries];
  int n = hddGetFilesystemList(list, kHddMaxFsEntries);
  // Five system file systems plus GAMES make six. __mbr is left out, so "net" is index 0 and GAMES
  // is index 5.
  ASSERT_EQ(n, 6);  // __mbr is not a file system
  EXPECT_STREQ(list[5].name, "GAMES");
  EXPECT_STREQ(list[5].filename, "hdd0:+GAMES");
  EXPECT_EQ(list[5].group, kHddGroupCommon);
  EXPECT_STREQ(list[0].name, "net");
  EXPECT_EQ(list[0].group, kHddGroupSystem);
  // Expansion returns the new total for the partition: 2048 + 2048 = 4096.
  EXPECT_EQ(hddExpandFilesystem(&list[5], 2048), 4096);
  std::vector<XioDirent> r = records();
  // Six system records, then GAMES as its main record (index 6) followed by its sub-partition
  // record (index 7), which has attr 1.
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[6].stat.privateData[0], 1u);  // one sub-partition
  EXPECT_STREQ(r[7].name, "+GAMES");
  EXPECT_EQ(r[7].stat.attr, 1u);
  int fd = xioOpen("hdd0:+GAMES", kFioRead);
  ASSERT_GT(fd, 0);
  // Index 0 is the main partition and index 1 the added sub, each 2048 MB, or 2048 * 2048 sectors;
  // index 2 does not exist.
  EXPECT_EQ(xioSubPartitionSectors(fd, 0), 2048 * 2048);
  EXPECT_EQ(xioSubPartitionSectors(fd, 1), 2048 * 2048);
  EXPECT_LT(xioSubPartitionSectors(fd, 2), 0);
  xioClose(fd);
  // 8192 - 2560 (system) - 4096 = 1536 MB left.
  EXPECT_LT(hddMakeFilesystem(1664, "BIG", kHddGroupCommon), 0);
  // 1664 MB, one unit more than the 1536 MB left, was refused just above. Exactly 1536 fills the
  // disk, so the 128 MB expansion that follows has no room.
  EXPECT_EQ(hddMakeFilesystem(1536, "FULL", kHddGroupCommon), 1536);
  EXPECT_LT(hddExpandFilesystem(&list[5], 128), 0);
  EXPECT_EQ(xioOpen("hdd0:NOPE", kFioRead), kFioErrNotFound);
}

// Sizes the library takes: whole 128 MB units, at most 64 sub-partitions,
// and no more than the disk has left, to the unit.
TEST_F(Disk, PartitionSizesAndSubPartitionsAtTheirBounds) {
  // A larger disk: its size is kept in its table, so the disk is new.
  std::filesystem::remove_all(path("hdd0"));
  // The disk is recreated at 16384 MB, so the sub-partition limit is reached before space runs
  // out.
  makeFolder("hdd0");
  boot("hdd_size_mb = 16384\n");
  formatDisk();
  const struct {
    int mb;
    int result;
  } makes[] = {{0, kFioErrInvalid}, {-128, kFioErrInvalid}, {127, kFioErrInvalid},
               {129, kFioErrInvalid}, {128, 128}};
  // Zero, negative, 127 and 129 are each refused as invalid; only a whole positive multiple of 128
  // is taken, and it returns its size.
  for (const auto& m : makes) EXPECT_EQ(hddMakeFilesystem(m.mb, "SIZED", kHddGroupCommon), m.result) << m.mb;
  HddFsEntry list[kHddMaxFsEntries];
  ASSERT_EQ(hddGetFilesystemList(list, kHddMaxFsEntries), 6);
  EXPECT_EQ(hddExpandFilesystem(&list[5], 127), kFioErrInvalid);
  EXPECT_EQ(hddExpandFilesystem(&list[5], 0), kFioErrInvalid);
  // Each call adds one 128 MB sub-partition, so after i calls the total is 128 * (i + 1), reaching
  // 8320 MB after 64 subs.
  for (int i = 1; i <= 64; ++i) ASSERT_EQ(hddExpandFilesystem(&list[5], 128), 128 * (i + 1)) << i;
  // About 5504 MB is still free here, so this refusal comes from the limit of 64 subs, not from
  // lack of space.
  EXPECT_EQ(hddExpandFilesystem(&list[5], 128), kFioErrNoSpace);  // a 65th
  int fd = xioOpen("hdd0:+SIZED", kFioRead);
  ASSERT_GT(fd, 0);
  // Sub index 64 is the last one that exists; asking for index 65 fails.
  EXPECT_EQ(xioSubPartitionSectors(fd, 64), 128 * 2048);
  EXPECT_LT(xioSubPartitionSectors(fd, 65), 0);
  xioClose(fd);
  // 16384 - 2560 (system) - 65 * 128 = 5504 MB left.
  EXPECT_EQ(hddMakeFilesystem(5504 + 128, "OVER", kHddGroupCommon), kFioErrNoSpace);
  // Exactly the remaining 5504 MB succeeds; after that, not even one 128 MB unit fits.
  EXPECT_EQ(hddMakeFilesystem(5504, "REST", kHddGroupCommon), 5504);
  EXPECT_EQ(hddMakeFilesystem(128, "ONE", kHddGroupCommon), kFioErrNoSpace);
  EXPECT_EQ(xioHddTotalSectors("hdd0:"), 16384 * 2048);
}

TEST_F(Disk, MountsReadWriteAndReadOnly) {
  ASSERT_EQ(xioMount("pfs0:", "hdd0:__common", kXioMountReadWrite), 0);
  // A mount unit already in use reports busy, even for a different partition.
  EXPECT_EQ(xioMount("pfs0:", "hdd0:__net", kXioMountReadWrite), kFioErrBusy);
  EXPECT_EQ(xioMkdir("pfs0:/DIR"), 0);
  EXPECT_EQ(write("pfs0:/DIR/a.txt", "partition"), 9);
  EXPECT_EQ(get("hdd0/__common/DIR/a.txt"), "partition");
  EXPECT_EQ(xioRename("pfs0:/DIR/a.txt", "pfs0:/DIR/b.txt"), 0);
  int fd = xioDopen("pfs0:/DIR");
  ASSERT_GT(fd, 0);
  XioDirent d;
  std::vector<std::string> names;
  while (xioDread(fd, &d) > 0) {
    names.push_back(d.name);
    if (strcmp(d.name, "b.txt") == 0) {
      EXPECT_TRUE(d.stat.mode & kXioModeFile);
      EXPECT_EQ(d.stat.size, 9u);
    }
  }
  xioDclose(fd);
  // The rename left only b.txt, listed after the "." and ".." entries.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "b.txt"}));
  EXPECT_EQ(xioUmount("pfs0:"), 0);
  EXPECT_EQ(xioOpen("pfs0:/DIR/b.txt", kFioRead), kFioErrNoDevice);
  ASSERT_EQ(xioMount("pfs1:", "hdd0:__common", kXioMountReadOnly), 0);
  fd = xioOpen("pfs1:/DIR/b.txt", kFioRead);
  EXPECT_GT(fd, 0);
  // Unmounting is refused while a file on that unit is open; it succeeds once the file is closed.
  EXPECT_EQ(xioUmount("pfs1:"), kFioErrBusy);  // a file is open on it
  xioClose(fd);
  EXPECT_EQ(xioOpen("pfs1:/DIR/b.txt", kFioWrite), kFioErrReadOnly);
  EXPECT_EQ(xioOpen("pfs1:/c.txt", kFioWrite | kFioCreate), kFioErrReadOnly);
  EXPECT_EQ(xioMkdir("pfs1:/X"), kFioErrReadOnly);
  EXPECT_EQ(xioRemove("pfs1:/DIR/b.txt"), kFioErrReadOnly);
  EXPECT_EQ(xioRename("pfs1:/DIR/b.txt", "pfs1:/DIR/c.txt"), kFioErrReadOnly);
  EXPECT_EQ(xioRmdir("pfs1:/DIR"), kFioErrReadOnly);
  // __mbr is not a file system, so it is invalid as a mount source; unit pfs9 does not exist, so
  // it gives no-device.
  EXPECT_EQ(xioMount("pfs2:", "hdd0:__mbr", kXioMountReadWrite), kFioErrInvalid);
  EXPECT_EQ(xioMount("pfs9:", "hdd0:__common", kXioMountReadWrite), kFioErrNoDevice);
}

TEST_F(Disk, ZoneSizeAndFreeZonesFollowTheFiles) {
  ASSERT_EQ(xioMount("pfs0:", "hdd0:__net", kXioMountReadWrite), 0);
  EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlZoneSize), 8192);
  int before = xioDevctl("pfs0:", kXioDevctlFreeZones);
  // __net is 128 MB, so 128 * 1024 * 1024 / 8192 = 16384 free zones.
  EXPECT_EQ(before, 128 * 1024 * 1024 / 8192);
  write("pfs0:/f", std::string(8193, 'x'));
  // 8193 bytes is one byte over a zone, so the file takes two zones.
  EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlFreeZones), before - 2);
  EXPECT_EQ(xioDevctl("pfs1:", kXioDevctlZoneSize), kFioErrNoDevice);
  // A partition's space is its size.
  int fd = xioOpen("pfs0:/big", kFioWrite | kFioCreate);
  std::string chunk(16 << 20, 'b');
  int r = 0, chunks = 0;
  while ((r = xioWrite(fd, chunk.data(), (int)chunk.size())) > 0) ++chunks;
  xioClose(fd);
  EXPECT_EQ(r, kFioErrNoSpace);
  EXPECT_EQ(chunks, 7);
}

// Free zones of a partition: whole 8192-byte zones per file, one per folder,
// out of the main partition and its sub-partitions together.
TEST_F(Disk, FreeZonesCountWholeZonesOfTheWholePartition) {
  ASSERT_EQ(hddMakeFilesystem(128, "SPACE", kHddGroupCommon), 128);
  HddFsEntry list[kHddMaxFsEntries];
  const int n = hddGetFilesystemList(list, kHddMaxFsEntries);
  ASSERT_EQ(n, 6);
  ASSERT_EQ(hddExpandFilesystem(&list[5], 128), 256);
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+SPACE", kXioMountReadWrite), 0);
  // The main partition plus its sub make 256 MB, which is 32768 zones.
  constexpr int kZones = 256 * 1024 * 1024 / 8192;
  struct Step {
    const char* folder;
    const char* file;
    size_t size;
    int free;
  } steps[] = {
      {nullptr, nullptr, 0, kZones},
      {nullptr, "pfs0:/empty", 0, kZones},
      {nullptr, "pfs0:/one", 1, kZones - 1},
      {nullptr, "pfs0:/zone", 8192, kZones - 2},
      {"pfs0:/DIR", nullptr, 0, kZones - 3},
      {nullptr, "pfs0:/DIR/two", 8193, kZones - 5},
  };
  for (const Step& s : steps) {
    if (s.folder) {
      EXPECT_EQ(xioMkdir(s.folder), 0);
    }
    if (s.file) {
      EXPECT_EQ(write(s.file, std::string(s.size, 'z')), (int)s.size);
    }
    // The failure message names the folder or file of the step, or "empty" for the starting check.
    EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlFreeZones), s.free) << (s.folder ? s.folder : s.file ? s.file : "empty");
  }
  // What is left fits to the byte, and not one more.
  const int64_t left = (int64_t)(kZones - 5) * 8192;
  int fd = xioOpen("pfs0:/rest", kFioWrite | kFioCreate);
  ASSERT_GT(fd, 0);
  const std::string chunk(8 << 20, 'r');
  int64_t done = 0;
  // left is 32763 * 8192 = 268,394,496 bytes. Thirty-one 8 MB chunks write 260,046,848 bytes, and
  // the tail of 8,347,648 bytes fills the rest.
  while (done + (int64_t)chunk.size() <= left) {
    ASSERT_EQ(xioWrite(fd, chunk.data(), (int)chunk.size()), (int)chunk.size());
    done += (int64_t)chunk.size();
  }
  const std::string tail((size_t)(left - done), 'r');
  if (!tail.empty()) {
    EXPECT_EQ(xioWrite(fd, tail.data(), (int)tail.size()), (int)tail.size());
  }
  // One more byte would need a new zone, and none is free.
  EXPECT_EQ(xioWrite(fd, "x", 1), kFioErrNoSpace);
  xioClose(fd);
  EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlFreeZones), 0);
  // A folder also takes one zone, so it fails the same way.
  EXPECT_EQ(xioMkdir("pfs0:/MORE"), kFioErrNoSpace);
}

TEST_F(Disk, RemoveAndRenamePartitions) {
  ASSERT_EQ(hddMakeFilesystem(128, "APPS", kHddGroupCommon), 128);
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+APPS", kXioMountReadWrite), 0);
  write("pfs0:/x", "x");
  // Renaming a mounted partition unmounts it; its files stay under the new host folder.
  EXPECT_EQ(xioRename("hdd0:+APPS", "hdd0:+TOOLS"), 0);  // unmounts it
  EXPECT_EQ(xioOpen("pfs0:/x", kFioRead), kFioErrNoDevice);
  EXPECT_EQ(get("hdd0/+TOOLS/x"), "x");
  // Renaming onto an existing partition name fails with kFioErrExists.
  EXPECT_EQ(xioRename("hdd0:+TOOLS", "hdd0:__net"), kFioErrExists);
  EXPECT_EQ(xioRemove("hdd0:__mbr"), kFioErrAccess);
  EXPECT_EQ(xioRemove("hdd0:+TOOLS"), 0);
  EXPECT_FALSE(exists("hdd0/+TOOLS"));
  // Removing a second time reports not found.
  EXPECT_EQ(xioRemove("hdd0:+TOOLS"), kFioErrNotFound);
}

TEST_F(Disk, BrokenOrMissingTableAnswersUnformattedAndAbsentDisk) {
  // A bad partition line damages that partition only.
  put("hdd0/virtual-hard-disk-partition-table.txt", "disk 8192\n0x0100 100 - bad\n0x0100 1024 - __common\n");
  // Only the line for "bad" is damaged, so the disk still counts as formatted and the other
  // partitions still mount.
  EXPECT_EQ(hddCheckFormatted(), 0);
  EXPECT_EQ(xioOpen("hdd0:bad", kFioRead), kFioErrIo);
  EXPECT_EQ(xioMount("pfs0:", "hdd0:__common", 0), 0);
  EXPECT_EQ(xioUmount("pfs0:"), 0);
  // A bad disk line makes the whole disk unformatted.
  put("hdd0/virtual-hard-disk-partition-table.txt", "disk lots\n0x0100 1024 - __common\n");
  EXPECT_EQ(hddCheckPresent(), 0);
  // The disk is still present but reports unformatted, and listing the disk fails with an I/O
  // error.
  EXPECT_EQ(hddCheckFormatted(), -1);
  EXPECT_EQ(xioDopen("hdd0:"), kFioErrIo);
  EXPECT_LT(xioMount("pfs0:", "hdd0:__common", 0), 0);
  boot("hdd = no\n");
  EXPECT_EQ(hddCheckPresent(), -1);
  // Booting with only sio2man loads no hard-disk drivers, so the disk is absent and "hdd0:" gives
  // no-device.
  boot("", "sio2man");  // no drivers
  EXPECT_EQ(hddCheckPresent(), -1);
  EXPECT_EQ(xioDopen("hdd0:"), kFioErrNoDevice);
}

TEST_F(Disk, GameInformationServer) {
  // A game partition holds the game loader's record.
  storage::Disk disk = storage::loadDisk();
  storage::Partition game;
  game.name = "PP.HDL.SLUS_200.01";
  game.type = kHddTypeGame;
  game.sizeMb = 2048;
  disk.parts.push_back(game);
  ASSERT_EQ(storage::saveDisk(disk), 0);
  ASSERT_EQ(storage::writeHdlHeader(game.name, "Sample Racer", "SLUS_200.01", 0x14), 0);
  std::string raw = get("hdd0/PP.HDL.SLUS_200.01/hdloader_header.bin");
  // The header is 1024 bytes: a fixed first four bytes, the title at 0x08, the startup name at
  // 0xAC and the flag byte at 0xEC.
  ASSERT_EQ(raw.size(), 1024u);
  EXPECT_EQ(raw.substr(0, 4), "\xED\xFE\xAD\xDE");
  EXPECT_EQ(raw.substr(0x08, 12), "Sample Racer");
  EXPECT_EQ(raw.substr(0xAC, 11), "SLUS_200.01");
  EXPECT_EQ((uint8_t)raw[0xEC], 0x14);

  ASSERT_EQ(iopRpcInit(), 0);
  RpcClient client;
  ASSERT_EQ(iopRpcBind(&client, 0x0D0D0D0D), 0);
  char send[33] = "PP.HDL.SLUS_200.01";
  uint8_t recv[120] = {};
  // Call 4 takes the 33-byte partition name and fills 120 bytes: a 32-bit result, then the name at
  // +4, the title at +4+33, the startup name at +4+98 and a 32-bit value at +4+112.
  ASSERT_EQ(iopRpcCall(&client, 4, send, 33, recv, 120), 0);
  int32_t result;
  memcpy(&result, recv, 4);
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(recv + 4), "PP.HDL.SLUS_200.01");
  EXPECT_STREQ(reinterpret_cast<char*>(recv + 4 + 33), "Sample Racer");
  EXPECT_STREQ(reinterpret_cast<char*>(recv + 4 + 98), "SLUS_200.01");
  uint32_t type;
  memcpy(&type, recv + 4 + 112, 4);
  EXPECT_EQ(type, 1u);

  char rename[128] = {};
  strcpy(rename, "Sample Racer");
  // Call 5 takes 128 bytes: the old title in the first 64 and the new title in the second 64.
  strcpy(rename + 64, "Sample Racer 2");
  ASSERT_EQ(iopRpcCall(&client, 5, rename, 128, recv, 4), 0);
  memcpy(&result, recv, 4);
  EXPECT_EQ(result, 0);
  iopRpcCall(&client, 4, send, 33, recv, 120);
  EXPECT_STREQ(reinterpret_cast<char*>(recv + 4 + 33), "Sample Racer 2");
  // Sending the same request again fails, because no game still has the old title.
  ASSERT_EQ(iopRpcCall(&client, 5, rename, 128, recv, 4), 0);  // the old name is gone
  memcpy(&result, recv, 4);
  EXPECT_NE(result, 0);
  strcpy(send, "__common");
  // __common holds no game record, so the lookup returns a nonzero result.
  iopRpcCall(&client, 4, send, 33, recv, 120);
  memcpy(&result, recv, 4);
  EXPECT_NE(result, 0);
  // A game partition is not a file system, so mounting it is invalid.
  EXPECT_EQ(xioMount("pfs0:", "hdd0:PP.HDL.SLUS_200.01", 0), kFioErrInvalid);  // not a file system
}
