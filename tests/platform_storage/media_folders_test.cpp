// console.cfg may put a folder from elsewhere in a card slot or the drive:
// the card and disc services then work on that folder, and paths stay
// inside it.
#include <cstring>
#include <string>

#include "console_fixture.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/host/files/storage_host.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/mcserv.h"

namespace {

struct MediaFolders : ConsoleFolder {
  int sync() {
    int result = -999;
    EXPECT_EQ(mcSync(&result), 1);
    return result;
  }
  std::string readAll(const char* devicePath) {
    const int fd = fioOpen(devicePath, kFioRead);
    if (fd < 0) return "<none>";
    std::string out;
    char buf[256];
    for (int n; (n = fioRead(fd, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    fioClose(fd);
    return out;
  }
};

TEST_F(MediaFolders, CardSlotsHoldFoldersFromElsewhere) {
  makeFolder("cards");
  ASSERT_EQ(storage::cardFormat(path("cards/emulator0"), 1767225600), 0);
  ASSERT_EQ(storage::cardFormat(path("other1"), 1767225600), 0);
  put("cards/emulator0/SAVE/DATA", "from the emulator");
  // One relative to the console folder, one absolute.
  boot("mc0 = cards/emulator0\nmc1 = " + path("other1") + "\n");

  int type = 0, freeCount = 0, formatted = 0;
  for (int port : {0, 1}) {
    mcGetInfo(port, 0, &type, &freeCount, &formatted);
    EXPECT_EQ(sync(), -1) << port;  // a card newly in the slot
    EXPECT_EQ(formatted, 1) << port;
  }
  EXPECT_EQ(readAll("mc0:/SAVE/DATA"), "from the emulator");
  mcMkDir(1, 0, "/SAVE");
  EXPECT_EQ(sync(), 0);
  const int fd = fioOpen("mc1:/SAVE/NEW", kFioWrite | kFioCreate);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fioWrite(fd, "abc", 3), 3);
  fioClose(fd);
  EXPECT_EQ(get("other1/SAVE/NEW"), "abc");
  // The console's own card folders are left alone, and a path cannot climb
  // out of the named folder.
  EXPECT_FALSE(exists("mc0"));
  EXPECT_FALSE(exists("mc1"));
  EXPECT_LT(fioOpen("mc0:/../../other1/SAVE/NEW", kFioRead), 0);
  EXPECT_EQ(storage::cardFolder(0), path("cards/emulator0"));
}

TEST_F(MediaFolders, DriveHoldsADiscFolderFromElsewhere) {
  put("discs/game/SYSTEM.CNF", "BOOT2 = cdrom0:\\GAME.ELF;1\r\n");
  boot("cdrom0 = discs/game\n");
  EXPECT_EQ(cdGetDiscType(), kCdTypePs2Dvd);
  EXPECT_EQ(readAll("cdfs:/SYSTEM.CNF"), "BOOT2 = cdrom0:\\GAME.ELF;1\r\n");
  EXPECT_EQ(storageHostDiscImage(), "");
}

TEST_F(MediaFolders, NamesThatAreNothingLeaveTheSlotAndDriveEmpty) {
  formatCard(0);
  put("cdrom0/SYSTEM.CNF", "x");
  boot("mc0 = nowhere\ncdrom0 = nowhere\n");
  mcGetInfo(0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(sync(), kMcErrNoCard);
  EXPECT_EQ(cdGetDiscType(), kCdTypeNone);
}

}  // namespace
