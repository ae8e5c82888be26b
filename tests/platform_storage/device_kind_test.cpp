// A kind of device is one DeviceKind and one line in the device table: a
// stub kind registered here is opened, read, listed and refused changes by
// both file services' ordinary calls, with nothing else touched. A kind of
// card or of hard disk is one CardKind or DiskKind and its claim: the stub
// ones are reached by the card service, the hard-disk library, the mount
// calls and the game-information module as well as by the file services.
#include <cstring>
#include <string>

#include "console_fixture.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/iop.h"
#include "platform/mcserv.h"
#include "platform/host/cards/card_kind.h"
#include "platform/host/disks/disk_kind.h"
#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"

using namespace storage;

namespace {

// The stub's only file: its 19 characters, without the terminator, are what every read and listing
// below reports.
constexpr char kGreeting[] = "hello from the stub";

int openStub(Node& node, int flags, OpenFile& out) {
  // The mode bits are checked before the path, so opening "greeting" or a missing file for writing
  // both give the read-only error.
  if ((flags & 3) != kFioRead) return kFioErrReadOnly;
  if (node.pcPath != "greeting") return kFioErrNotFound;
  out.node = node;
  out.flags = flags;
  return 0;
}

int readStub(OpenFile& f, void* buffer, int size) {
  // Bytes left, not counting the terminator: at pos 0 and size 64, n is 19 and pos becomes 19, and
  // the next call returns 0 as end of file. No terminator is copied, so callers zero their
  // buffers.
  const int64_t left = (int64_t)sizeof kGreeting - 1 - f.pos;
  const int n = (int)std::min<int64_t>(size, left);
  if (n <= 0) return 0;
  std::memcpy(buffer, kGreeting + f.pos, (size_t)n);
  f.pos += n;
  return n;
}

// Every folder lists the same single entry, whatever node is asked.
int listStub(Node&, std::vector<DirItem>& items) {
  DirItem d;
  d.name = "greeting";
  d.size = sizeof kGreeting - 1;
  items.push_back(d);
  return 0;
}

// Only open, read and list are given; the test expects seek and write on its handles to answer as
// a bad descriptor.
const DeviceKind kStubKind{
    .name = "stub",
    .open = openStub,
    .read = readStub,
    .list = listStub,
};

int resolveStub(Node& node, std::string_view rel) {
  node.kind = &kStubKind;
  node.readOnly = true;
  // Leading slashes are dropped: "/greeting" becomes "greeting", while "" or "///" become the
  // empty string.
  node.pcPath = std::string(rel.substr(rel.find_first_not_of('/') == std::string_view::npos
                                           ? rel.size()
                                           : rel.find_first_not_of('/')));
  return 0;
}

struct StubDevice : ConsoleFolder {};

TEST_F(StubDevice, TheServicesCallThroughItsKind) {
  boot();
  // Registered after boot() so the console reset does not come between registering and use.
  registerDevice("stub0:", false, resolveStub);

  const int fd = fioOpen("stub0:/greeting", kFioRead);
  ASSERT_GE(fd, 0);
  char buffer[64] = {};
  EXPECT_EQ(fioRead(fd, buffer, sizeof buffer), (int)sizeof kGreeting - 1);
  EXPECT_STREQ(buffer, kGreeting);
  // What the kind leaves out answers as such a device does.
  EXPECT_EQ(fioLseek(fd, 0, kFioSeekSet), kFioErrBadDescriptor);
  EXPECT_EQ(fioWrite(fd, "x", 1), kFioErrBadDescriptor);
  EXPECT_EQ(fioClose(fd), 0);

  EXPECT_EQ(fioOpen("stub0:/other", kFioRead), kFioErrNotFound);
  // Write mode is refused by openStub itself, before any path check.
  EXPECT_EQ(fioOpen("stub0:/greeting", kFioWrite), kFioErrReadOnly);
  EXPECT_EQ(fioRemove("stub0:/greeting"), kFioErrReadOnly);

  const int dir = fioDopen("stub0:/");
  ASSERT_GE(dir, 0);
  FioDirent record{};
  ASSERT_EQ(fioDread(dir, &record), 1);
  EXPECT_STREQ(record.name, "greeting");
  EXPECT_EQ(record.stat.size, sizeof kGreeting - 1);
  EXPECT_EQ(fioDread(dir, &record), 0);
  EXPECT_EQ(fioDclose(dir), 0);

  // A basic-service device is not the extended service's.
  Node node;
  // The device was registered with false, and the test expects the extended service's resolver not
  // to know it.
  EXPECT_EQ(resolveNode("stub0:/greeting", true, node), kFioErrNoDevice);
}

// ---- a stub card kind in slot 1 ----

std::string gStubCardMade;

// Also serves as the kind's formatted check, which is why mcGetInfo reports formatted as 1.
bool stubCardPresent(int) { return true; }
int stubCardType(int) { return kMcTypeStandard; }
int64_t stubCardFree(int) { return 42; }

// Only the root answers; each of the three entries is a folder, so mcGetDir is expected to return
// 3 with "SAVE" at index 2.
int listStubCard(int, std::string_view folder, std::vector<CardEntry>& out) {
  if (!folder.empty() && folder != "/") return kFioErrNotFound;
  out.clear();
  for (const char* name : {".", "..", "SAVE"}) {
    CardEntry e;
    e.cardName = name;
    e.folder = true;
    out.push_back(e);
  }
  return 0;
}

// Records the path handed to the kind, so the test can check that "/NEW" arrives unchanged.
int makeStubCardFolder(int, std::string_view path) {
  gStubCardMade = std::string(path);
  return 0;
}

// These return file-service errors; the test expects the card service to report them as
// kMcErrNotFound and kMcErrNoSpace.
int removeFromStubCard(int, std::string_view) { return kFioErrNotFound; }
int setStubCardInfo(int, std::string_view, const CardFileInfo&, unsigned) { return kFioErrNoSpace; }

const CardKind kStubCard{
    .name = "stub card",
    .present = stubCardPresent,
    .formatted = stubCardPresent,
    .type = stubCardType,
    .freeUnits = stubCardFree,
    .resolve = resolveStub,
    .listing = listStubCard,
    .makeFolder = makeStubCardFolder,
    .remove = removeFromStubCard,
    .setInfo = setStubCardInfo,
};

// Port 1 only, so port 0 keeps whatever kind serves it otherwise; with no card in the folder, the
// test expects no card there.
bool claimsSlotOne(int port) { return port == 1; }

struct StubCard : ConsoleFolder {
  void TearDown() override {
    // The stub kind is forgotten before the base teardown, so its registration does not carry into
    // later tests.
    forgetCardKind(kStubCard);
    ConsoleFolder::TearDown();
  }
  int result() {
    // -999 marks a result that mcSync never filled in; mcSync is expected to return 1 once the
    // call has finished.
    int r = -999;
    EXPECT_EQ(mcSync(&r), 1);
    return r;
  }
};

TEST_F(StubCard, TheCardServicesCallThroughItsKind) {
  boot();
  registerCardKind(kStubCard, claimsSlotOne);
  ASSERT_EQ(mcInit(), 0);

  int type = 0, free = 0, formatted = 0;
  mcGetInfo(1, 0, &type, &free, &formatted);
  EXPECT_EQ(result(), kMcNewCard);
  EXPECT_EQ(free, 42);
  EXPECT_EQ(formatted, 1);

  CardFileInfo table[8] = {};
  mcGetDir(1, 0, "/*", 8, table);
  ASSERT_EQ(result(), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(table[2].entryName), "SAVE");

  mcMkDir(1, 0, "/NEW");
  EXPECT_EQ(result(), 0);
  EXPECT_EQ(gStubCardMade, "/NEW");
  mcDelete(1, 0, "/SAVE");
  EXPECT_EQ(result(), kMcErrNotFound);
  CardFileInfo info{};
  mcSetFileInfo(1, 0, "/SAVE", &info, kMcInfoName);
  EXPECT_EQ(result(), kMcErrNoSpace);

  // The file service reaches the entries the kind resolves.
  const int fd = fioOpen("mc1:/greeting", kFioRead);
  ASSERT_GE(fd, 0);
  char buffer[64] = {};
  EXPECT_EQ(fioRead(fd, buffer, sizeof buffer), (int)sizeof kGreeting - 1);
  EXPECT_STREQ(buffer, kGreeting);
  EXPECT_EQ(fioClose(fd), 0);

  // The other slot keeps its own kind: no card there.
  mcGetInfo(0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(result(), kMcErrNoCard);
}

// ---- a stub hard disk ----

std::string gStubPartitionMade;

// One partition, "+STUB"; the test expects it listed as "STUB" in the common group, and 12345 as
// the disk's total sectors.
Disk loadStubDisk() {
  Disk disk;
  disk.present = disk.formatted = true;
  disk.sizeMb = 1024;
  disk.sectors = 12345;
  Partition p;
  p.name = "+STUB";
  p.sizeMb = 128;
  disk.parts.push_back(p);
  return disk;
}

int addStubPartition(Disk&, const std::string& name, uint32_t sizeMb) {
  gStubPartitionMade = name;
  // The size is returned as the result so the test can see that 256 reached the kind.
  return (int)sizeMb;
}

int stubPartitionPlace(const std::string&) { return 0; }

// The values 4096 and 77 come back through the pfs0: devctl calls once the partition is mounted.
int stubFreeZones(const std::string&, uint32_t& zoneSize, uint64_t& freeZones) {
  zoneSize = 4096;
  freeZones = 77;
  return 0;
}

// Read back through the RPC call at the end of the disk test.
int stubGameInfo(const std::string&, std::string& title, std::string& startup, uint32_t& dvd) {
  title = "Stub Game";
  startup = "STUB_000.01";
  dvd = 1;
  return 0;
}

const DiskKind kStubDisk{
    .name = "stub disk",
    .load = loadStubDisk,
    .addPartition = addStubPartition,
    .partitionPlace = stubPartitionPlace,
    .preparePartition = stubPartitionPlace,
    .freeZones = stubFreeZones,
    .resolveFiles = resolveStub,
    .gameInfo = stubGameInfo,
};

// Always claims the disk.
bool claimsTheDisk() { return true; }

struct StubDisk : ConsoleFolder {
  void TearDown() override {
    forgetDiskKind(kStubDisk);
    ConsoleFolder::TearDown();
  }
};

TEST_F(StubDisk, TheDiskServicesCallThroughItsKind) {
  boot();
  registerDiskKind(kStubDisk, claimsTheDisk);

  EXPECT_EQ(hddCheckFormatted(), 0);
  HddFsEntry list[4] = {};
  ASSERT_EQ(hddGetFilesystemList(list, 4), 1);
  EXPECT_STREQ(list[0].name, "STUB");
  EXPECT_EQ(list[0].group, kHddGroupCommon);
  EXPECT_EQ(hddMakeFilesystem(256, "NEW", kHddGroupApplication), 256);
  EXPECT_EQ(gStubPartitionMade, "NEW");
  EXPECT_EQ(xioHddTotalSectors("hdd0:"), 12345);

  ASSERT_EQ(xioMount("pfs0:", "hdd0:+STUB", kXioMountReadOnly), 0);
  EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlZoneSize), 4096);
  EXPECT_EQ(xioDevctl("pfs0:", kXioDevctlFreeZones), 77);
  const int fd = xioOpen("pfs0:/greeting", kFioRead);
  ASSERT_GE(fd, 0);
  char buffer[64] = {};
  EXPECT_EQ(xioRead(fd, buffer, sizeof buffer), (int)sizeof kGreeting - 1);
  EXPECT_STREQ(buffer, kGreeting);
  EXPECT_EQ(xioClose(fd), 0);
  EXPECT_EQ(xioUmount("pfs0:"), 0);

  ASSERT_EQ(iopRpcInit(), 0);
  RpcClient client;
  ASSERT_EQ(iopRpcBind(&client, 0x0D0D0D0D), 0);
  // The 33-byte request is "+STUB" padded with zeros.
  char send[33] = "+STUB";
  uint8_t recv[120] = {};
  ASSERT_EQ(iopRpcCall(&client, 4, send, 33, recv, 120), 0);
  int32_t result;
  // As the test reads the reply: an int32 result first, the title 33 bytes after it, and the
  // startup name 98 bytes after it.
  memcpy(&result, recv, 4);
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(recv + 4 + 33), "Stub Game");
  EXPECT_STREQ(reinterpret_cast<char*>(recv + 4 + 98), "STUB_000.01");
}

}  // namespace
