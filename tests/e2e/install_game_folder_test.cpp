// Games installed on the folder disk from the command line: the table names
// the game partition, its folder holds the disc as game.iso and the header;
// the game reads back byte for byte, a disc that does not fit is refused
// with nothing written, and a kill leaves no game or the whole one.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "e2e/install_game_fixture.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const char* kTable = "/hdd0/virtual-hard-disk-partition-table.txt";
const char* kGame = "PP.SLUS-12345..TEST_GAME";

// Every file under the disk folder with its size, for "nothing changed".
std::string snapshot(const std::string& console) {
  std::string out;
  for (const auto& f : fs::recursive_directory_iterator(console + "/hdd0"))
    out += f.path().string() + (f.is_regular_file() ? " " + std::to_string(f.file_size()) : "/") + "\n";
  return out + readFile(console + kTable);
}

TEST(InstallGameFolder, AGameGoesIntoItsFolderAndReadsBackWhole) {
  const std::string dir = tempDir("folder-install");
  const std::string iso = makeGameIso(dir, 140);
  if (iso.empty()) GTEST_SKIP() << "genisoimage is not installed";
  const std::string console = makeFolderDiskConsole("folder-install-con");
  Result in = runJob(console, "--install-game " + e2e::quoted(iso) + " --title 'Test Game'");
  ASSERT_EQ(in.status, 0) << in.output;
  EXPECT_NE(readFile(console + kTable).find("0x1337 256 - " + std::string(kGame)), std::string::npos)
      << readFile(console + kTable);
  const std::string folder = console + "/hdd0/" + kGame;
  EXPECT_EQ(run("cmp " + e2e::quoted(folder + "/game.iso") + " " + e2e::quoted(iso)).status, 0);
  EXPECT_EQ(fs::file_size(folder + "/hdloader_header.bin"), 1024u);
  EXPECT_FALSE(fs::exists(folder + "/~KXINSTALL"));
  Result out = runJob(console, "--extract-game 'Test Game' " + e2e::quoted(dir + "/back.iso"));
  ASSERT_EQ(out.status, 0) << out.output;
  EXPECT_EQ(run("cmp " + e2e::quoted(dir + "/back.iso") + " " + e2e::quoted(iso)).status, 0);

  // A disk with less room than the disc needs: refused, nothing written.
  const std::string table = readFile(console + kTable);
  const size_t at = table.find("disk 40960");
  ASSERT_NE(at, std::string::npos);
  // Room for one 128 MB chunk more than the partitions take.
  uint64_t used = 0;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("0x", 0) != 0) continue;
    std::istringstream words(line);
    std::string type, size, subs;
    words >> type >> size >> subs;
    used += std::stoull(size);
    if (subs != "-")
      for (size_t from = 0; from < subs.size();) {
        size_t comma = subs.find(',', from);
        used += std::stoull(subs.substr(from, comma - from));
        from = comma == std::string::npos ? subs.size() : comma + 1;
      }
  }
  writeFile(console + kTable, table.substr(0, at) + "disk " + std::to_string(used + 128) + table.substr(at + 10));
  const std::string before = snapshot(console);
  Result full = runJob(console, "--install-game " + e2e::quoted(iso) + " --title 'Other Game'");
  EXPECT_NE(full.status, 0);
  EXPECT_NE(full.output.find("does not fit: 256 MB needed, 128 MB free"), std::string::npos) << full.output;
  EXPECT_EQ(snapshot(console), before);
}

TEST(InstallGameFolder, AKilledInstallLeavesNoGameOrTheWholeGame) {
  const std::string dir = tempDir("folder-kill");
  const std::string iso = makeGameIso(dir, 140);
  if (iso.empty()) GTEST_SKIP() << "genisoimage is not installed";
  const std::string base = makeFolderDiskConsole("folder-kill-base");
  const std::string before = snapshot(base);
  const std::string install = "--install-game " + e2e::quoted(iso) + " --title 'Test Game'";
  std::string output;
  const int points = installKillPoints(base, "folder-kill-ref", install, output);
  ASSERT_GE(points, 10) << output;
  std::printf("install onto the folder disk: %d kill points\n", points);
  for (int n : sweepPoints(points, "KX_KILL_SWEEP", {1, 2, 3, points / 2, points - 3, points - 2, points - 1, points})) {
    SCOPED_TRACE("killed at point " + std::to_string(n) + " of " + std::to_string(points));
    const std::string console = copyOf(base, "folder-kill-at");
    setenv("KX_KILL_AT", std::to_string(n).c_str(), 1);
    Result killed = runJob(console, install);
    unsetenv("KX_KILL_AT");
    ASSERT_NE(killed.status, 0);
    Result next = runJob(console, "--extract-game 'Test Game' " + e2e::quoted(dir + "/back.iso"));
    if (next.status == 0) {
      EXPECT_EQ(run("cmp " + e2e::quoted(dir + "/back.iso") + " " + e2e::quoted(iso)).status, 0);
      EXPECT_FALSE(fs::exists(console + "/hdd0/" + kGame + "/~KXINSTALL"));
      fs::remove(dir + "/back.iso");
    } else {
      EXPECT_EQ(snapshot(console).find(kGame), std::string::npos) << next.output;
    }
    fs::remove_all(console);
  }
}

}  // namespace
