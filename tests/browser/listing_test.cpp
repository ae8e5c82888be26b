// Listings: device list and MISC folder per mode, the filter, the order of
// entries, and every device's reader with its limits.
#include "browser/browser_state.h"
#include "browser/host_paths.h"
#include "browser/listing.h"
#include "browser_console.h"
#include "platform/host/files/storage_nodes.h"

namespace {
using Names = std::vector<std::string>;

FileEntry entry(const char* name, bool folder, const char* title = "") {
  FileEntry e;
  makeEntry(e, name, folder);
  std::snprintf(e.title, sizeof e.title, "%s", title);
  return e;
}

class Listing : public BrowserConsoleTest {};
}  // namespace

TEST_F(Listing, DeviceListAndMiscFolderPerMode) {
  const Names all = {"mc0:", "mc1:", "hdd0:", "cdfs:", "mass:", "host:", "MISC"};
  const Names noMassNoMisc = {"mc0:", "mc1:", "hdd0:", "cdfs:", "host:"};
  const Names noMisc = {"mc0:", "mc1:", "hdd0:", "cdfs:", "mass:", "host:"};
  for (int mode = 0; mode <= 12; ++mode) {
    const Names& want = mode <= 1 ? all : (mode == 2 || mode == 4 || mode == 10) ? noMassNoMisc : noMisc;
    gBrowser.freeSpaceKnown = true;
    EXPECT_EQ(list("", "*", mode), want) << "mode " << mode;
    EXPECT_FALSE(gBrowser.freeSpaceKnown);
    Names misc = list(gSettings.Misc, "*", mode);
    EXPECT_EQ(misc.size(), mode == 0 ? 14u : 15u) << "mode " << mode;
    EXPECT_EQ(misc[0], "..");
    EXPECT_EQ(misc[1], mode == 0 ? "PS2Browser" : "FileBrowser");
    EXPECT_EQ(misc.back(), "ShowFont");
  }
  EXPECT_EQ(list(gSettings.Misc, "*", 0),
            (Names{"..", "PS2Browser", "PS2Disc", "PS2Net", "PS2PowerOff", "HddManager", "TextEditor", "JpgViewer",
                   "Configure", "Load CNF--", "Load CNF++", "Set CNF_Path", "Load CNF", "ShowFont"}));
}

TEST(ListingRules, FilterKeepsFoldersAndMatchingExtensions) {
  struct Case {
    const char* name;
    bool folder;
    bool kept;
  } cases[] = {{"GAME.ELF", false, true}, {"a.b.Elf", false, true}, {"ELF", false, false},
               {"x.elf.bak", false, false}, {"DIR", true, true},   {"dir.txt", true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(filterKeeps(entry(c.name, c.folder), "elf"), c.kept) << c.name;
    EXPECT_TRUE(filterKeeps(entry(c.name, c.folder), "*")) << c.name;
  }
}

TEST(ListingRules, SortOrder) {
  gBrowser = BrowserState{};
  std::vector<FileEntry> e = {entry("..", true),  entry("b.txt", false), entry("A.ELF", false),
                              entry("a.txt", false), entry("C.elf", false), entry("zdir", true),
                              entry("_x", true),  entry("Adir", true)};
  sortEntries(e.data(), 1, (int)e.size() - 1);
  Names got;
  for (auto& x : e) got.push_back(x.name);
  EXPECT_EQ(got, (Names{"..", "Adir", "zdir", "_x", "A.ELF", "C.elf", "a.txt", "b.txt"}));
  EXPECT_EQ(compareEntries(entry("abc", false), entry("ABC", false)), 0);
  EXPECT_GT(compareEntries(entry("_x", true), entry("zz", true)), 0);
  // Every letter folds, the last ones too.
  EXPECT_EQ(compareEntries(entry("zoo", false), entry("ZOO", false)), 0);
  EXPECT_EQ(compareEntries(entry("Yak", false), entry("yAK", false)), 0);
  EXPECT_GT(compareEntries(entry("zoo", false), entry("Yak", false)), 0);
  EXPECT_LT(compareEntries(entry("yak", false), entry("Zoo", false)), 0);

  // Titled folders first in title byte order, then the others by name.
  gBrowser.titlesShown = gBrowser.sortByTitle = true;
  std::vector<FileEntry> t = {entry("A", true), entry("B", true, "\x82\x60 zeta"), entry("C", true, "Alpha"),
                              entry("D", true, "beta")};
  sortEntries(t.data(), 0, 3);
  got.clear();
  for (auto& x : t) got.push_back(x.name);
  EXPECT_EQ(got, (Names{"C", "D", "B", "A"}));
  gBrowser.sortByTitle = false;  // titles shown but not sorted by: names decide
  sortEntries(t.data(), 0, 3);
  got.clear();
  for (auto& x : t) got.push_back(x.name);
  EXPECT_EQ(got, (Names{"A", "B", "C", "D"}));
  gBrowser = BrowserState{};
}

TEST_F(Listing, CardFolderWithRecordsAndFreeNames) {
  put("mc0:/SAVE/b.dat", "12345");
  put("mc0:/SAVE/A.ELF", "x");
  makeFolders("mc0:/SAVE/SUB");
  EXPECT_EQ(list("mc0:/SAVE/"), (Names{"..", "SUB", "A.ELF", "b.dat"}));
  EXPECT_EQ(entries_[3].info.size, 5u);
  EXPECT_TRUE(entries_[1].info.attributes & kCardAttrFolder);
  EXPECT_EQ(list("mc0:/"), (Names{"..", "SAVE"}));
  // Empty slot, unknown port, missing folder: just "..".
  EXPECT_EQ(list("mc1:/"), (Names{".."}));
  EXPECT_EQ(list("mc7:/"), (Names{".."}));
  EXPECT_EQ(list("mc0:/NONE/"), (Names{".."}));
}

TEST_F(Listing, UsbFolderIsCutAt2046Entries) {
  for (int i = 0; i < 2050; ++i) putPc("mass/MANY/F" + std::to_string(i) + ".BIN", "");
  putPc("mass/MANY/" + std::string(255, 'L'), "long");  // the longest name a PC folder holds
  EXPECT_EQ(setFileList("mass:/MANY/", "*", entries_.data(), 0), 2047);
  FileEntry few[3];
  EXPECT_EQ(readDirectory("mass:/MANY/", few, 3), 3);
  EXPECT_TRUE(lastListingCut());
  EXPECT_EQ(readDirectory("mass:/", few, 3), 1);
  EXPECT_FALSE(lastListingCut());
  EXPECT_EQ(list("mass:/NONE/"), (Names{".."}));
}

TEST_F(Listing, HighBytesAndLongNamesStayInTheirFields) {
  putPc("mass/ODD/\x82\x60\xFF" "name", "x");
  putPc("mass/ODD/" + std::string(255, 'n'), "x");
  Names got = list("mass:/ODD/");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], "\x82\x60\xFF" "name");
  EXPECT_EQ(got[1], std::string(255, 'n'));
}

TEST_F(Listing, PartitionListIsNotSortedAndPartitionFoldersAre) {
  ASSERT_GE(hddMakeFilesystem(128, "ALPHA", kHddGroupCommon), 0);
  put("hdd0:/+DATA/z.txt", "zz");
  put("hdd0:/+DATA/DIR/a.txt", "a");
  gBrowser.freeSpaceKnown = true;
  Names parts = list("hdd0:/");
  EXPECT_FALSE(gBrowser.freeSpaceKnown);
  ASSERT_GE(parts.size(), 3u);
  EXPECT_EQ(parts[0], "..");
  std::vector<std::string> expected = {".."};
  for (int i = 0; i < hddPartitionCount(); ++i) expected.push_back(hddPartitionName(i));
  EXPECT_EQ(parts, expected);  // the disk's own order
  EXPECT_EQ(list("hdd0:/+DATA/"), (Names{"..", "DIR", "z.txt"}));
  EXPECT_EQ(entries_[2].info.size, 2u);
  EXPECT_EQ(entries_[2].info.attributes, kCardFileAttributes);
  EXPECT_EQ(list("hdd0:/+NOPE/"), (Names{".."}));
}

TEST_F(Listing, DiscFolders) {
  putPc("cdrom0/SYSTEM.CNF", "BOOT2 = cdrom0:\\A.ELF;1\r\n");
  putPc("cdrom0/DATA/X.TXT", "x");
  Names got = list("cdfs:/");
  EXPECT_EQ(got, (Names{"..", "DATA", "SYSTEM.CNF"}));
  EXPECT_EQ(entries_[2].info.size, 0u);
  EXPECT_EQ(list("cdfs:/DATA/"), (Names{"..", "X.TXT"}));
  // A folder that does not read is not taken for an empty one by a tree walk.
  FileEntry few[3];
  EXPECT_EQ(readDirectory("cdfs:/DATA/", few, 3), 1);
  EXPECT_FALSE(lastListingCut());
  EXPECT_EQ(readDirectory("cdfs:/NONE/", few, 3), 0);
  EXPECT_TRUE(lastListingCut());
}

TEST_F(Listing, HostFolderAndHostListFile) {
  putPc("host/TOOLS/HELLO.ELF", "x");
  putPc("host/README.TXT", "x");
  EXPECT_EQ(list("host:/"), (Names{"..", "TOOLS", "README.TXT"}));
  EXPECT_EQ(list("host:/TOOLS/"), (Names{"..", "HELLO.ELF"}));
  // The list file: CR LF, blank lines, a folder, a missing entry, a line too
  // long for a name, and a last line without its line feed.
  putPc("host/elflist.txt", "TOOLS\\HELLO.ELF\r\n\r\n\nTOOLS\r\nNONE.ELF\n" + std::string(300, 'x') +
                                "\nREADME.TXT");
  EXPECT_EQ(list("host:/"), (Names{"..", "TOOLS", "TOOLS/HELLO.ELF", "README.TXT"}));
  EXPECT_EQ(gHostListPresent, 1);
  // A megabyte of text of names that do not exist lists nothing and ends.
  std::string big;
  while (big.size() < (1 << 20)) big += "NO-SUCH-FILE-" + std::to_string(big.size()) + "\n";
  putPc("host/elflist.txt", big);
  EXPECT_EQ(list("host:/"), (Names{".."}));
  putPc("host/elflist.txt", "");
  EXPECT_EQ(list("host:/"), (Names{".."}));
}

TEST(HostPaths, SeparatorsAndBound) {
  char out[1100];
  toHostPath(out, "host:A/B/C");
  EXPECT_STREQ(out, "host:A\\B\\C");
  fromHostPath(out, "A\\B");
  EXPECT_STREQ(out, "A/B");
  std::string longPath(1100, 'a');
  toHostPath(out, longPath.c_str());
  EXPECT_EQ(std::strlen(out), 1024u);
}

TEST_F(Listing, CardFolderWithMoreThan2046EntriesListsTheFirst2046) {
  makeFolders("mc0:/LOTS");
  // Straight into the card's PC folder: the card lists files its index
  // does not know yet.
  for (int i = 0; i < 2050; ++i) putPc("mc0/LOTS/F" + std::to_string(i), "");
  EXPECT_EQ(setFileList("mc0:/LOTS/", "*", entries_.data(), 0), 2047);
  EXPECT_EQ(readDirectory("mc0:/LOTS/", entries_.data(), kFolderListMax), kFolderListMax);
  EXPECT_TRUE(lastListingCut());
}

// What an interrupted replacement left is settled by the next listing (a
// copy-back finished, a copy never swapped in removed) and its names are
// never listed; a user's own ".TMP" file is just a file.
TEST_F(Listing, ReplacementLeftoversAreSettledAndNeverListed) {
  auto readPc = [this](const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string part = storage::partitionFolder("+DATA").substr(dir_.size() + 1);
  putPc("mass/D/done.txt", "new cont");  // cut short: the start of the new content
  putPc("mass/D/done.txt.~KXN", "new content");
  putPc("mass/D/done.txt.~KXM", "");
  putPc("mass/D/keep.txt", "old");
  putPc("mass/D/keep.txt.~KXN", "half");
  putPc("mass/D/user.TMP", "a user's own");
  putPc(part + "/swap.txt.~KXO", "old");
  putPc(part + "/swap.txt.~KXN", "new");
  EXPECT_EQ(list("mass:/D/"), (Names{"..", "done.txt", "keep.txt", "user.TMP"}));
  EXPECT_EQ(readPc("mass/D/done.txt"), "new content");
  EXPECT_EQ(readPc("mass/D/keep.txt"), "old");
  EXPECT_EQ(readPc("mass/D/user.TMP"), "a user's own");
  for (const char* gone : {"mass/D/done.txt.~KXN", "mass/D/done.txt.~KXM", "mass/D/keep.txt.~KXN"})
    EXPECT_FALSE(pcExists(gone)) << gone;
  const Names inPartition = list("hdd0:/+DATA/");
  EXPECT_NE(std::find(inPartition.begin(), inPartition.end(), "swap.txt"), inPartition.end());
  EXPECT_EQ(readPc(part + "/swap.txt"), "new");
  EXPECT_FALSE(pcExists(part + "/swap.txt.~KXO"));
}

// The host's root stands for its list file when it has one, yet what a
// stopped paste left in the real root is settled when the list is read.
TEST_F(Listing, TheHostRootsLeftoversAreSettledUnderItsListFile) {
  putPc("host/elflist.txt", "README.TXT\r\n");
  putPc("host/README.TXT", "old");
  putPc("host/README.TXT.~KXN", "half of the new");
  EXPECT_EQ(list("host:/"), (Names{"..", "README.TXT"}));
  EXPECT_FALSE(pcExists("host/README.TXT.~KXN"));
  EXPECT_TRUE(pcExists("host/README.TXT"));
}

// A stopped replacement deep in the stick is settled when the stick is first
// listed, not only when its own folder is opened; the walk is bounded, so
// what lies past its last folder waits for its folder's listing.
TEST_F(Listing, TheFirstListingOfADeviceSettlesItsLeftoversBelow) {
  namespace fs = std::filesystem;
  auto pcPut = [&](const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << text;
  };
  auto pcRead = [&](const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The old file whole, the new one cut short beside it: the old stays.
  pcPut("mass/A/B/f.txt", "old");
  pcPut("mass/A/B/f.txt.~KXN", "ne");
  // Past the walk's bound (a wide folder listed after A): left for later.
  for (int i = 0; i < 80; ++i) pcPut("mass/W/D" + std::to_string(100 + i) + "/g.txt", "g");
  pcPut("mass/W/D179/g.txt.~KXN", "x");
  gBrowser = BrowserState{};
  EXPECT_EQ(list("mass:/"), (Names{"..", "A", "W"}));
  EXPECT_FALSE(fs::exists(dir_ + "/mass/A/B/f.txt.~KXN"));
  EXPECT_EQ(pcRead("mass/A/B/f.txt"), "old");
  EXPECT_TRUE(fs::exists(dir_ + "/mass/W/D179/g.txt.~KXN"));
  // Its own listing settles it.
  EXPECT_EQ(list("mass:/W/D179/"), (Names{"..", "g.txt"}));
  EXPECT_FALSE(fs::exists(dir_ + "/mass/W/D179/g.txt.~KXN"));
}
