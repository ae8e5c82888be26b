// The hard-disk manager's Create, Remove, Rename and Expand with one write,
// sync, rename or close of the virtual console failing once (console.cfg's
// fail_once) while the program goes on, on a small disk image and on the
// folder disk. Right after the run the console driver's shell (pfsshell)
// lists a whole table of the image and hdl_dump reads it whole (but at the
// one point where a new header is linked from one side only); after one more
// start the table is the old one or the new one, and the manager told of a
// failure exactly when it is not the new one.
//
// `make test` fails a few calls per case; KX_FAULT_SWEEP=1 fails each in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/image_partition.h"
#include "e2e/hdd_changes.h"
#include "e2e/run_fixture.h"
#include "e2e/tree_fixture.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kMade = 1767225600;

// What the disk holds: on an image the table as pfsshell lists it, on the
// folder disk every file in hdd0/ (the table file and the partitions'
// files; an empty folder holds nothing a user could lose).
using DiskState = std::map<std::string, std::string>;

DiskState diskState(const std::string& console, bool image) {
  DiskState out;
  if (image) {
    std::string table;
    for (const std::string& line : listWithShell(console + "/small.raw").lines) table += line + "\n";
    out["table"] = table;
    return out;
  }
  const std::string disk = console + "/hdd0";
  for (auto it = fs::recursive_directory_iterator(disk); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) out[fs::relative(it->path(), disk).string()] = readFile(it->path().string());
  return out;
}

std::string describe(const DiskState& s) {
  std::string out;
  for (const auto& [name, text] : s) out += name == "table" ? text : name + " (" + std::to_string(text.size()) + " bytes)\n";
  return out;
}

using Param = std::tuple<HddChange, bool>;  // the change, and whether on an image

std::string caseName(const ::testing::TestParamInfo<Param>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OnAnImage" : "OnTheFolderDisk");
}

class FaultHdd : public ::testing::TestWithParam<Param> {};

TEST_P(FaultHdd, OneFailingCallLeavesTheOldTableOrTheNewAndIsTold) {
  const HddChange& c = std::get<0>(GetParam());
  const bool image = std::get<1>(GetParam());
  if (image && (pfsshell().empty() || hdlDump().empty()))
    GTEST_SKIP() << "pfsshell-run or hdl_dump-run not found (set KX_PFSSHELL and KX_HDL_DUMP to their paths)";
  const std::string where = image ? "an image" : "the folder disk";
  const std::string base = makeFolderDiskConsole(std::string("faulthdd-") + c.name);
  fs::remove(base + "/hdd0.raw");
  if (image) {
    ImagePartition p;
    ASSERT_EQ(makeImageWithPartition(base + "/small.raw", 3, "+KILL", 128, kMade, p), 0);
    addToConfig(base, "hdd0 = small.raw\n");
  }
  const std::string work = tempDir("faulthdd-hdl");
  auto told = [&](const std::string& runWork) { return readFile(runWork + "/trace.txt").find(c.failure) != std::string::npos; };
  const DiskState before = diskState(base, image);
  ASSERT_FALSE(before.empty());

  const std::string whole = copyOf(base, "faulthdd-ref");
  setFailOnce(whole, "count");
  const std::string refWork = tempDir("faulthdd-ref-w");
  Result r = runKestrelux(whole, kManager + c.script, "", refWork);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(told(refWork)) << "the run without a fault succeeds";
  const int points = faultPoints(r.output, "any");
  ASSERT_GE(points, 1) << r.output;
  setFailOnce(whole, "");
  ASSERT_EQ(runKestrelux(whole, kManager, "", tempDir("faulthdd-ref-again")).status, 0);
  const DiskState after = diskState(whole, image);
  ASSERT_NE(after, before) << "the run changes the table";
  std::string said;
  if (image) {
    ASSERT_TRUE(hdlReadsWhole(whole + "/small.raw", work, said)) << said;
  }

  std::printf("hard-disk manager %s on %s: %d writes, syncs, renames and closes (%d writes, %d syncs, %d renames, "
              "%d closes)\n",
              c.name, where.c_str(), points, faultPoints(r.output, "write"), faultPoints(r.output, "sync"),
              faultPoints(r.output, "rename"), faultPoints(r.output, "close"));
  // The first call, one in the middle and the last.
  std::vector<int> few{1, points / 2 + 1, points};
  few.erase(std::unique(few.begin(), few.end()), few.end());
  const std::vector<int> faults = sweepPoints(points, "KX_FAULT_SWEEP", few);
  int failedRuns = 0, windows = 0;
  for (int n : faults) {
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(points) + " failed");
    const std::string console = copyOf(base, "faulthdd-at");
    setFailOnce(console, "any " + std::to_string(n) + " -5");
    const std::string w = tempDir("faulthdd-at-w");
    Result failed = runKestrelux(console, kManager + c.script, "", w);
    ASSERT_EQ(failed.status, 0) << failed.output;
    const bool failure = told(w);
    if (image) {
      const std::string disk = console + "/small.raw";
      Listed left = listWithShell(disk);
      EXPECT_EQ(left.status, 0) << left.output;
      EXPECT_EQ(left.output.find("(!)"), std::string::npos) << left.output;
      std::string table;
      for (const std::string& line : left.lines) table += line + "\n";
      EXPECT_TRUE(table == before.at("table") || table == after.at("table")) << left.output;
      if (!hdlReadsWhole(disk, work, said)) {
        ++windows;
        EXPECT_TRUE(onlyALinkOutOfStep(said)) << said;
      }
    }
    setFailOnce(console, "");
    Result again = runKestrelux(console, kManager, "", tempDir("faulthdd-again-w"));
    ASSERT_EQ(again.status, 0) << again.output;
    const DiskState now = diskState(console, image);
    EXPECT_TRUE(now == before || now == after) << "neither the old table nor the new:\n" << describe(now);
    if (image) {
      EXPECT_TRUE(hdlReadsWhole(console + "/small.raw", work, said)) << said;
      EXPECT_EQ(journalCount(console + "/small.raw"), "0");
    }
    EXPECT_EQ(failure, now != after) << (failure ? "told of a failure, yet the table is the new one"
                                                 : "told of no failure, yet the table is not the new one");
    failedRuns += failure;
    fs::remove_all(fs::path(console).parent_path());
  }
  std::printf("hard-disk manager %s on %s: %d of %zu tried calls failed the change; hdl_dump refused the table "
              "at %d\n",
              c.name, where.c_str(), failedRuns, faults.size(), windows);
  EXPECT_LE(windows, c.linkWindows);
}

INSTANTIATE_TEST_SUITE_P(Fault, FaultHdd, ::testing::Combine(::testing::ValuesIn(kHddChanges), ::testing::Bool()),
                         caseName);

}  // namespace
