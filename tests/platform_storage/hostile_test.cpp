// Console folders are not trusted: links in place of the virtual console's
// own files, special files, and folders swapped while they are used must
// never reach, change or hang on anything outside the console folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console_fixture.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/iop.h"
#include "platform/mcserv.h"

namespace {

// Fixture that adds a folder beside the console folder, holding a canary file. After each hostile
// step, a test reads that folder back to prove nothing reached it.
struct Hostile : ConsoleFolder {
  std::string outside;
  void SetUp() override {
    ConsoleFolder::SetUp();
    // The folder sits beside the console folder rather than inside it, so a single ".." or a link
    // that escapes the console folder lands here and shows up as changed or extra files.
    outside = dir + "-outside";
    std::filesystem::create_directories(outside);
    formatCard(0);
    for (const char* f : {"mass", "cdrom0"}) makeFolder(f);
    boot("disc = ps2dvd\nhdd = yes\n");
    formatDisk();
    // A positive result means the partition was made. The partition table file this writes is what
    // two later cases replace.
    ASSERT_GT(hddMakeFilesystem(128, "P", kHddGroupCommon), 0);
    outsideFile("canary.txt", "canary");
    // A hang is a failure, not a stuck run.
    alarm(60);
  }
  void TearDown() override {
    // Cancels the pending alarm so it cannot fire during a later test.
    alarm(0);
    ConsoleFolder::TearDown();
    std::error_code ec;
    // The error_code overload keeps a missing or half-removed folder from throwing during
    // teardown.
    std::filesystem::remove_all(outside, ec);
  }
  void outsideFile(const std::string& name, const std::string& text) const {
    FILE* f = fopen((outside + "/" + name).c_str(), "wb");
    fputs(text.c_str(), f);
    fclose(f);
  }
  std::string outsideText(const std::string& name) const {
    std::string s;
    // An unreadable or deleted file yields an empty string, so the canary comparisons fail instead
    // of crashing.
    if (FILE* f = fopen((outside + "/" + name).c_str(), "rb")) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
      fclose(f);
    }
    return s;
  }
  int sync() {
    // If mcSync leaves result untouched, -999 comes back, and that can never match an expected 0,
    // 3 or error code.
    int result = -999;
    mcSync(&result);
    return result;
  }
  void fifo(const std::string& rel) {
    // mkfifo makes no parent folders, so they are made first. For example,
    // "mc0/SAVE/_pcsx2_meta/DATA" needs _pcsx2_meta to exist.
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    ASSERT_EQ(mkfifo(path(rel).c_str(), 0666), 0) << rel;
  }
  void writeCardFile(const char* p, const std::string& text) {
    // Writing through fioOpen makes the console code itself write the card's index and meta
    // records for the file, which put would not.
    int fd = fioOpen(p, kFioWrite | kFioCreate | kFioTruncate);
    ASSERT_GT(fd, 0) << p;
    fioWrite(fd, text.data(), (int)text.size());
    fioClose(fd);
  }
};

}  // namespace

TEST_F(Hostile, LinksInPlaceOfTheConsolesOwnFilesChangeNothingOutside) {
  outsideFile("HELLO.ELF", "outside program");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> act;
  } cases[] = {
      {"card index temporary file",
       [&] {
         makeFolder("mc0/SYS-CONF");
         // The index's temporary name is a link to the canary, so writing a new card file, which
         // rewrites the index, must not follow it.
         link(outside + "/canary.txt", "mc0/SYS-CONF/_pcsx2_index.tmp");
       },
       [&] { writeCardFile("mc0:/SYS-CONF/NEW.DAT", "new"); }},
      {"card meta folder, attributes",
       [&] {
         makeFolder("mc0/APPS");
         writeCardFile("mc0:/APPS/HELLO.ELF", "card program");
         // The outside folder also holds HELLO.ELF with "outside program", so a meta record for
         // the card's HELLO.ELF written through this link would overwrite that file.
         link(outside, "mc0/APPS/_pcsx2_meta");
       },
       [&] {
         CardFileInfo info{};
         info.attributes = 0x8C97;
         mcSetFileInfo(0, 0, "/APPS/HELLO.ELF", &info, kMcInfoAttributes);
         // The result is not checked; only the outside files are judged afterwards.
         sync();
       }},
      {"card meta folder, delete", [] {},
       [&] {
         // The arrange step of this case is empty. It relies on the _pcsx2_meta link left by the
         // previous case, and the delete must still succeed.
         mcDelete(0, 0, "/APPS/HELLO.ELF");
         EXPECT_EQ(sync(), 0);
       }},
      {"partition table temporary file",
       [&] { link(outside + "/canary.txt", "hdd0/virtual-hard-disk-partition-table.txt.tmp"); },
       [&] { EXPECT_GT(hddMakeFilesystem(128, "NEW", kHddGroupCommon), 0); }},
      {"game header", [&] { makeFolder("hdd0/+P"); link(outside + "/canary.txt", "hdd0/+P/hdloader_header.bin"); },
       [&] { storage::writeHdlHeader("+P", "Game", "SLUS_000.01", 0x14); }},
  };
  // Cases run in array order in one console folder, so each sees what earlier cases planted. After
  // every case, both outside files must keep their text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    c.act();
    EXPECT_EQ(outsideText("canary.txt"), "canary");
    EXPECT_EQ(outsideText("HELLO.ELF"), "outside program");
  }
  // The index was written beside the link, not through it.
  EXPECT_NE(get("mc0/SYS-CONF/_pcsx2_index").find("NEW.DAT"), std::string::npos);
  // The delete in the third case removed the card file even though its meta folder was a link.
  EXPECT_FALSE(exists("mc0/APPS/HELLO.ELF"));
}

// A card folder swapped for a link while a file in it is being written:
// the card's own records of that folder (its index and meta records, written
// when the file is closed) are never written where the link leads.
TEST_F(Hostile, ACardFolderSwappedForALinkWhileAFileIsWrittenWritesNothingOutside) {
  makeFolder("mc0/DATA");
  writeCardFile("mc0:/DATA/OLD.DAT", "old");
  // The file stays open across the swap below, so the records written at close are made after the
  // folder has become a link.
  const int fd = fioOpen("mc0:/DATA/NEW.DAT", kFioWrite | kFioCreate | kFioTruncate);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fioWrite(fd, "first", 5), 5);
  // The real folder is moved aside and a link to the outside takes its name. The open descriptor
  // keeps pointing at the real folder.
  std::filesystem::rename(path("mc0/DATA"), path("mc0/DATA.real"));
  link(outside, "mc0/DATA");
  fioWrite(fd, "second", 6);
  fioClose(fd);
  // Any entry besides the canary means an index or meta record went through the link.
  for (const auto& e : std::filesystem::directory_iterator(outside))
    EXPECT_TRUE(e.path().filename() == "canary.txt") << e.path().filename() << " written outside";
  EXPECT_EQ(outsideText("canary.txt"), "canary");
}

TEST_F(Hostile, SpecialFilesNeitherHangNorExhaustMemory) {
  makeFolder("mc0/SAVE");
  writeCardFile("mc0:/SAVE/DATA", "data");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> act;
  } cases[] = {
      {"FIFO as a folder's index",
       [&] {
         // The index is removed first because mkfifo fails on an existing name, and fifo asserts
         // success.
         std::filesystem::remove(path("mc0/SAVE/_pcsx2_index"));
         fifo("mc0/SAVE/_pcsx2_index");
       },
       [&] {
         std::vector<CardFileInfo> t(8);
         mcGetDir(0, 0, "/SAVE/*", 8, t.data());
         // Opening a FIFO for reading blocks until a writer appears, so a hang here is caught by
         // the alarm from SetUp. The listing must still complete.
         EXPECT_EQ(sync(), 3);
       }},
      {"FIFO as a meta file", [&] { fifo("mc0/SAVE/_pcsx2_meta/DATA"); },
       [&] { EXPECT_GT(fioOpen("mc0:/SAVE/DATA", kFioRead), 0); }},
      {"FIFO as the disc's start file", [&] { fifo("cdrom0/SYSTEM.CNF"); },
       [&] { EXPECT_EQ(fioOpen("cdrom0:\\SYSTEM.CNF;1", kFioRead), kFioErrAccess); }},
      {"FIFO as a file on a stick", [&] { fifo("mass/SKIN.JPG"); },
       [&] { EXPECT_EQ(fioOpen("mass:SKIN.JPG", kFioRead), kFioErrAccess); }},
      {"/dev/zero as a folder's index",
       [&] {
         std::filesystem::remove(path("mc0/SAVE/_pcsx2_index"));
         // Reading /dev/zero never reaches end of file, so an index read until end of file would
         // hang or keep growing.
         link("/dev/zero", "mc0/SAVE/_pcsx2_index");
       },
       [&] {
         std::vector<CardFileInfo> t(8);
         mcGetDir(0, 0, "/SAVE/*", 8, t.data());
         EXPECT_EQ(sync(), 3);
       }},
      {"/dev/zero as the partition table",
       [&] {
         // The real table is moved aside so its name can take the link. loadDisk must then report
         // the disk as unformatted.
         std::filesystem::rename(path("hdd0/virtual-hard-disk-partition-table.txt"), path("table.bak"));
         link("/dev/zero", "hdd0/virtual-hard-disk-partition-table.txt");
       },
       [&] { EXPECT_FALSE(storage::loadDisk().formatted); }},
      {"FIFO as the partition table",
       [&] {
         std::filesystem::remove(path("hdd0/virtual-hard-disk-partition-table.txt"));
         fifo("hdd0/virtual-hard-disk-partition-table.txt");
       },
       [&] { EXPECT_FALSE(storage::loadDisk().formatted); }},
      {"FIFO as the superblock",
       [&] {
         std::filesystem::remove(path("mc0/_pcsx2_superblock"));
         fifo("mc0/_pcsx2_superblock");
       },
       [&] {
         int type = 0, free = 0, formatted = 0;
         mcGetInfo(0, 0, &type, &free, &formatted);
         // A superblock that cannot be read as a file makes the card answer as unformatted.
         EXPECT_EQ(sync(), kMcUnformatted);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    c.act();
  }
}

// A folder swapped for a link to the outside by a second thread, as fast as
// it can: no open may ever read the outside file.
TEST_F(Hostile, FoldersSwappedWhileOpeningNeverLeadOutside) {
  put("mass/dir/secret.txt", "inside");
  outsideFile("secret.txt", "OUTSIDE");
  link(outside, "mass/other");
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    // RENAME_EXCHANGE swaps the two names atomically, so at any moment mass/dir is either the real
    // folder or the link to the outside.
    std::string a = path("mass/dir"), b = path("mass/other");
    while (!stop) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  int insideReads = 0, outsideReads = 0;
  for (int i = 0; i < 20000; ++i) {
    int fd = fioOpen("mass:dir/secret.txt", kFioRead);
    // Opens that fail while the swap is in progress are allowed; only reading the outside file is
    // a failure.
    if (fd < 0) continue;
    char buf[16] = {};
    fioRead(fd, buf, sizeof buf - 1);
    fioClose(fd);
    (strcmp(buf, "OUTSIDE") == 0 ? outsideReads : insideReads)++;
  }
  stop = true;
  flipper.join();
  EXPECT_EQ(outsideReads, 0);
  // Some opens must succeed, which shows the loop really tested opens while the real folder was in
  // place.
  EXPECT_GT(insideReads, 0);
}

TEST_F(Hostile, PartitionFolderSwappedAfterMountingIsRefused) {
  put("hdd0/+P/secret.txt", "inside");
  outsideFile("secret.txt", "OUTSIDE");
  ASSERT_EQ(xioMount("pfs0:", "hdd0:+P", kXioMountReadWrite), 0);
  int fd = xioOpen("pfs0:/secret.txt", kFioRead);
  ASSERT_GE(fd, 0);
  xioClose(fd);
  // The folder behind the mounted pfs0 is moved and replaced by a link, after the first open has
  // succeeded.
  std::filesystem::rename(path("hdd0/+P"), path("hdd0-P.real"));
  link(outside, "hdd0/+P");
  EXPECT_LT(xioOpen("pfs0:/secret.txt", kFioRead), 0);
  EXPECT_LT(xioOpen("pfs0:/new.txt", kFioWrite | kFioCreate), 0);
  // The refused create must also leave no file at the link's target.
  EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
}
