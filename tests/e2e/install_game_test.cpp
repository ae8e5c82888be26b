// Discs installed as HDLoader games from the command line, read by the PC
// injector (hdl_dump) exactly as a game it installed itself, and games it
// installed written back out by us byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <filesystem>
#include <string>

#include "common/disc_witness.h"
#include "e2e/install_game_fixture.h"
#include "platform/host/discs/iso9660.h"
#include "platform/host/disks/hdl_install.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Describes one way of handing the installer the same disc. `name` tags the test instance and temp
// folders, `tool` is looked up with discWitness, and `file` is the converted output's name in the
// test folder.
struct Source {
  const char* name;
  const char* tool;     // "" for the plain ISO
  const char* convert;  // {in} {out}
  const char* file;
  // Selects a small disc and inject_cd instead of inject_dvd.
  bool cd;
};

// Only ChdCd converts through the cue sheet, and the other converters read the ISO itself.
const Source kSources[] = {
    {"Iso", "", "", "game.iso", false},
    {"ChdDvd", "chdman", "createdvd -i {in} -o {out}", "game.chd", false},
    {"Cso", "maxcso", "{in} -o {out}", "game.cso", false},
    {"ChdCd", "chdman", "createcd -i {cue} -o {out}", "cd.chd", true},
};

// Lets gtest print a failing parameter by its name rather than its raw bytes.
void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

// Replaces every occurrence. For example, "{in} -o {out}" with {in} set to the quoted ISO path
// gives that path, then " -o {out}".
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  return s;
}

class InstallGame : public ::testing::TestWithParam<Source> {};

// Installs the disc with our job and the same ISO with hdl_dump on a twin of the fresh disk. It
// then requires matching TOC rows, piece layouts and full TOCs, and a byte-exact extract both
// ways.
TEST_P(InstallGame, TheInjectorReadsItAsOneItInstalled) {
  if (pfsshell().empty() || hdlDump().empty()) GTEST_SKIP() << "pfsshell-run or hdl_dump-run not found";
  const Source& s = GetParam();
  std::string tool;
  // An empty tool string marks the plain ISO, which needs no conversion.
  if (*s.tool) {
    tool = discWitness(s.tool);
    if (tool.empty()) GTEST_SKIP() << discWitnessMissing(s.tool);
  }
  const std::string dir = tempDir(std::string("install-") + s.name);
  // A DVD crossing 128 MB chunk boundaries; the CD small, as CDs are.
  const std::string iso = makeGameIso(dir, s.cd ? 40 : 300);
  if (iso.empty()) GTEST_SKIP() << "genisoimage is not installed (scripts/deps.sh installs it)";
  std::string source = iso;
  if (*s.tool) {
    // The cue names game.iso without a path, so chdman finds it beside the cue in `dir`.
    writeFile(dir + "/game.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    source = dir + "/" + s.file;
    // For ChdDvd this gives "createdvd -i <iso> -o <dir>/game.chd" with both paths quoted.
    std::string args = replaced(replaced(replaced(s.convert, "{in}", e2e::quoted(iso)), "{out}", e2e::quoted(source)), "{cue}",
                                e2e::quoted(dir + "/game.cue"));
    // The converter's output is discarded, and only its exit status decides the result.
    ASSERT_EQ(run(e2e::quoted(tool) + " " + args + " >/dev/null 2>&1").status, 0) << args;
  }
  const std::string console = makeGameConsole(std::string("install-con-") + s.name, 8);
  ASSERT_FALSE(console.empty());
  const std::string image = console + "/disk.raw", twin = dir + "/twin.raw";
  // Copied before our install, so hdl_dump starts from the same disk our job did. --sparse=always
  // keeps the copy's holes.
  ASSERT_EQ(run("cp --sparse=always " + e2e::quoted(image) + " " + e2e::quoted(twin)).status, 0);
  const std::string work = dir + "/work";
  fs::create_directories(work);

  Result in = runJob(console, "--install-game " + e2e::quoted(source) + " --title 'Test Game'");
  ASSERT_EQ(in.status, 0) << in.output;
  EXPECT_NE(in.output.find("100%"), std::string::npos) << in.output;
  // The partition name is built from the boot file and the title.
  EXPECT_NE(in.output.find("PP.SLUS-12345..TEST_GAME"), std::string::npos) << in.output;
  // The injector's own install of the ISO on the same disk, for comparison.
  Result theirs = hdl(work, std::string(s.cd ? "inject_cd " : "inject_dvd ") + e2e::quoted(twin) + " 'Test Game' " +
                                e2e::quoted(iso) + " SLUS_123.45");
  ASSERT_EQ(theirs.status, 0) << theirs.output;

  const std::string row = tocRow(work, image, "Test Game");
  EXPECT_FALSE(row.empty());
  // The rows must be identical character for character, not just both present.
  EXPECT_EQ(row, tocRow(work, twin, "Test Game"));
  EXPECT_NE(row.find(s.cd ? "CD " : "DVD "), std::string::npos) << row;
  EXPECT_NE(row.find("SLUS_123.45"), std::string::npos) << row;
  EXPECT_EQ(pieceLines(work, image, "Test Game"), pieceLines(work, twin, "Test Game"));
  // The spacing matches how hdl_dump prints piece numbers.
  EXPECT_NE(pieceLines(work, image, "Test Game").find("part  1"), std::string::npos);
  EXPECT_EQ(hdl(work, "toc " + e2e::quoted(image)).output, hdl(work, "toc " + e2e::quoted(twin)).output);
  std::string said;
  EXPECT_TRUE(hdlReadsWhole(image, work, said)) << said;
  Result back = hdl(work, "extract " + e2e::quoted(image) + " 'Test Game' back.iso");
  ASSERT_EQ(back.status, 0) << back.output;
  EXPECT_EQ(run("cmp " + e2e::quoted(work + "/back.iso") + " " + e2e::quoted(iso)).status, 0);
  fs::remove(work + "/back.iso");
  // The file system beside it still mounts in the console's driver.
  Result pfs = run("cd " + e2e::quoted(work) + " && " + e2e::quoted(pfsshell()) + " " + e2e::quoted(image) + " 'mount +KEEP' 'ls'");
  EXPECT_EQ(pfs.status, 0) << pfs.output;
  EXPECT_NE(listWithShell(image).output.find("PP.SLUS-12345..TEST_GAME"), std::string::npos);

  // And ours reads it back the same; so also the injector's.
  for (const std::string& disk : {image, twin}) {
    SCOPED_TRACE(disk);
    writeFile(console + "/console.cfg", "hdd0 = " + disk + "\n");
    Result out = runJob(console, "--extract-game 'Test Game' " + e2e::quoted(work + "/ours.iso"));
    ASSERT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(run("cmp " + e2e::quoted(work + "/ours.iso") + " " + e2e::quoted(iso)).status, 0);
    // A successful extract leaves no .part file beside the output.
    EXPECT_FALSE(fs::exists(work + "/ours.iso.part"));
    fs::remove(work + "/ours.iso");
  }
  // The injector's game as a disc, read by the drive's own ISO 9660 reader.
  storage::HddImage img;
  img.fd = ::open(twin.c_str(), O_RDONLY);
  // The sector count comes from the byte size in 512-byte sectors.
  img.sectors = fs::file_size(twin) / 512;
  storage::ApaTable t;
  ASSERT_EQ(storage::apaScan(img, t), 0);
  // find gives the entry's index, or a negative value when it is absent.
  const int at = t.find("PP.SLUS-12345..TEST_GAME");
  ASSERT_GE(at, 0);
  std::vector<storage::HdlPiece> pieces;
  ASSERT_EQ(storage::hdlPieces(img, t, t.entries[(size_t)at], pieces), 0);
  // Joins the game's pieces into one sector source that the ISO 9660 reader walks from the root.
  std::unique_ptr<discs::SectorSource> game = storage::hdlGameDisc(img, pieces);
  discs::IsoRecord root;
  ASSERT_EQ(discs::readIsoRoot(*game, root), 0);
  std::vector<discs::IsoRecord> files;
  ASSERT_EQ(discs::readIsoFolder(*game, root, files), 0);
  std::string names;
  for (const discs::IsoRecord& f : files) names += f.name + " ";
  EXPECT_NE(names.find("SYSTEM.CNF"), std::string::npos) << names;
  EXPECT_NE(names.find("DATA.BIN"), std::string::npos) << names;
}

// Names each instance by its Source name, e.g. InstallGame/TheInjectorReadsItAsOneItInstalled/Cso.
INSTANTIATE_TEST_SUITE_P(Sources, InstallGame, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstallGameSpace, ADiscThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  const std::string dir = tempDir("install-full");
  const std::string small = makeGameIso(dir + "/s", 100), iso = makeGameIso(dir, 200);
  if (small.empty() || iso.empty()) GTEST_SKIP() << "genisoimage is not installed";
  // 3 GB: the system partitions and +KEEP leave one 128 MB chunk (the last
  // one every tool keeps free); a small game takes it.
  const std::string console = makeGameConsole("install-full-con", 3);
  ASSERT_FALSE(console.empty());
  const std::string image = console + "/disk.raw", before = dir + "/before.raw";
  // The first small game takes the one free chunk, leaving 0 MB.
  Result first = runJob(console, "--install-game " + e2e::quoted(small) + " --title 'Small'");
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(run("cp --sparse=always " + e2e::quoted(image) + " " + e2e::quoted(before)).status, 0);
  Result in = runJob(console, "--install-game " + e2e::quoted(iso) + " --title 'One More'");
  EXPECT_NE(in.status, 0);
  // The 200 MB disc rounds up to two 128 MB chunks, so 256 MB.
  EXPECT_NE(in.output.find("does not fit: 256 MB needed, 0 MB free"), std::string::npos) << in.output;
  // The disk is compared byte for byte with the copy taken before the refused install.
  EXPECT_EQ(run("cmp " + e2e::quoted(image) + " " + e2e::quoted(before)).status, 0) << "nothing written";
  // The same name twice is refused too, and leaves the first whole.
  Result again = runJob(console, "--install-game " + e2e::quoted(small) + " --title 'Small'");
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.output.find("already installed"), std::string::npos) << again.output;
  EXPECT_EQ(run("cmp " + e2e::quoted(image) + " " + e2e::quoted(before)).status, 0) << "nothing written";
}

TEST(InstallGameSpace, GamesGoIntoTheHolesARemovalLeftAsTheInjectorPutsThem) {
  if (pfsshell().empty() || hdlDump().empty()) GTEST_SKIP() << "pfsshell-run or hdl_dump-run not found";
  const std::string dir = tempDir("install-holes");
  const std::string small = makeGameIso(dir + "/s", 100), big = makeGameIso(dir + "/b", 300);
  if (small.empty() || big.empty()) GTEST_SKIP() << "genisoimage is not installed";
  const std::string console = makeGameConsole("install-holes-con", 8);
  ASSERT_FALSE(console.empty());
  const std::string image = console + "/disk.raw", twin = dir + "/twin.raw", work = dir + "/work";
  fs::create_directories(work);
  ASSERT_EQ(run("cp --sparse=always " + e2e::quoted(image) + " " + e2e::quoted(twin)).status, 0);
  // Both disks: A, B, C of 128 MB each, then A and C removed by the
  // console's driver: two one-chunk holes below B.
  for (const char* t : {"Game A", "Game B", "Game C"}) {
    ASSERT_EQ(runJob(console, "--install-game " + e2e::quoted(small) + " --title '" + t + "'").status, 0);
    ASSERT_EQ(hdl(work, "inject_dvd " + e2e::quoted(twin) + " '" + t + "' " + e2e::quoted(small) + " SLUS_123.45").status, 0);
  }
  for (const std::string& disk : {image, twin}) {
    // The console's driver removes A and C on both disks, so neither tool made the holes.
    Result rm = run(e2e::quoted(pfsshell()) + " " + e2e::quoted(disk) + " 'rmpart PP.SLUS-12345..GAME_A' 'rmpart PP.SLUS-12345..GAME_C'");
    ASSERT_EQ(rm.status, 0) << rm.output;
  }
  // The 300 MB game needs more than one chunk. A "part  2" line shows it was split, and equal
  // piece lines show both tools chose the same places.
  ASSERT_EQ(runJob(console, "--install-game " + e2e::quoted(big) + " --title 'Big Game'").status, 0);
  ASSERT_EQ(hdl(work, "inject_dvd " + e2e::quoted(twin) + " 'Big Game' " + e2e::quoted(big) + " SLUS_123.45").status, 0);
  const std::string pieces = pieceLines(work, image, "Big Game");
  EXPECT_EQ(pieces, pieceLines(work, twin, "Big Game"));
  EXPECT_NE(pieces.find("part  2"), std::string::npos) << pieces;
  std::string said;
  EXPECT_TRUE(hdlReadsWhole(image, work, said)) << said;
  ASSERT_EQ(hdl(work, "extract " + e2e::quoted(image) + " 'Big Game' back.iso").status, 0);
  EXPECT_EQ(run("cmp " + e2e::quoted(work + "/back.iso") + " " + e2e::quoted(big)).status, 0);
}

}  // namespace

namespace {

// A game partition with no header that no install of ours marked is someone
// else's (another tool may be writing it): the start leaves it alone.
TEST(InstallGameSettle, AHeaderlessGamePartitionOfAnotherToolStays) {
  if (pfsshell().empty()) GTEST_SKIP() << "pfsshell-run not found";
  const std::string console = makeGameConsole("install-foreign", 8);
  ASSERT_FALSE(console.empty());
  const std::string image = console + "/disk.raw";
  // Creates an HDL-typed 128 MB partition that has no game header.
  Result made = run(e2e::quoted(pfsshell()) + " " + e2e::quoted(image) + " 'mkpart PP.THEIRS 128M HDL'");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::vector<std::string> before = listWithShell(image).lines;
  // The extract has to fail, must not report removing anything, and must leave the partition list
  // unchanged.
  Result next = runJob(console, "--extract-game 'PP.THEIRS' " + e2e::quoted(tempDir("install-foreign-w") + "/x.iso"));
  EXPECT_NE(next.status, 0);
  EXPECT_EQ(next.output.find("removed"), std::string::npos) << next.output;
  EXPECT_EQ(listWithShell(image).lines, before);
}

// An install-under-way record planted beside a whole game's header (in the
// piece table's unused end) removes nothing: the game stays and reads.
TEST(InstallGameSettle, ARecordPlantedInAWholeGamesHeaderRemovesNothing) {
  const std::string dir = tempDir("install-planted");
  const std::string iso = makeGameIso(dir, 20);
  if (iso.empty()) GTEST_SKIP() << "genisoimage is not installed";
  // A 20 MB game on the 3 GB disk.
  const std::string console = makeGameConsole("install-planted-con", 3);
  ASSERT_FALSE(console.empty());
  const std::string image = console + "/disk.raw";
  Result in = runJob(console, "--install-game " + e2e::quoted(iso) + " --title 'Test Game'");
  ASSERT_EQ(in.status, 0) << in.output;
  const std::string name = "PP.SLUS-12345..TEST_GAME";
  {
    storage::HddImage img;
    img.fd = ::open(image.c_str(), O_RDWR);
    img.sectors = fs::file_size(image) / 512;
    // The handle is marked writable so that sectorWrite can change the header.
    img.writable = true;
    storage::ApaTable t;
    ASSERT_EQ(storage::apaScan(img, t), 0);
    const int at = t.find(name);
    ASSERT_GE(at, 0);
    uint8_t head[1024];
    // Reads two 512-byte sectors, filling the 1024-byte buffer, starting 0x808 sectors past the
    // partition start.
    const uint64_t lba = (uint64_t)t.entries[(size_t)at].start + 0x808;
    ASSERT_EQ(storage::sectorRead(img, lba, 2, head), 0);
    // Writes the marker, padded with zeros to 16 bytes, followed by the partition name. The
    // 24-byte name ends at 0x1E8, inside the buffer.
    memcpy(head + 0x1C0, "KX-INSTALLING\0\0", 16);
    memcpy(head + 0x1D0, name.data(), name.size());
    ASSERT_EQ(storage::sectorWrite(img, lba, 2, head), 0);
    ::close(img.fd);
  }
  // A later job must still extract the game byte for byte, so the planted record removed nothing.
  Result out = runJob(console, "--extract-game 'Test Game' " + e2e::quoted(dir + "/back.iso"));
  ASSERT_EQ(out.status, 0) << out.output;
  EXPECT_EQ(run("cmp " + e2e::quoted(dir + "/back.iso") + " " + e2e::quoted(iso)).status, 0);
}

}  // namespace
