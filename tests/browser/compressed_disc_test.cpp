// The browser on a compressed disc in the drive: a CHD and a CSO made by
// the outside tools from an ISO made here list with the ISO's names and
// kinds, and a folder copied off arrives on the stick and on a partition as
// the ISO holds it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/disc_witness.h"
#include "common/witness_tool.h"
#include "browser/file_ops.h"
#include "paste_console.h"

namespace {

std::string bytesOf(int seed, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = (char)((i * 31 + (size_t)seed * 17 + i / 509) & 0xFF);
  return s;
}

class CompressedDiscWitness : public PasteConsoleTest {};

}  // namespace

TEST_F(CompressedDiscWitness, FilesListAndCopyOffAsFromTheIso) {
  if (std::system("command -v genisoimage >/dev/null 2>&1") != 0) GTEST_SKIP() << "genisoimage is not installed";
  const std::string chdman = discWitness("chdman"), maxcso = discWitness("maxcso");
  if (chdman.empty()) GTEST_SKIP() << discWitnessMissing("chdman");
  if (maxcso.empty()) GTEST_SKIP() << discWitnessMissing("maxcso");
  const std::map<std::string, std::string> files = {
      {"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\n"},
      {"DATA/A.TXT", "alpha\n"},
      {"DATA/SUB/B.BIN", bytesOf(2, 300000)},
      {"DATA/SUB/C.BIN", bytesOf(3, 5000)},
  };
  const std::string tree = dir_ + "/tree";
  for (const auto& [name, data] : files) {
    std::filesystem::create_directories(std::filesystem::path(tree + "/" + name).parent_path());
    std::ofstream(tree + "/" + name, std::ios::binary) << data;
  }
  ASSERT_EQ(runTool("genisoimage -quiet -o '" + dir_ + "/disc.iso' '" + tree + "'").status, 0);
  ASSERT_EQ(runTool("'" + chdman + "' createdvd -f -i '" + dir_ + "/disc.iso' -o '" + dir_ + "/disc.chd'").status, 0);
  ASSERT_EQ(
      runTool("'" + maxcso + "' --quiet --format=cso1 '" + dir_ + "/disc.iso' -o '" + dir_ + "/disc.cso'").status, 0);
  for (const char* image : {"disc.chd", "disc.cso"}) {
    SCOPED_TRACE(image);
    restart(std::string("cdrom0 = ") + image + "\n");
    std::vector<FileEntry> list(kFolderListMax);
    const int n = readDirectory("cdfs:/DATA/SUB/", list.data(), kFolderListMax);
    // The disc's listing carries names and kinds only, as an ISO's does.
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(list[(size_t)i].name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.BIN", "C.BIN"}));
    for (const char* to : {"mass:/", "hdd0:/+DATA/"}) {
      SCOPED_TRACE(to);
      clip("cdfs:/", {"DATA"});
      ASSERT_EQ(paste(to, kPastePlain), 0) << message_;
      for (const auto& [name, data] : files) {
        if (name.rfind("DATA/", 0) == 0) {
          EXPECT_TRUE(get(std::string(to) + name) == data) << name;
        }
      }
      EXPECT_EQ(deleteEntry(to, entryIn(to, "DATA")), 0);
    }
  }
}
