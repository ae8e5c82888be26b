// The storage access layer over the virtual console: path translation, mount
// slots, the partition list and the handle table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/files/storage_nodes.h"
#include "storage/layer_fixture.h"
#include "browser/file_entry.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/system/console.h"
#include "storage/storage.h"


// These paths get kResolveOther. "mass:/" loses the slash after the colon, "mass0:/" keeps it, and
// the empty path stays empty.
TEST_F(Layer, PathsOtherThanTheHardDiskPassWithLittleChange) {
  struct Case {
    const char* user;
    const char* device;
  } cases[] = {
      {"mass:/dir/file", "mass:dir/file"},   {"mass0:/dir/file", "mass0:/dir/file"},
      {"mass:dir/file", "mass:dir/file"},    {"mc0:/BOOT/BOOT.ELF", "mc0:/BOOT/BOOT.ELF"},
      {"host:dir\\a.elf", "host:dir\\a.elf"}, {"cdfs:/SYSTEM.CNF", "cdfs:/SYSTEM.CNF"},
      {"rom0:ROMVER", "rom0:ROMVER"},        {"", ""},
  };
  for (const Case& c : cases) {
    int r = 0;
    EXPECT_EQ(resolved(c.user, &r), c.device) << c.user;
    EXPECT_EQ(r, kResolveOther) << c.user;
  }
}

// The first hard-disk path mounts __common in slot 0 as pfs0 and reads the partition list along
// the way.
TEST_F(Layer, HardDiskPathsMountOnDemandAndReuseTheirSlot) {
  int r = -9;
  EXPECT_EQ(resolved("hdd0:/__common/dir/file.txt", &r), "pfs0:/dir/file.txt");
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(mountSlotName(0), "hdd0:__common");
  EXPECT_GT(hddPartitionCount(), 0);  // the list was read on the way
  put("hdd0/__common/dir/file.txt", "pfs");
  // Unmounted behind the layer's back: the same partition is not mounted
  // again, so the open shows that nothing was done.
  ASSERT_EQ(xioUmount("pfs0:"), 0);
  // The slot still records __common, so the resolve succeeds without mounting, and the open then
  // finds no device.
  EXPECT_EQ(resolved("hdd0:/__common/dir/file.txt", &r), "pfs0:/dir/file.txt");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(devOpen("pfs0:/dir/file.txt", kOpenRead), kFioErrNoDevice);
  releaseMountSlot(0);
  // Once the slot is released, the partition is mounted again, and its bare root maps to "pfs0:/".
  EXPECT_EQ(resolved("hdd0:/__common", &r), "pfs0:/");
  EXPECT_EQ(r, 0);
  int h = devOpen("pfs0:/dir/file.txt", kOpenRead);
  ASSERT_GE(h, 0);
  // Whence 2 seeks from the end, so the result is the file's size, 3.
  EXPECT_EQ(devSeek(h, 0, 2), 3);
  EXPECT_EQ(devClose(h), 0);
}

// There are two slots. A new partition goes into the slot after the latest one, wrapping around:
// +C evicts +A from slot 0, then +A evicts +B from slot 1.
TEST_F(Layer, ThirdPartitionTakesTheSlotAfterTheLatest) {
  int r = 0;
  EXPECT_EQ(resolved("hdd0:/+A/x", &r), "pfs0:/x");
  EXPECT_EQ(resolved("hdd0:/+B/x", &r), "pfs1:/x");
  EXPECT_EQ(latestMountSlot(), 1);
  EXPECT_EQ(resolved("hdd0:/+C/x", &r), "pfs0:/x");
  EXPECT_STREQ(mountSlotName(0), "hdd0:+C");
  EXPECT_STREQ(mountSlotName(1), "hdd0:+B");
  EXPECT_EQ(resolved("hdd0:/+A/x", &r), "pfs1:/x");  // after slot 0 comes slot 1
  // Reusing a partition that is already mounted also makes its slot the latest.
  EXPECT_EQ(resolved("hdd0:/+C/y", &r), "pfs0:/y");  // still mounted
  EXPECT_EQ(latestMountSlot(), 0);
  // Releasing everything clears the names, resets the latest slot to -1 and unmounts pfs1.
  releaseAllMountSlots();
  EXPECT_EQ(latestMountSlot(), -1);
  EXPECT_STREQ(mountSlotName(0), "");
  EXPECT_LT(xioOpen("pfs1:/x", kOpenRead), 0);
}

// Mounting +A first shows that the failed mount of NOPE also frees the slot +A was in.
TEST_F(Layer, APartitionThatCannotBeMountedFails) {
  int r = 0;
  resolved("hdd0:/+A/x", &r);
  resolved("hdd0:/NOPE/x", &r);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(mountPartitionSlot("hdd0:NOPE"), -1);
  // The retries free the mount points in turn.
  EXPECT_STREQ(mountSlotName(0), "");
  EXPECT_STREQ(mountSlotName(1), "");
}

// Adds a name ending in .PCB, a name starting with two underscores that is not a standard one, and
// a game-type partition. The list is expected to leave all three out.
TEST_F(Layer, PartitionListHidesSystemAndForeignPartitions) {
  storage::Disk disk = storage::loadDisk();
  auto add = [&](const char* name, uint32_t type) {
    storage::Partition p;
    p.name = name;
    p.type = type;
    p.sizeMb = 128;
    disk.parts.push_back(p);
  };
  add("PP.HIDDEN.PCB", kHddTypeFileSystem);
  add("PP.SHOWN", kHddTypeFileSystem);
  add("__private", kHddTypeFileSystem);
  add("PP.HDL.GAME", kHddTypeGame);
  // Gives +A extra sub-partition sizes, and +A is still expected to appear only once.
  disk.parts[(size_t)disk.find("+A")].subsMb = {128, 256};
  ASSERT_EQ(storage::saveDisk(disk), 0);
  EXPECT_EQ(listHddPartitions(), 0);
  std::vector<std::string> names;
  for (int i = 0; i < hddPartitionCount(); ++i) names.push_back(hddPartitionName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"__net", "__system", "__sysconf", "__common", "__boot",
                                              "+A", "+B", "+C", "PP.SHOWN"}));
  // An index past the end of the list gives an empty name.
  EXPECT_STREQ(hddPartitionName(99), "");
  forgetHddPartitions();
  EXPECT_EQ(hddPartitionCount(), 0);
}

// Handles are handed out from 0 in order. Once all kHandleCount are taken the next open fails, and
// a closed handle (5) is the next one handed out.
TEST_F(Layer, HandleTableLimitsAndInvalidHandles) {
  put("mass/f.txt", "0123456789");
  for (int i = 0; i < kHandleCount; ++i) ASSERT_EQ(devOpen("mass:f.txt", kOpenRead), i);
  EXPECT_EQ(devOpen("mass:f.txt", kOpenRead), -1);
  EXPECT_EQ(devClose(5), 0);
  EXPECT_EQ(devOpen("mass:f.txt", kOpenRead), 5);
  // Handles that are negative or past the table fail every call with -1.
  for (int h : {300, -1, 256}) {
    EXPECT_EQ(devClose(h), -1) << h;
    char b[4];
    EXPECT_EQ(devRead(h, b, 4), -1) << h;
    EXPECT_EQ(devWrite(h, b, 4), -1) << h;
    EXPECT_EQ(devSeek(h, 0, 0), -1) << h;
  }
  for (int i = 0; i < kHandleCount; ++i) devClose(i);
  char b[4];
  EXPECT_EQ(devClose(7), -1);  // free
  EXPECT_EQ(devRead(7, b, 4), -1);
  // A failed open takes no handle, so the next open after closing everything gets 0.
  EXPECT_EQ(devOpen("mass:missing", kOpenRead), kFioErrNotFound);
  EXPECT_EQ(devOpen("mass:f.txt", kOpenRead), 0);  // a failed open took no handle
}

// Runs the same sequence on the USB stick, a partition and the card. Six bytes are written, the
// read starts at offset 2 and asks for 8, and it returns the 4 bytes that are left.
TEST_F(Layer, ReadWriteSeekThroughBothServices) {
  int r = 0;
  for (const char* user : {"mass:/notes.txt", "hdd0:/+B/notes.txt", "mc0:/DATA/notes.txt"}) {
    std::string device = resolved(user, &r);
    ASSERT_GE(r, 0) << user;
    int h = devOpen(device.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_GE(h, 0) << user;
    EXPECT_EQ(devWrite(h, "abcdef", 6), 6);
    EXPECT_EQ(devClose(h), 0);
    h = devOpen(device.c_str(), kOpenRead);
    EXPECT_EQ(devSeek(h, 0, 2), 6);
    EXPECT_EQ(devSeek(h, 2, 0), 2);
    char b[8] = {};
    EXPECT_EQ(devRead(h, b, 8), 4);
    EXPECT_STREQ(b, "cdef");
    devClose(h);
    // On a card the folder removal comes last and gives the result.
    int removed = devRemove(device.c_str());
    if (strncmp(user, "mc", 2) != 0) {
      EXPECT_EQ(removed, 0) << user;
    }
    // Whatever the removal returned, the file must no longer open.
    EXPECT_LT(devOpen(device.c_str(), kOpenRead), 0);
  }
}

// A second removal of the same folder fails because it is already gone.
TEST_F(Layer, RemoveOnACardAlsoRemovesAnEmptyFolder) {
  ASSERT_EQ(fioMkdir("mc0:/EMPTY"), 0);
  EXPECT_EQ(devRemove("mc0:/EMPTY"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/mc0/EMPTY"));
  EXPECT_LT(devRemove("mc0:/EMPTY"), 0);
}

// A folder entry gets a trailing slash and a file entry does not. At "hdd0:/" the entry itself is
// the partition and maps to the root "pfs0:/". The attribute values are taken as they stand.
TEST_F(Layer, SplitHardDiskPaths) {
  FileEntry folder{}, file{};
  strcpy(folder.name, "SAVES");
  folder.info.attributes = 0x8427;
  strcpy(file.name, "GAME.ELF");
  file.info.attributes = 0x8497;
  char mount[kPartitionNameSize], pfs[kMaxPath + 1];
  struct Case {
    const char* path;
    const FileEntry* entry;
    int result;
    const char* mount;
    const char* pfs;
  } cases[] = {
      {"hdd0:/+APPS/", &folder, 0, "hdd0:+APPS", "pfs0:/SAVES/"},
      {"hdd0:/+APPS/TOOLS/", &file, 0, "hdd0:+APPS", "pfs0:/TOOLS/GAME.ELF"},
      {"hdd0:/", &folder, 0, "hdd0:SAVES", "pfs0:/"},
      {"hdd0:/+APPS", nullptr, -1, "", ""},
      {"mass:/x/", &file, -1, "", ""},
  };
  for (const Case& c : cases) {
    mount[0] = pfs[0] = '\0';
    EXPECT_EQ(splitHddPath(c.path, c.entry, mount, pfs), c.result) << c.path;
    EXPECT_STREQ(mount, c.mount) << c.path;
    EXPECT_STREQ(pfs, c.pfs) << c.path;
  }
  // Null outputs are accepted when the path alone names a partition and a file.
  EXPECT_EQ(splitHddPath("hdd0:/+APPS/x", nullptr, nullptr, nullptr), 0);
}

// The canary sits right after the device buffer, so any write past kMaxPath + 1 bytes would change
// it.
TEST_F(Layer, HostileLongPathsFailWithoutOverflow) {
  struct Guarded {
    char device[kMaxPath + 1];
    char canary[16];
  } g;
  memset(g.canary, 0x5A, sizeof g.canary);
  std::string longPath = "mass:/" + std::string(5000, 'x');
  EXPECT_LT(resolveDevicePath(longPath.c_str(), g.device), 0);
  EXPECT_STREQ(g.device, "");
  std::string longPart = "hdd0:/" + std::string(300, 'p') + "/file";
  EXPECT_LT(resolveDevicePath(longPart.c_str(), g.device), 0);
  // "mass:" plus kMaxPath - 5 letters is exactly kMaxPath characters. It still fits, together with
  // its terminator.
  std::string exact = "mass:" + std::string(kMaxPath - 5, 'y');
  EXPECT_EQ(resolveDevicePath(exact.c_str(), g.device), kResolveOther);
  EXPECT_EQ(strlen(g.device), (size_t)kMaxPath);
  for (char c : g.canary) EXPECT_EQ(c, 0x5A);
  char mount[kPartitionNameSize], pfs[kMaxPath + 1];
  // A partition name of 300 characters and a path of 3000 characters both fail the split.
  EXPECT_EQ(splitHddPath(longPart.c_str(), nullptr, mount, pfs), -1);
  std::string longSplit = "hdd0:/P/" + std::string(3000, 'z');
  EXPECT_EQ(splitHddPath(longSplit.c_str(), nullptr, mount, pfs), -1);
  EXPECT_LT(devOpen(longPath.c_str(), kOpenRead), 0);
  EXPECT_LT(mountPartitionSlot(("hdd0:" + std::string(400, 'm')).c_str()), 0);
}

// Each escape uses ".." in a different form. The test passes if either the resolve refuses the
// path or the open of the result fails.
TEST_F(Layer, PathsThatClimbOutOfADeviceOpenNothing) {
  // A real file where each escape would land: beside the device folders.
  put("secret.txt", "outside");
  std::filesystem::create_directories(dir + "/host");
  put("mass/sub/inside.txt", "in");
  for (const char* user : {"mass:../secret.txt", "mass:/../secret.txt", "mass:sub/../../secret.txt",
                           "mass:..\\secret.txt", "mass0:/sub/../../secret.txt", "host:../secret.txt",
                           "mc0:/../secret.txt", "cdfs:/../secret.txt"}) {
    char device[kMaxPath + 1];
    const int resolved = resolveDevicePath(user, device);
    EXPECT_TRUE(resolved < 0 || devOpen(device, kOpenRead) < 0) << user;
  }
  // The same file is reachable by its own name inside the device.
  EXPECT_GE(devOpen("mass:sub/inside.txt", kOpenRead), 0);
}
