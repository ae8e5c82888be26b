// The hard-disk manager changing the table of a small disk image, killed at
// each write of the table (KX_KILL_AT). Before Kestrelux runs again the
// console driver's shell (pfsshell) and hdl_dump open the image as it was
// left: the shell lists a whole table (the old one or the new one) without
// looping, and hdl_dump reads it whole except between the two writes that
// link a new header into the ring (one write can never change two headers).
// After the next start the table is the old one or the new one, read whole
// by both, with nothing left in the journal.
//
// `make test` runs a few points per change; KX_KILL_SWEEP=1 runs every one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image_partition.h"
#include "e2e/hdd_changes.h"
#include "e2e/run_fixture.h"
#include "e2e/tree_fixture.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

class KillHdd : public ::testing::TestWithParam<HddChange> {};

TEST_P(KillHdd, OtherProgramsReadAWholeTableAfterEveryKill) {
  if (pfsshell().empty() || hdlDump().empty())
    GTEST_SKIP() << "pfsshell-run or hdl_dump-run not found (set KX_PFSSHELL and KX_HDL_DUMP to their paths)";
  const HddChange& c = GetParam();
  const std::string base = makeConsole(std::string("killhdd-") + c.name);
  fs::remove(base + "/hdd0.raw");
  {
    ImagePartition p;
    ASSERT_EQ(makeImageWithPartition(base + "/small.raw", 3, "+KILL", 128, 1767225600, p), 0);
  }
  addToConfig(base, "hdd0 = small.raw\n");
  auto copyConsole = [&](const std::string& tag) {
    const std::string to = tempDir(tag) + "/console";
    EXPECT_EQ(run("cp -a --sparse=always " + quoted(base) + " " + quoted(to)).status, 0);
    return to;
  };
  const std::string work = tempDir("killhdd-hdl");
  const std::vector<std::string> oldTable = listWithShell(base + "/small.raw").lines;
  ASSERT_GE(oldTable.size(), 6u) << "the system partitions and +KILL";

  const std::string whole = copyConsole("killhdd-ref");
  setenv("KX_KILL_AT", "count", 1);
  Result r = runKestrelux(whole, kManager + c.script, "", tempDir("killhdd-ref-w"));
  unsetenv("KX_KILL_AT");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string tag = "kx-mutation-points ";
  const size_t at = r.output.find(tag);
  ASSERT_NE(at, std::string::npos) << r.output;
  const int points = std::atoi(r.output.c_str() + at + tag.size());
  ASSERT_GE(points, 4) << r.output;
  const std::vector<std::string> newTable = listWithShell(whole + "/small.raw").lines;
  ASSERT_NE(newTable, oldTable) << "the run changes the table";
  std::string said;
  ASSERT_TRUE(hdlReadsWhole(whole + "/small.raw", work, said)) << said;

  std::printf("hard-disk manager %s on an image: %d kill points\n", c.name, points);
  // Among the copies, then the first and the last header written in place.
  const std::vector<int> kills = sweepPoints(points, "KX_KILL_SWEEP", {2, points / 2 + 1, points});
  int windows = 0;
  for (int n : kills) {
    SCOPED_TRACE("killed at point " + std::to_string(n) + " of " + std::to_string(points));
    const std::string console = copyConsole("killhdd-at");
    const std::string image = console + "/small.raw";
    setenv("KX_KILL_AT", std::to_string(n).c_str(), 1);
    Result killed = runKestrelux(console, kManager + c.script, "", tempDir("killhdd-at-w"));
    unsetenv("KX_KILL_AT");
    ASSERT_NE(killed.status, 0) << "the kill came";

    Listed left = listWithShell(image);
    EXPECT_EQ(left.status, 0) << left.output;
    EXPECT_EQ(left.output.find("(!)"), std::string::npos) << left.output;
    EXPECT_TRUE(left.lines == oldTable || left.lines == newTable) << left.output;
    if (!hdlReadsWhole(image, work, said)) {
      ++windows;
      EXPECT_TRUE(onlyALinkOutOfStep(said)) << said;
    }

    Result again = runKestrelux(console, kManager, "", tempDir("killhdd-again-w"));
    ASSERT_EQ(again.status, 0) << again.output;
    Listed now = listWithShell(image);
    EXPECT_EQ(now.status, 0) << now.output;
    EXPECT_TRUE(now.lines == oldTable || now.lines == newTable) << now.output;
    EXPECT_TRUE(hdlReadsWhole(image, work, said)) << said;
    EXPECT_EQ(journalCount(image), "0");
    fs::remove_all(fs::path(console).parent_path());
  }
  std::printf("hard-disk manager %s: hdl_dump refused the table at %d of %zu points\n", c.name, windows, kills.size());
  EXPECT_LE(windows, c.linkWindows);
}

INSTANTIATE_TEST_SUITE_P(Kill, KillHdd, ::testing::ValuesIn(kHddChanges),
                         [](const ::testing::TestParamInfo<HddChange>& info) { return std::string(info.param.name); });

}  // namespace
