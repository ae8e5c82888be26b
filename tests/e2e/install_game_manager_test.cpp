// The hard-disk manager's game entries driven as a user would: Install Game
// picks a disc image on the stick with the file browser, takes the title
// from the name keyboard and shows a progress box that Triangle stops;
// Extract Game writes the game back out as an ISO; Browse Game lists it as
// the drive's disc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/image_partition.h"
#include "e2e/install_game_fixture.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// The sample console with an 8 GB image (+KEEP) and a disc on the stick,
// mass:/0GAME/game.iso (the first folder there).
struct ManagerConsole {
  std::string console, iso, image, work;
  bool make(const std::string& tag) {
    const std::string dir = tempDir(tag);
    iso = makeGameIso(dir, 140);
    if (iso.empty()) return false;
    console = makeConsole(tag);
    fs::remove(console + "/hdd0.raw");
    image = console + "/disk.raw";
    ImagePartition p;
    if (makeImageWithPartition(image, 8, "+KEEP", 256, 1767225600, p) < 0) return false;
    addToConfig(console, "hdd0 = disk.raw\n");
    fs::create_directories(console + "/mass/0GAME");
    fs::copy_file(iso, console + "/mass/0GAME/game.iso");
    work = tempDir(tag + "-w");
    return true;
  }
};

// R1 menu: Create, then (system partition under the cursor) Format, Install.
const std::string kInstallEntry = "press r1\nwait 2\npress down\npress down\npress circle\nwait 5\n";
// The browser from the device list: mass: is the fifth; its first folder,
// then the disc in it.
const std::string kPickDisc = repeatLines("press down", 4) + "press circle\nwait 3\npress down\npress circle\nwait 3\n" +
                              "press down\npress circle\nwait 5\n";
// The name keyboard's text as it stands (the startup file): START, OK.
const std::string kKeepName = "press start\nwait 2\npress circle\nwait 5\n";

TEST(ManagerInstall, AGameInstalledFromTheStickIsWholeForTheInjector) {
  if (hdlDump().empty()) GTEST_SKIP() << "hdl_dump-run not found";
  ManagerConsole c;
  if (!c.make("mgr-install")) GTEST_SKIP() << "genisoimage is not installed";
  Result r = runKestrelux(c.console, kManager + kInstallEntry + kPickDisc + kKeepName + "wait 300\n", "", c.work);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(c.work + "/trace.txt");
  EXPECT_NE(trace.find("Install Game"), std::string::npos);
  EXPECT_NE(trace.find("Game Installed"), std::string::npos) << r.output;
  EXPECT_NE(trace.find("% "), std::string::npos) << "the progress box";
  const std::string row = tocRow(c.work, c.image, "SLUS_123.45");
  EXPECT_NE(row.find("DVD"), std::string::npos) << row;
  ASSERT_EQ(hdl(c.work, "extract " + e2e::quoted(c.image) + " SLUS_123.45 back.iso").status, 0);
  EXPECT_EQ(run("cmp " + e2e::quoted(c.work + "/back.iso") + " " + e2e::quoted(c.iso)).status, 0);
}

TEST(ManagerInstall, TriangleStopsTheInstallAndNothingIsKept) {
  if (pfsshell().empty()) GTEST_SKIP() << "pfsshell-run not found";
  ManagerConsole c;
  if (!c.make("mgr-cancel")) GTEST_SKIP() << "genisoimage is not installed";
  const std::vector<std::string> before = listWithShell(c.image).lines;
  // Triangle comes with the first progress box.
  Result r = runKestrelux(c.console, kManager + kInstallEntry + kPickDisc +
                                         "press start\nwait 2\npress circle\npress triangle\nwait 300\n",
                          "", c.work);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(c.work + "/trace.txt");
  EXPECT_NE(trace.find("Cancelled; nothing was kept"), std::string::npos);
  EXPECT_EQ(listWithShell(c.image).lines, before);
}

// The game (installed from the command line) is the eighth entry; the menu
// wraps upwards from Create to Browse Game, then Extract Game.
const std::string kToGame = repeatLines("press down", 7) + "wait 5\n";

TEST(ManagerInstall, ExtractWritesTheGameOutByteForByte) {
  ManagerConsole c;
  if (!c.make("mgr-extract")) GTEST_SKIP() << "genisoimage is not installed";
  ASSERT_EQ(runJob(c.console, "--install-game " + e2e::quoted(c.iso) + " --title 'Race Game'").status, 0);
  // Extract; the folder chooser on mass:/ (START takes the folder shown).
  Result r = runKestrelux(c.console,
                          kManager + kToGame + "press r1\nwait 2\npress up\npress up\npress circle\nwait 5\n" +
                              repeatLines("press down", 4) + "press circle\nwait 3\npress start\nwait 300\n",
                          "", c.work);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(c.work + "/trace.txt").find("Game Extracted"), std::string::npos) << r.output;
  std::string written;
  for (const auto& f : fs::directory_iterator(c.console + "/mass"))
    if (f.path().extension() == ".iso") written = f.path().string();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(run("cmp " + e2e::quoted(written) + " " + e2e::quoted(c.iso)).status, 0) << written;
  for (const auto& f : fs::directory_iterator(c.console + "/mass"))
    EXPECT_EQ(f.path().string().find(".~KX"), std::string::npos) << f.path();
}

TEST(ManagerInstall, BrowseListsTheGameAsAReadOnlyDisc) {
  ManagerConsole c;
  if (!c.make("mgr-browse")) GTEST_SKIP() << "genisoimage is not installed";
  ASSERT_EQ(runJob(c.console, "--install-game " + e2e::quoted(c.iso) + " --title 'Race Game'").status, 0);
  Result r = runKestrelux(c.console, kManager + kToGame + "press r1\nwait 2\npress up\npress circle\nwait 10\n" +
                                         "screenshot browse\nwait 5\n",
                          "", c.work);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(c.work + "/trace.txt");
  EXPECT_NE(trace.find("cdfs:/"), std::string::npos);
  EXPECT_NE(trace.find("SYSTEM.CNF"), std::string::npos);
  EXPECT_NE(trace.find("DATA.BIN"), std::string::npos);
}

}  // namespace
