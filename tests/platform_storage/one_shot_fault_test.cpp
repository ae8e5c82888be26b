// One write or close that fails while the program goes on: the failing call
// answers the error, the calls around it do their work, and a close tells
// whether what was written is stored.
#include <filesystem>
#include <string>

#include "console_fixture.h"
#include "platform/fileio.h"

namespace {
struct OneShotFault : ConsoleFolder {
  void SetUp() override {
    ConsoleFolder::SetUp();
    for (const char* f : {"mass", "host"}) makeFolder(f);
    formatCard(0);
    makeFolder("mc0/DATA");
  }
};

const char* const kFiles[] = {"mass:a.bin", "host:a.bin", "mc0:/DATA/a.bin"};
}  // namespace

// A folder card stores a written file's size and time in its index when the
// file is closed: a close whose index cannot be written fails.
TEST_F(OneShotFault, ACloseWhoseCardRecordsCannotBeWrittenFails) {
  boot("clock = 2024-03-01 12:00:00\n");
  int fd = fioOpen("mc0:/DATA/a.bin", kFioWrite | kFioCreate | kFioTruncate);
  ASSERT_GT(fd, 0);
  ASSERT_EQ(fioWrite(fd, "hello", 5), 5);
  put("mc0/DATA/_pcsx2_index.tmp/keep", "k");
  EXPECT_LT(fioClose(fd), 0);
  std::filesystem::remove_all(path("mc0/DATA/_pcsx2_index.tmp"));
  fd = fioOpen("mc0:/DATA/a.bin", kFioWrite | kFioTruncate);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(fioClose(fd), 0);
}

TEST_F(OneShotFault, TheNthWriteFailsOnceWithTheGivenError) {
  for (const char* p : kFiles) {
    SCOPED_TRACE(p);
    // Made first: making it writes the card's records, which count too.
    boot("");
    fioClose(fioOpen(p, kFioWrite | kFioCreate | kFioTruncate));
    boot("fail_once = write 2 -28\n");
    const int fd = fioOpen(p, kFioWrite);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(fioWrite(fd, "ab", 2), 2);
    EXPECT_EQ(fioWrite(fd, "cd", 2), kFioErrNoSpace);
    EXPECT_EQ(fioWrite(fd, "ef", 2), 2);
    EXPECT_EQ(fioClose(fd), 0);
    const int in = fioOpen(p, kFioRead);
    char got[8] = {};
    EXPECT_EQ(fioRead(in, got, sizeof got), 4);
    EXPECT_EQ(std::string(got), "abef");
    fioClose(in);
  }
}

TEST_F(OneShotFault, TheCloseOfAWrittenFileFailsAndOnlyOnce) {
  for (const char* p : kFiles) {
    SCOPED_TRACE(p);
    // Closes of files that only read are not counted.
    boot("fail_once = close 2 -5\n");
    int fd = fioOpen(p, kFioWrite | kFioCreate | kFioTruncate);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(fioClose(fd), 0);
    fd = fioOpen(p, kFioRead);
    EXPECT_EQ(fioClose(fd), 0);
    fd = fioOpen(p, kFioWrite | kFioTruncate);
    EXPECT_EQ(fioWrite(fd, "x", 1), 1);
    EXPECT_EQ(fioClose(fd), kFioErrIo);
    fd = fioOpen(p, kFioWrite | kFioTruncate);
    EXPECT_EQ(fioClose(fd), 0);
  }
}
