// The hard-disk manager driven through the real program on the sample
// console (launch key R2): what it shows and what it leaves on the disk.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {
// Opens the manager and waits out the scan's result time.
const char kOpen[] = "wait 5\npress r2\nwait 150\n";

// Drives the hard-disk manager through scripted key presses on a console whose disk is a folder
// tree. Each case checks the trace's text lines, the virtual partition table file and the folders
// under hdd0 afterwards. drive builds a fresh console and work folder on every call, puts the
// opening script in front of the case's keys and appends a short wait. Because of that, a later
// stage of a case replays the earlier steps in one longer script instead of reusing a console. The
// small helpers read the table, look for a whole line in it and test for a path with the shell.
// The last case points the console at the disk image instead.
std::string downs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "press down\n";
  return s;
}

std::string partitionTable(const std::string& console) {
  return readFile(console + "/hdd0/virtual-hard-disk-partition-table.txt");
}

// A newline is put in front of the text so its first line can match; the line must end with a
// newline to count, so hasLine("a\nb\n", "a") is true and a last line with no newline never
// matches.
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// test -e holds for files and folders alike; its status 0 means the path exists.
bool exists(const std::string& path) { return run("test -e '" + path + "'").status == 0; }

// Holds the console and work paths with the run's result so a case can read the disk and the trace
// after the run.
struct Session {
  std::string console, work, trace;
  Result result;
};

// Extra options are passed after the fixture's own; the trace is read from the work folder the run
// was given.
Session drive(const std::string& tag, const std::string& script, const std::string& extra = "") {
  Session s;
  s.console = makeFolderDiskConsole(tag);
  s.work = tempDir(tag);
  // Every script gets the opening keys in front and wait 5 after its last step.
  s.result = runKestrelux(s.console, kOpen + script + "wait 5\n", extra, s.work);
  s.trace = readFile(s.work + "/trace.txt");
  return s;
}
}  // namespace

// Seven downs reach the sample game's partition, where square loads its game information; the
// checks cover the disk summary, both games and the damaged partition.
TEST(HddManager, ShowsTheDiskItsPartitionsAndGames) {
  Session s = drive("hdd-show", downs(7) + "press square\nwait 5\npress down\npress square\nwait 5\n" +
                                    downs(2) + "wait 3\nscreenshot damaged\n",
                     "--debug-console -");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  const std::string& t = s.trace;
  // The summary adds up: 40960 MB minus 7296 MB used leaves 33664 MB, and 33664 / 40960 is 82.2%,
  // shown as 82%.
  for (const char* text :
       {"Loading HDD Modules...", "Reading HDD Information...", "Found \"PP.HDL.SLUS_200.05\"", "HDD Information Read",
        "PS2 HDD MANAGER", "CONNECTED:  YES / FORMATED:  YES", "HDD SIZE: 40960 MB", "HDD USED: 7296 MB",
        "HDD FREE: 33664 MB", "82% FREE", "Raw SIZE: 128 MB", "Reserved for system", "HDL SIZE: 2048 MB",
        "Info not loaded", "\\xFF2:Load HDL Game Info", "Loading HDL Info Module...", "GAME INFORMATION",
        "Sample Racer Deluxe", "STARTUP: SLUS_200.05", "TYPE: DVD GAME", "Kana Demo Disc", "TYPE: CDGAME",
        "Inaccessible", "HDLoader Settings", "+DAMAGED"})
    EXPECT_NE(t.find(text), std::string::npos) << text;
  // The module's bind line goes to the console's debug console.
  EXPECT_NE(s.result.output.find("Hdl Info: EE Bind RPC Set."), std::string::npos) << s.result.output;
  // The screenshot must exist, which shows the damaged partition's screen was drawn without ending
  // the run early.
  EXPECT_TRUE(exists(s.work + "/damaged.png"));
}

TEST(HddManager, PalLayout) {
  Session s = drive("hdd-pal", "", "--region pal");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  // The disk summary is centred in the left half: cx = 27 + (320 - 27 - 25) / 2 = 161, y = 56 + 27
  // + 28 = 111.
  int cx = 27 + (640 / 2 - 27 - 25) / 2;
  int y = 56 + 27 + 28;
  // The x tested assumes 4 pixels of half-width per character: 18 characters give 161 - 72 = 89.
  std::string size = "HDD SIZE: 40960 MB";
  EXPECT_NE(s.trace.find("text " + std::to_string(cx - 4 * (int)size.size()) + " " + std::to_string(y) + " 0x00000000 " + size),
            std::string::npos)
      << s.trace.substr(0, 4000);
  // The second line is looked for 32 pixels left of centre (129) and 108 pixels lower (219); only
  // its position is checked, not its text.
  EXPECT_NE(s.trace.find("text " + std::to_string(cx - 32) + " " + std::to_string(y + 16 + 96 - 4) + " "),
            std::string::npos);
}

TEST(HddManager, RemoveTakesThePartitionUnderTheCursor) {
  // Six downs land on +APPS, the seventh partition; R1 opens the menu, one down selects Remove,
  // and circle answers twice.
  Session s = drive("hdd-remove", downs(6) + "press r1\nwait 2\npress down\npress circle\nwait 3\npress circle\nwait 150\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_NE(s.trace.find("Remove Current Partition ?"), std::string::npos);
  EXPECT_NE(s.trace.find("Partition Removed"), std::string::npos);
  std::string table = partitionTable(s.console);
  EXPECT_EQ(table.find("+APPS"), std::string::npos) << table;
  // The partitions around the removed one are untouched.
  EXPECT_TRUE(hasLine(table, "0x0100 1024 - __common"));
  EXPECT_FALSE(exists(s.console + "/hdd0/+APPS"));
  // Used space drops by the removed 1024 MB: 7296 - 1024 = 6272.
  EXPECT_NE(s.trace.find("HDD USED: 6272 MB"), std::string::npos);
}

TEST(HddManager, ExpandGrowsThePartition) {
  // Three downs from Remove reach Expand; R1 in the size chooser raises the start value before the
  // two confirmations.
  Session s = drive("hdd-expand", downs(6) + "press r1\nwait 2\n" + downs(3) +
                                      "press circle\nwait 3\npress r1\nwait 2\npress circle\nwait 3\npress "
                                      "circle\nwait 150\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_NE(s.trace.find("Select New Partition Size In MB."), std::string::npos);
  EXPECT_NE(s.trace.find("2048 MB"), std::string::npos);
  EXPECT_NE(s.trace.find("Expand Current Partition ?"), std::string::npos);
  EXPECT_NE(s.trace.find("Partition Expanded"), std::string::npos);
  // The table lists +APPS now with two 1024 MB parts, 2048 MB in all, matching the PFS SIZE shown.
  EXPECT_TRUE(hasLine(partitionTable(s.console), "0x0100 1024 1024 +APPS")) << partitionTable(s.console);
  EXPECT_NE(s.trace.find("PFS SIZE: 2048 MB"), std::string::npos);
}

TEST(HddManager, CancelledQuestionsChangeNothing) {
  // The reference table comes from its own fresh console, because drive builds a new one for the
  // run.
  std::string before = partitionTable(makeFolderDiskConsole("hdd-ref"));
  // Remove answered CANCEL; Format answered with the cancel button; the menu left with triangle.
  Session s = drive("hdd-cancel", downs(6) + "press r1\nwait 2\npress down\npress circle\nwait 3\npress right\npress "
                                             "circle\nwait 10\npress r1\nwait 2\n" +
                                      downs(4) + "press circle\nwait 3\npress cross\nwait 10\npress r1\npress triangle\nwait 5\n" +
                                      // Expand with the start value taken as it is: nothing to ask.
                                      "press r1\nwait 2\n" + downs(3) + "press circle\nwait 3\npress circle\nwait 10\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_NE(s.trace.find("Format HDD ?"), std::string::npos);
  EXPECT_NE(s.trace.find("Select New Partition Size In MB."), std::string::npos);
  // Expand taken at its start value never asks its question.
  EXPECT_EQ(s.trace.find("Expand Current Partition ?"), std::string::npos);
  // The whole table text must be unchanged, and the partition's files still in place.
  EXPECT_EQ(partitionTable(s.console), before);
  EXPECT_TRUE(exists(s.console + "/hdd0/+APPS/HELLO.ELF"));
}

TEST(HddManager, FormatLeavesTheSystemPartitions) {
  // Format is the second item of the R1 menu when the cursor is on the first row.
  Session s = drive("hdd-format", "press r1\nwait 2\npress down\npress circle\nwait 3\npress circle\nwait 300\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_NE(s.trace.find("Formating HDD..."), std::string::npos);
  EXPECT_NE(s.trace.find("HDD Formated"), std::string::npos);
  std::string table = partitionTable(s.console);
  for (const char* name : {"__net", "__system", "__sysconf", "__common", "__boot"}) {
    // Each system partition keeps both its table line and its folder.
    EXPECT_NE(table.find(std::string(" ") + name + "\n"), std::string::npos) << name;
    EXPECT_TRUE(exists(s.console + "/hdd0/" + name)) << name;
  }
  EXPECT_EQ(table.find("+APPS"), std::string::npos);
  EXPECT_EQ(table.find("PP.HDL."), std::string::npos);
  EXPECT_FALSE(exists(s.console + "/hdd0/+APPS"));
  // After the format only the system partitions count as used: 2560 MB.
  EXPECT_NE(s.trace.find("HDD USED: 2560 MB"), std::string::npos);
}

// Name entry: the keyboard starts on its first cell ("A"); confirm types that
// cell, START moves to OK and confirm accepts.
const char kTypeA[] = "press circle\nwait 2\npress start\nwait 2\npress circle\nwait 5\n";

TEST(HddManager, CreateRenameExpandRemoveWithTheNameKeyboard) {
  // R1 presses walk the size chooser; four presses take it from 128 MB to 4096 MB.
  std::string script = std::string("press r1\nwait 2\npress circle\nwait 5\n") + kTypeA +
                       // 128 -> 1024 -> 2048 -> 3072 -> 4096
                       "press r1\npress r1\npress r1\npress r1\nwait 2\npress circle\nwait 3\npress circle\nwait 300\n";
  Session s = drive("hdd-create", script + "quit\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_NE(s.trace.find("New Partition Created"), std::string::npos);
  // The 4096 MB partition is listed as two 2048 MB parts.
  EXPECT_TRUE(hasLine(partitionTable(s.console), "0x0100 2048 2048 +A")) << partitionTable(s.console);
  EXPECT_TRUE(exists(s.console + "/hdd0/+A"));

  // The new partition is the last in the list: rename it ("A" + "A"), grow
  // it by 128 MB, then remove it.
  std::string last = downs(13);
  script += last + "press r1\nwait 2\npress down\npress down\npress circle\nwait 5\n" + kTypeA +
            "press circle\nwait 150\n" + last + "press r1\nwait 2\n" + downs(3) +
            "press circle\nwait 3\npress right\npress circle\nwait 3\npress circle\nwait 150\n";
  s = drive("hdd-create2", script + "quit\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_NE(s.trace.find("Partition Renamed"), std::string::npos);
  // Growing by 128 MB adds a third part: 2048, 2048 and 128.
  EXPECT_TRUE(hasLine(partitionTable(s.console), "0x0100 2048 2048,128 +AA")) << partitionTable(s.console);
  EXPECT_TRUE(exists(s.console + "/hdd0/+AA"));

  // The last stage removes the renamed and grown partition, leaving neither its table line nor its
  // folder.
  script += last + "press r1\nwait 2\npress down\npress circle\nwait 3\npress circle\nwait 150\n";
  s = drive("hdd-create3", script + "quit\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_EQ(partitionTable(s.console).find("+AA"), std::string::npos);
  EXPECT_FALSE(exists(s.console + "/hdd0/+AA"));
}

TEST(HddManager, RenameAGameWithTheNameKeyboard) {
  // Seven downs and square open the game list; two downs in the R1 menu pick the game's rename.
  Session s = drive("hdd-game", downs(7) + "press square\nwait 5\npress r1\nwait 2\npress down\npress down\npress circle\nwait 5\n" +
                                    kTypeA + "press circle\nwait 150\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_NE(s.trace.find("Rename Current Game ?"), std::string::npos);
  EXPECT_NE(s.trace.find("Game Renamed"), std::string::npos);
  std::string header = readFile(s.console + "/hdd0/PP.HDL.SLUS_200.05/hdloader_header.bin");
  // The game's name starts at byte 8 of its header and ends at the first NUL, so c_str() + 8 reads
  // just the name; the typed A is appended.
  EXPECT_EQ(std::string(header.c_str() + 8), "Sample Racer DeluxeA");
  EXPECT_FALSE(exists(s.console + "/hdd0/HDLoader Settings/gamelist.log"));
}

// Leaving the keyboard before any name is typed must not start the create.
TEST(HddManager, CreateWithACancelledKeyboardChangesNothing) {
  std::string before = partitionTable(makeFolderDiskConsole("hdd-ref2"));
  // The keyboard is left at once (triangle, then the cancel button for
  // keyboards that answer to it).
  Session s = drive("hdd-nocreate", "press r1\nwait 2\npress circle\nwait 5\npress triangle\nwait 3\npress cross\nwait 20\n");
  ASSERT_EQ(s.result.status, 0) << s.result.output;
  EXPECT_NE(s.trace.find("Enter New Partition Name."), std::string::npos);
  EXPECT_EQ(s.trace.find("Creating New Partition..."), std::string::npos);
  EXPECT_EQ(partitionTable(s.console), before);
}

TEST(HddManager, TheSampleImageDiskShowsItsPartitionsGamesAndDamage) {
  std::string console = makeFolderDiskConsole("hdd-image"), w = tempDir("hdd-image");
  // The console line points the disk at the image file instead of the folder tree.
  addToConfig(console, "hdd0 = hdd0.raw\n");
  // The racing game is the tenth partition in disk order; the damaged one is last.
  Result r = runKestrelux(console, std::string(kOpen) + downs(9) + "press square\nwait 5\n" + downs(3) + "wait 5\n", "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string t = readFile(w + "/trace.txt");
  for (const char* text :
       {"CONNECTED:  YES / FORMATED:  YES", "HDD SIZE: 40960 MB", "Found \"PP.SLUS-20005..SAMPLE_RACER_DEL\"",
        "Found \"+APPS\"", "Found \"+DATA\"", "Found \"+DAMAGED\"", "Inaccessible", "GAME INFORMATION",
        "Sample Racer Deluxe", "STARTUP: SLUS_200.05", "TYPE: DVD GAME"})
    EXPECT_NE(t.find(text), std::string::npos) << text;
  // The damaged header was reported, not mended.
  EXPECT_NE(r.output.find("damaged partition header"), std::string::npos) << r.output;
}
