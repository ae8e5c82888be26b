// Mistakes in console.cfg are said at start, on the error output, and where
// the user meets them on screen: a misspelt key stops the run, a file that is
// not there is named as such, a read-only image is said once and every
// change it refuses says why, an empty disk image is no disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {
// The manager (launch key R2), past its scan's result time.
const char kOpenManager[] = "wait 5\npress r2\nwait 150\n";

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A file the program cannot open for writing, even as root (immutable); false
// when this file system cannot make one.
bool makeReadOnly(const std::string& path) {
  chmod(path.c_str(), 0444);
  if (run("test -w '" + path + "'").status != 0) return true;
  return run("chattr +i '" + path + "' 2>/dev/null").status == 0 && run("test -w '" + path + "'").status != 0;
}

void makeWritable(const std::string& path) {
  run("chattr -i '" + path + "' 2>/dev/null");
  chmod(path.c_str(), 0644);
}
}  // namespace

TEST(ConsoleCfg, AMisspeltKeyStopsTheRunWithItsLine) {
  std::string console = makeConsole("cfg-key"), w = tempDir("cfg-key");
  addToConfig(console, "mcl = mc1.ps2\n");
  Result r = runKestrelux(console, "wait 3\n", "", w);
  EXPECT_EQ(r.status, 2) << r.output;
  const std::string cfg = readFile(console + "/console.cfg");
  const long line = std::count(cfg.begin(), cfg.end(), '\n');
  EXPECT_NE(r.output.find("console.cfg:" + std::to_string(line) + ": unknown key \"mcl\""), std::string::npos)
      << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

TEST(ConsoleCfg, FilesThatAreNotThereAreNamedAndTheManagerOffersNothing) {
  std::string console = makeConsole("cfg-missing"), w = tempDir("cfg-missing");
  addToConfig(console, "mc1 = gone.ps2\ncdrom0 = gone.iso\nhdd0 = gone.raw\n");
  // The manager's R1 menu, then Format's question if the menu had opened.
  Result r = runKestrelux(console, std::string(kOpenManager) + "press r1\nwait 3\npress down\npress down\n"
                                   "press down\npress down\npress circle\nwait 5\npress circle\nwait 60\n", "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"mc1", "cdrom0", "hdd0"}) {
    const std::string file = std::string("gone.") + (name[0] == 'm' ? "ps2" : name[0] == 'c' ? "iso" : "raw");
    EXPECT_EQ(count(r.output, std::string(name) + ": file not found: " + console + "/" + file), 1u)
        << name << "\n" << r.output;
  }
  EXPECT_EQ(r.output.find("is not a memory-card image"), std::string::npos) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("CONNECTED:  NO"), std::string::npos);
  EXPECT_EQ(trace.find("Format"), std::string::npos) << "a menu was offered on no disk";
  EXPECT_EQ(trace.find("Formatting"), std::string::npos);
  EXPECT_EQ(run("test -e '" + console + "/gone.raw'").status, 1);
}

TEST(ConsoleCfg, AnEmptyDiskImageIsNoDisk) {
  std::string console = makeConsole("cfg-empty"), w = tempDir("cfg-empty");
  writeFile(console + "/empty.raw", "");
  addToConfig(console, "hdd0 = empty.raw\n");
  Result r = runKestrelux(console, kOpenManager, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(count(r.output, "empty.raw is not a disk (0 bytes)"), 1u) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("CONNECTED:  NO"), std::string::npos);
  EXPECT_EQ(readFile(console + "/empty.raw"), "");
}

TEST(ConsoleCfg, AReadOnlyImageIsSaidOnceAndEachRefusedChangeSaysWhy) {
  std::string console = makeConsole("cfg-ro"), w = tempDir("cfg-ro");
  addToConfig(console, "hdd0 = hdd0.raw\n");
  const std::string image = console + "/hdd0.raw";
  if (!makeReadOnly(image)) GTEST_SKIP() << "this file system cannot make a file read-only for this user";
  // The racing game is the tenth partition in disk order: its information
  // (square), then Rename from the menu with one letter typed.
  std::string downs;
  for (int i = 0; i < 9; ++i) downs += "press down\n";
  Result r = runKestrelux(console, std::string(kOpenManager) + downs +
                                       "press square\nwait 5\npress r1\nwait 2\npress down\npress down\n"
                                       "press circle\nwait 5\npress circle\nwait 2\npress start\nwait 2\n"
                                       "press circle\nwait 5\npress circle\nwait 150\n",
                          "", w);
  makeWritable(image);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(count(r.output, "hdd0.raw: read-only: changes will fail"), 1u) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Rename Current Game ?"), std::string::npos);
  EXPECT_NE(trace.find("Failed Renaming Game: the device is read-only"), std::string::npos);
  EXPECT_EQ(trace.find("HdlRenameGame"), std::string::npos);
}
