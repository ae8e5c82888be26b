// Delete, rename, new folder and size on every device.
#include "browser/file_ops.h"
#include "browser_console.h"

namespace {
// FileOps adds a name lookup to the console fixture; it reuses entries_ as its listing buffer, so
// each call overwrites whatever listing a test held there.
class FileOps : public BrowserConsoleTest {
 protected:
  // Lists the folder into entries_ and returns a copy of the entry with exactly this name; a
  // missing name records a non-fatal failure and returns a default FileEntry, so the test goes on.
  FileEntry entryIn(const char* folder, const char* name) {
    const int n = readDirectory(folder, entries_.data(), kFolderListMax);
    for (int i = 0; i < n; ++i)
      if (std::strcmp(entries_[(size_t)i].name, name) == 0) return entries_[(size_t)i];
    ADD_FAILURE() << "no " << name << " in " << folder;
    return FileEntry{};
  }
};
}  // namespace

TEST_F(FileOps, DeleteTreesOnEveryWritableDevice) {
  // The tree holds 1 + 2 + 3 = 6 bytes, so entrySize must also count the file in SUB; after the
  // delete the root must list nothing at all.
  for (const std::string root : {"mc0:/", "mass:/", "host:/", "hdd0:/+DATA/"}) {
    put(root + "T/a", "1");
    put(root + "T/b", "22");
    put(root + "T/SUB/c", "333");
    EXPECT_EQ(entrySize(root.c_str(), entryIn(root.c_str(), "T")), 6) << root;
    EXPECT_GE(deleteEntry(root.c_str(), entryIn(root.c_str(), "T")), 0) << root;
    // Only the count is checked, so four slots are enough: any leftover entry makes it nonzero.
    FileEntry none[4];
    EXPECT_EQ(readDirectory(root.c_str(), none, 4), 0) << root;
  }
  // The stick and the host keep their files in folders under the test directory, so the deleted
  // tree is also looked for there.
  EXPECT_FALSE(pcExists("mass/T"));
  EXPECT_FALSE(pcExists("host/T"));
}

TEST_F(FileOps, FailuresAreReported) {
  // A partition that will not mount: nothing done is a failure.
  FileEntry ghost;
  makeEntry(ghost, "X", true);
  // No +GONE partition was made, so both calls must return a negative value rather than report
  // nothing done as success.
  EXPECT_LT(deleteEntry("hdd0:/+GONE/", ghost), 0);
  EXPECT_LT(entrySize("hdd0:/+GONE/", ghost), 0);
  // A missing file cannot be measured or deleted.
  makeEntry(ghost, "NOFILE", false);
  EXPECT_LT(entrySize("mass:/", ghost), 0);
  EXPECT_LT(deleteEntry("mass:/", ghost), 0);
  // A folder whose listing is cut at 2046 entries is neither measured nor
  // deleted, and keeps every file.
  for (int i = 0; i < 2047; ++i) putPc("mass/BIG/F" + std::to_string(i), "");
  FileEntry big;
  makeEntry(big, "BIG", true);
  EXPECT_LT(entrySize("mass:/", big), 0);
  EXPECT_LT(deleteEntry("mass:/", big), 0);
  EXPECT_TRUE(pcExists("mass/BIG/F0"));
  // A tree deeper than the walk goes fails cleanly.
  std::string deep = "mass";
  // Ninety nested "d" folders go deeper than the walk's bound; both calls fail and the deepest
  // folder stays in place.
  for (int i = 0; i < 90; ++i) deep += "/d";
  std::filesystem::create_directories(dir_ + "/" + deep);
  makeEntry(big, "d", true);
  EXPECT_LT(deleteEntry("mass:/", big), 0);
  EXPECT_LT(entrySize("mass:/", big), 0);
  EXPECT_TRUE(pcExists(deep));
}

TEST_F(FileOps, NewFolderAndItsRefusals) {
  EXPECT_EQ(makeDirectory("mc0:/", "NEW"), 0);
  // A second make of an existing name returns kErrExists exactly, not just any negative value.
  EXPECT_EQ(makeDirectory("mc0:/", "NEW"), kErrExists);
  EXPECT_EQ(makeDirectory("mass:/", "NEW"), 0);
  EXPECT_TRUE(pcExists("mass/NEW"));
  EXPECT_EQ(makeDirectory("host:/", "NEW"), 0);
  EXPECT_EQ(makeDirectory("host:/", "NEW"), kErrExists);
  EXPECT_EQ(makeDirectory("hdd0:/+DATA/", "NEW"), 0);
  EXPECT_TRUE(pcExists(partitionDir("+DATA") + "/NEW"));
  EXPECT_LT(makeDirectory("cdfs:/", "NEW"), 0);
  // Nothing can be deleted on the disc, so a delete there is no success.
  putPc("cdrom0/D/X.TXT", "x");
  FileEntry disc;
  makeEntry(disc, "D", true);
  EXPECT_LT(deleteEntry("cdfs:/", disc), 0);
  EXPECT_TRUE(pcExists("cdrom0/D/X.TXT"));
  // Every name here is empty, a dot entry, holds a separator or carries a device prefix; each is
  // refused on every writable device, and the last check confirms no "x" appeared in the test
  // directory.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "../x", "mc1:X", "host:x"})
    for (const char* folder : {"mc0:/", "mass:/", "host:/", "hdd0:/+DATA/"})
      EXPECT_LT(makeDirectory(folder, bad), 0) << folder << " " << bad;
  // 32 characters is accepted on a card and 33 is refused rather than cut short.
  EXPECT_LT(makeDirectory("mc0:/", std::string(33, 'n').c_str()), 0);
  EXPECT_EQ(makeDirectory("mc0:/", std::string(32, 'n').c_str()), 0);
  EXPECT_FALSE(pcExists("x"));
}

TEST_F(FileOps, RenameOnHostPartitionAndCard) {
  put("host:/OLD.TXT", "x");
  FileEntry e = entryIn("host:/", "OLD.TXT");
  EXPECT_GE(renameEntry("host:/", e, "NEW.TXT"), 0);
  EXPECT_TRUE(pcExists("host/NEW.TXT"));
  EXPECT_FALSE(pcExists("host/OLD.TXT"));
  makeFolders("host:/DIR");
  e = entryIn("host:/", "DIR");
  EXPECT_GE(renameEntry("host:/", e, "DIR2"), 0);
  EXPECT_TRUE(pcExists("host/DIR2"));

  put("hdd0:/+DATA/A.BIN", "x");
  e = entryIn("hdd0:/+DATA/", "A.BIN");
  EXPECT_GE(renameEntry("hdd0:/+DATA/", e, "B.BIN"), 0);
  EXPECT_TRUE(pcExists(partitionDir("+DATA") + "/B.BIN"));

  // Names that would leave the folder, and devices without rename.
  e = entryIn("hdd0:/+DATA/", "B.BIN");
  // Each name would move the entry out of its folder or onto another device.
  for (const char* bad : {"", "..", "../B.BIN", "x/y", "x\\y", "pfs1:/Z"})
    EXPECT_LT(renameEntry("hdd0:/+DATA/", e, bad), 0) << bad;
  put("mass:/M.TXT", "x");
  e = entryIn("mass:/", "M.TXT");
  // The stick offers no rename, so even a plain new name fails.
  EXPECT_LT(renameEntry("mass:/", e, "N.TXT"), 0);

  // Cards: an existing name gives -17; a standard card refuses rename.
  put("mc0:/SAVE1/C1", "x");
  put("mc0:/SAVE1/C2", "x");
  e = entryIn("mc0:/SAVE1/", "C1");
  // Renaming onto an existing sibling gives kErrExists; a free name still fails because a standard
  // card refuses rename.
  EXPECT_EQ(renameEntry("mc0:/SAVE1/", e, "C2"), kErrExists);
  EXPECT_LT(renameEntry("mc0:/SAVE1/", e, "C3"), 0);
}

// Sizes step by 1024 with one decimal: TWO is 3000 bytes, 3000 / 1024 = 2.93, shown as 2.9KB; HALF
// is 1572864 bytes, 1.5MB.
TEST_F(FileOps, SizeLine) {
  put("mass:/TWO/a", std::string(1000, 'a'));
  put("mass:/TWO/b", std::string(2000, 'b'));
  put("mass:/ONE", std::string(1048576, 'c'));
  put("mass:/SMALL", std::string(1023, 'd'));
  // 1.5 MiB: megabytes of 1 048 576 bytes, not a million.
  put("mass:/HALF/a", std::string(1048576, 'e'));
  put("mass:/HALF/b", std::string(524288, 'f'));
  const int n = readDirectory("mass:/", entries_.data(), kFolderListMax);
  auto indexOf = [&](const char* name) {
    for (int i = 0; i < n; ++i)
      if (std::strcmp(entries_[(size_t)i].name, name) == 0) return i;
    return -1;
  };
  char msg[300];
  showEntrySize(msg, sizeof msg, "mass:/", entries_.data(), n, indexOf("TWO"));
  EXPECT_TRUE(std::string(msg).rfind("size result = 2.9KB m=8427 ", 0) == 0) << msg;
  showEntrySize(msg, sizeof msg, "mass:/", entries_.data(), n, indexOf("ONE"));
  EXPECT_TRUE(std::string(msg).rfind("size result = 1.0MB m=8497 ", 0) == 0) << msg;
  showEntrySize(msg, sizeof msg, "mass:/", entries_.data(), n, indexOf("SMALL"));
  EXPECT_TRUE(std::string(msg).rfind("size result = 1023B m=", 0) == 0) << msg;
  showEntrySize(msg, sizeof msg, "mass:/", entries_.data(), n, indexOf("HALF"));
  EXPECT_TRUE(std::string(msg).rfind("size result = 1.5MB m=", 0) == 0) << msg;
  const int small = indexOf("SMALL"), two = indexOf("TWO");
  ASSERT_GE(small, 0);
  ASSERT_GE(two, 0);
  // With marks set, the index passed is ignored and the marked entries are summed: 1023 + 3000 =
  // 4023 bytes, 4023 / 1024 = 3.93, shown as 3.9KB, with no m= field.
  gBrowser.marks[small] = gBrowser.marks[two] = 1;
  gBrowser.markCount = 2;
  showEntrySize(msg, sizeof msg, "mass:/", entries_.data(), n, 0);
  EXPECT_STREQ(msg, "size result = 3.9KB");
  // Clears the marks so they do not carry into the card listing below.
  resetBrowserState();

  put("mc0:/SAVE2/CARD.DAT", std::string(10, 'x'));
  const int m = readDirectory("mc0:/SAVE2/", entries_.data(), kFolderListMax);
  ASSERT_EQ(m, 1);
  showEntrySize(msg, sizeof msg, "mc0:/SAVE2/", entries_.data(), m, 0);
  EXPECT_TRUE(std::string(msg).rfind("size result = 10B m=", 0) == 0) << msg;
  // A card entry's line also carries its card type, 2 with the default config.
  EXPECT_TRUE(std::string(msg).find(" mctype=2") != std::string::npos) << msg;
  FileEntry ghost;
  makeEntry(ghost, "GONE", false);
  showEntrySize(msg, sizeof msg, "mass:/", &ghost, 1, 0);
  // A missing entry yields exactly this text, with no size.
  EXPECT_STREQ(msg, "Size test Failed");
}

TEST_F(FileOps, RenameOnAFirstGenerationCardSetsTheName) {
  // Restarts with mc0 as a type 1 card, which does rename, unlike the standard card above.
  restartWithConfig("mc0_type = 1\n");
  put("mc0:/SAVE/DATA", "x");
  FileEntry e = entryIn("mc0:/", "SAVE");
  EXPECT_GE(renameEntry("mc0:/", e, "RENAMED"), 0);
  FileEntry none[4];
  // The root still holds one folder, now named RENAMED, with its one file inside.
  ASSERT_EQ(readDirectory("mc0:/", none, 4), 1);
  EXPECT_STREQ(none[0].name, "RENAMED");
  EXPECT_EQ(readDirectory("mc0:/RENAMED/", none, 4), 1);
  // Too long for a card name: refused, not cut into another name.
  e = entryIn("mc0:/", "RENAMED");
  // 33 characters is one past a card name's limit, so the rename is refused and the old name
  // stays.
  EXPECT_LT(renameEntry("mc0:/", e, std::string(33, 'L').c_str()), 0);
  EXPECT_STREQ(entryIn("mc0:/", "RENAMED").name, "RENAMED");
}
