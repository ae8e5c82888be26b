// An install of a disc killed at each of its changes (KX_KILL_AT): the next
// start shows no game or the whole game, never one whose data differs from
// the disc; the other partitions stay as they were and both PC tools read
// the table whole.
//
// `make test` runs a few points; KX_KILL_SWEEP=1 runs every one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/install_game_fixture.h"

using namespace e2e;
namespace fs = std::filesystem;

TEST(KillInstall, TheNextStartShowsNoGameOrTheWholeGame) {
  if (pfsshell().empty() || hdlDump().empty()) GTEST_SKIP() << "pfsshell-run or hdl_dump-run not found";
  const std::string dir = tempDir("killinstall");
  // Past the main partition's 124 MB: a sub-partition too.
  const std::string iso = makeGameIso(dir, 140);
  if (iso.empty()) GTEST_SKIP() << "genisoimage is not installed";
  const std::string base = makeGameConsole("killinstall-base", 8);
  ASSERT_FALSE(base.empty());
  const std::vector<std::string> oldTable = listWithShell(base + "/disk.raw").lines;
  const std::string install = "--install-game " + e2e::quoted(iso) + " --title 'Test Game'";

  std::string output;
  const int points = installKillPoints(base, "killinstall-ref", install, output);
  ASSERT_GE(points, 10) << output;
  std::printf("install of a 140 MB disc: %d kill points\n", points);

  const std::vector<int> kills =
      sweepPoints(points, "KX_KILL_SWEEP", {1, 2, 3, points / 2, points - 4, points - 3, points - 2, points - 1, points});
  int games = 0;
  for (int n : kills) {
    SCOPED_TRACE("killed at point " + std::to_string(n) + " of " + std::to_string(points));
    const std::string console = copyOf(base, "killinstall-at");
    const std::string image = console + "/disk.raw", work = tempDir("killinstall-w");
    setenv("KX_KILL_AT", std::to_string(n).c_str(), 1);
    Result killed = runJob(console, install);
    unsetenv("KX_KILL_AT");
    ASSERT_NE(killed.status, 0) << "the kill came";
    // The next start settles what the kill left, then writes the game out.
    Result next = runJob(console, "--extract-game 'Test Game' " + e2e::quoted(work + "/back.iso"));
    Listed left = listWithShell(image);
    EXPECT_EQ(left.status, 0) << left.output;
    std::vector<std::string> others;
    for (const std::string& l : left.lines)
      if (l.find("PP.") == std::string::npos) others.push_back(l);
    EXPECT_EQ(others, oldTable);
    std::string said;
    EXPECT_TRUE(hdlReadsWhole(image, work, said)) << said;
    // Every kill point comes before the header's write (the last one), so
    // a game seen is only ever a whole one.
    if (next.status == 0) {
      ++games;
      EXPECT_EQ(run("cmp " + e2e::quoted(work + "/back.iso") + " " + e2e::quoted(iso)).status, 0);
      EXPECT_NE(tocRow(work, image, "Test Game"), "");
    } else {
      EXPECT_EQ(left.lines, oldTable) << "no game partition is left behind";
      EXPECT_EQ(tocRow(work, image, "Test Game"), "");
    }
    fs::remove_all(console);
  }
  std::printf("%zu kills: %d left the whole game, the rest none\n", kills.size(), games);
}

// One write that fails while the program goes on (console.cfg's fail_once):
// the install says it failed and keeps nothing of the game.
TEST(FaultInstall, AFailedWriteKeepsNothingAndSaysSo) {
  if (pfsshell().empty() || hdlDump().empty()) GTEST_SKIP() << "pfsshell-run or hdl_dump-run not found";
  const std::string dir = tempDir("faultinstall");
  const std::string iso = makeGameIso(dir, 140);
  if (iso.empty()) GTEST_SKIP() << "genisoimage is not installed";
  const std::string base = makeGameConsole("faultinstall-base", 8);
  ASSERT_FALSE(base.empty());
  const std::vector<std::string> oldTable = listWithShell(base + "/disk.raw").lines;
  const std::string install = "--install-game " + e2e::quoted(iso) + " --title 'Test Game'";
  const std::string counted = copyOf(base, "faultinstall-count");
  setFailOnce(counted, "count");
  Result r = runJob(counted, install);
  ASSERT_EQ(r.status, 0) << r.output;
  const int writes = faultPoints(r.output, "write");
  ASSERT_GE(writes, 10) << r.output;
  for (int n : {1, 2, writes / 2, writes - 1, writes}) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
    const std::string console = copyOf(base, "faultinstall-at");
    setFailOnce(console, "write " + std::to_string(n) + " -5");
    Result failed = runJob(console, install);
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("nothing was kept"), std::string::npos) << failed.output;
    EXPECT_EQ(listWithShell(console + "/disk.raw").lines, oldTable);
    std::string said;
    EXPECT_TRUE(hdlReadsWhole(console + "/disk.raw", tempDir("faultinstall-w"), said)) << said;
    fs::remove_all(console);
  }
}
