// The basic file service: files, folders, records, device gating, control
// calls and the descriptor limit.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/fileio.h"
#include "platform/host/input/input_host.h"

namespace {
// Every test here starts from the same setup: empty mass, host and rom0 folders, a formatted card
// in slot 0 holding a DATA folder, and a boot with a fixed clock that the timestamp test checks
// against.
struct BasicService : ConsoleFolder {
  void SetUp() override {
    ConsoleFolder::SetUp();
    for (const char* f : {"mass", "host", "rom0"}) makeFolder(f);
    formatCard(0);
    makeFolder("mc0/DATA");
    boot("clock = 2024-03-01 12:00:00\n");
  }
  // Reads in 7-byte pieces, so "hello WORLD" (11 bytes) takes a full piece and then 4 more. A
  // failed open returns the error code in angle brackets, so a failure shows up in the compared
  // text.
  std::string readAll(const char* p) {
    int fd = fioOpen(p, kFioRead);
    if (fd < 0) return "<" + std::to_string(fd) + ">";
    std::string out;
    char buf[7];
    int n;
    while ((n = fioRead(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    fioClose(fd);
    return out;
  }
  // Collects records until fioDread returns zero or less. A folder that will not open gives an
  // empty list.
  std::vector<FioDirent> list(const char* p) {
    std::vector<FioDirent> out;
    int fd = fioDopen(p);
    if (fd < 0) return out;
    FioDirent d;
    while (fioDread(fd, &d) > 0) out.push_back(d);
    fioDclose(fd);
    return out;
  }
};
}  // namespace

TEST_F(BasicService, WriteReadSeekOnEveryWritableDevice) {
  for (const char* p : {"mass:a.bin", "host:a.bin", "mc0:/DATA/a.bin"}) {
    SCOPED_TRACE(p);
    int fd = fioOpen(p, kFioWrite | kFioCreate | kFioTruncate);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(fioWrite(fd, "hello world", 11), 11);
    EXPECT_EQ(fioLseek(fd, 0, kFioSeekEnd), 11);
    EXPECT_EQ(fioLseek(fd, 6, kFioSeekSet), 6);
    EXPECT_EQ(fioWrite(fd, "WORLD", 5), 5);
    // Trace: the write of "WORLD" at 6 leaves the cursor at 11, so -5 from the current position
    // lands back on 6.
    EXPECT_EQ(fioLseek(fd, -5, kFioSeekCur), 6);
    EXPECT_EQ(fioClose(fd), 0);
    EXPECT_EQ(readAll(p), "hello WORLD");
    fd = fioOpen(p, kFioWrite | kFioAppend);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(fioWrite(fd, "!", 1), 1);
    fioClose(fd);
    EXPECT_EQ(readAll(p), "hello WORLD!");
    // Opening with truncate but without create or append empties the file and writes nothing.
    fd = fioOpen(p, kFioWrite | kFioTruncate);
    fioClose(fd);
    EXPECT_EQ(readAll(p), "");
  }
  // The last truncate shows through on the host's folder.
  EXPECT_EQ(get("mass/a.bin"), "");
  EXPECT_TRUE(exists("mc0/DATA/a.bin"));
}

TEST_F(BasicService, ErrorsOfOpenAndEntries) {
  makeFolder("mass/dir");
  struct Case {
    const char* path;
    int flags;
    int result;
  } cases[] = {
      {"mass:missing.txt", kFioRead, kFioErrNotFound},
      {"mass:dir", kFioRead, kFioErrIsFolder},
      {"mass:nodir/x.txt", kFioWrite | kFioCreate, kFioErrNotFound},
      {"rom0:new.txt", kFioWrite | kFioCreate, kFioErrReadOnly},
      {"mass1:x.txt", kFioRead, kFioErrNoDevice},
      {"xyz:/imaginary/hypothetical/doesn't.exist", kFioRead, kFioErrNoDevice},
      {"mass:x.txt", 0, kFioErrInvalid},
      {"mc1:/x", kFioRead, kFioErrNoDevice},  // empty slot
      // An exclusive create never opens what is there, and only folder
      // devices offer it.
      {"mass:dir", kFioWrite | kFioCreate | kFioTruncate | kFioExclusive, kFioErrExists},
      {"mass:kept.txt", kFioWrite | kFioCreate | kFioTruncate | kFioExclusive, kFioErrExists},
      {"mass:kept.txt", kFioWrite | kFioExclusive, kFioErrInvalid},
      {"mc0:/new.txt", kFioWrite | kFioCreate | kFioExclusive, kFioErrInvalid},
  };
  // The file must exist before the loop so the exclusive cases meet a file that is already there.
  put("mass/kept.txt", "kept");
  for (const Case& c : cases) EXPECT_EQ(fioOpen(c.path, c.flags), c.result) << c.path;
  // The refused exclusive creates left the existing file unchanged, and the refused card create
  // made nothing.
  EXPECT_EQ(get("mass/kept.txt"), "kept");
  EXPECT_FALSE(exists("mc0/new.txt"));
  const int made = fioOpen("mass:made.txt", kFioWrite | kFioCreate | kFioTruncate | kFioExclusive);
  ASSERT_GE(made, 0);
  EXPECT_EQ(fioWrite(made, "new", 3), 3);
  EXPECT_EQ(fioClose(made), 0);
  EXPECT_EQ(get("mass/made.txt"), "new");
  EXPECT_EQ(fioMkdir("mass:dir"), kFioErrExists);
  EXPECT_EQ(fioRemove("mass:dir"), kFioErrIsFolder);
  put("mass/dir/f", "x");
  // A folder with a file in it cannot be removed. Once the file is gone, the same removal
  // succeeds.
  EXPECT_EQ(fioRmdir("mass:dir"), kFioErrNotEmpty);
  EXPECT_EQ(fioRemove("mass:dir/f"), 0);
  EXPECT_EQ(fioRmdir("mass:dir"), 0);
  EXPECT_FALSE(exists("mass/dir"));
  // 77 is not an open descriptor, and -1 never is.
  EXPECT_EQ(fioClose(77), kFioErrBadDescriptor);
  EXPECT_EQ(fioRead(-1, nullptr, 0), kFioErrBadDescriptor);
}

TEST_F(BasicService, FolderRecordsGiveKindNameSizeAndTimes) {
  put("mass/BOOT/APP.ELF", std::string(1234, 'x'));
  makeFolder("mass/BOOT/SUB");
  std::vector<FioDirent> recs = list("mass:BOOT");
  // The two dot records come first, then the file and the sub-folder in the order asserted below.
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_STREQ(recs[0].name, ".");
  EXPECT_STREQ(recs[1].name, "..");
  EXPECT_STREQ(recs[2].name, "APP.ELF");
  EXPECT_EQ(recs[2].stat.mode & kFioModeKindMask, kFioModeFile);
  EXPECT_EQ(recs[2].stat.size, 1234u);
  EXPECT_STREQ(recs[3].name, "SUB");
  EXPECT_EQ(recs[3].stat.mode & kFioModeKindMask, kFioModeFolder);
  // Entries made through the service carry the console's clock (Japan time).
  int fd = fioOpen("mass:BOOT/NEW.TXT", kFioWrite | kFioCreate);
  fioWrite(fd, "x", 1);
  fioClose(fd);
  // A leading and a trailing slash still name the same folder.
  recs = list("mass:/BOOT/");
  const FioDirent* made = nullptr;
  for (const FioDirent& d : recs)
    if (strcmp(d.name, "NEW.TXT") == 0) made = &d;
  ASSERT_NE(made, nullptr);
  // These fields come from the clock set at boot in SetUp (2024-03-01 12:00:00).
  EXPECT_EQ(made->stat.modified.year, 2024);
  EXPECT_EQ(made->stat.modified.month, 3);
  EXPECT_EQ(made->stat.modified.day, 1);
  EXPECT_EQ(made->stat.modified.hour, 12);
}

TEST_F(BasicService, DevicesWithoutTheirDriverAnswerNoDevice) {
  // With only "sio2man" given as the second boot argument, every device path fails with no device,
  // including the keyboard and folder opens.
  boot("", "sio2man");
  for (const char* p : {"mc0:/x", "mass:x", "host:x", "cdfs:/x", "usbkbd:dev"})
    EXPECT_EQ(fioOpen(p, kFioRead), kFioErrNoDevice) << p;
  EXPECT_EQ(fioDopen("mass:"), kFioErrNoDevice);
}

TEST_F(BasicService, HostRenameRequestRenamesOnTheHost) {
  put("host/dir/old.txt", "data");
  makeFolder("host/folder");
  int fd = fioOpen("host:dir\\old.txt", kFioRead);
  ASSERT_GT(fd, 0);
  std::string to = "host:dir\\new.txt";
  // The length passed includes the terminating zero. The same request also works on a folder
  // descriptor, as shown below.
  EXPECT_EQ(fioIoctl(fd, kFioHostRename, to.c_str(), (int)to.size() + 1), 0);
  fioClose(fd);
  EXPECT_EQ(get("host/dir/new.txt"), "data");
  EXPECT_FALSE(exists("host/dir/old.txt"));
  fd = fioDopen("host:folder");
  ASSERT_GT(fd, 0);
  to = "host:renamed";
  EXPECT_EQ(fioIoctl(fd, kFioHostRename, to.c_str(), (int)to.size() + 1), 0);
  fioDclose(fd);
  EXPECT_TRUE(exists("host/renamed"));
  put("mass/m.txt", "m");
  fd = fioOpen("mass:m.txt", kFioRead);
  // 11 is the length of "mass:n.txt" plus its terminating zero. The request is refused because the
  // file is on mass, not host.
  EXPECT_EQ(fioIoctl(fd, kFioHostRename, "mass:n.txt", 11), kFioErrInvalid);
  fioClose(fd);
}

TEST_F(BasicService, KeyboardDeviceControlReachesTheKeyboard) {
  // Clears the keyboard's log, so the size check below counts only this test's requests.
  hostKbdClear();
  int fd = fioOpen("usbkbd:dev", kFioRead);
  ASSERT_GT(fd, 0);
  std::vector<uint8_t> block(768, 1);
  EXPECT_EQ(fioIoctl(fd, 4, block.data(), 768), 0);
  EXPECT_EQ(fioIoctl(fd, 7, block.data(), 256), 0);
  // Request 9 is refused. The log then holds two entries, so only requests 4 and 7 were recorded.
  EXPECT_LT(fioIoctl(fd, 9, block.data(), 256), 0);
  EXPECT_EQ(fioClose(fd), 0);
  ASSERT_EQ(kbdHostMapLog().size(), 2u);
  EXPECT_EQ(kbdHostMapLog()[0].request, 4);
  EXPECT_EQ(kbdHostMapLog()[0].size, 768);
}

TEST_F(BasicService, DescriptorsRunOutWithAnErrorAndComeBack) {
  put("mass/f.txt", "f");
  std::vector<int> fds;
  int fd;
  while ((fd = fioOpen("mass:f.txt", kFioRead)) > 0 && fds.size() < 2000) fds.push_back(fd);
  EXPECT_EQ(fd, kFioErrTooManyOpen);
  EXPECT_GE(fds.size(), 300u);
  EXPECT_EQ(fioClose(fds[10]), 0);
  // The descriptor just freed is the one handed out again.
  EXPECT_EQ(fioOpen("mass:f.txt", kFioRead), fds[10]);
  for (int f : fds) fioClose(f);
}

TEST_F(BasicService, AFileThatVanishedAfterListingGivesErrors) {
  put("mass/gone.txt", "x");
  std::vector<FioDirent> before = list("mass:");
  // The dot records plus gone.txt.
  ASSERT_EQ(before.size(), 3u);
  // The file is deleted on the PC directly, not through the service, so the listing above is now
  // out of date.
  std::remove(path("mass/gone.txt").c_str());
  EXPECT_EQ(fioOpen("mass:gone.txt", kFioRead), kFioErrNotFound);
  EXPECT_EQ(fioRemove("mass:gone.txt"), kFioErrNotFound);
}

// A sized stick or host holds its size to the byte, every file counted, files
// in sub-folders too; without a size neither fills up.
TEST_F(BasicService, SizedStickAndHostHoldTheirSizeToTheByte) {
  boot("mass_size_mb = 1\nhost_size_mb = 2\n");
  const struct {
    const char* device;
    const char* pcFolder;
    int64_t bytes;
  } cases[] = {{"mass:", "mass", 1 << 20}, {"host:", "host", 2 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    // A 1000-byte file in a sub-folder counts against the size before anything is written.
    put(std::string(c.pcFolder) + "/sub/old", std::string(1000, 'o'));
    const std::string name = std::string(c.device) + "fill";
    int fd = fioOpen(name.c_str(), kFioWrite | kFioCreate);
    ASSERT_GT(fd, 0);
    // For mass, 1048576 - 1000 = 1047576 bytes fill the device exactly. One more byte then fails.
    const std::string rest((size_t)(c.bytes - 1000), 'f');
    EXPECT_EQ(fioWrite(fd, rest.data(), (int)rest.size()), (int)rest.size());
    EXPECT_EQ(fioWrite(fd, "x", 1), kFioErrNoSpace);
    fioClose(fd);
    // Overwriting in place takes no more room.
    fd = fioOpen(name.c_str(), kFioWrite);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(fioWrite(fd, "over", 4), 4);
    fioClose(fd);
  }
  // Without a size setting, mass accepts a new file even though its folder still holds the full
  // megabyte.
  boot("");
  int fd = fioOpen("mass:more", kFioWrite | kFioCreate);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(fioWrite(fd, "more", 4), 4);
  fioClose(fd);
}
