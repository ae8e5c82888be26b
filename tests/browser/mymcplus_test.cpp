// PSU files go both ways between this program and mymcplus, a memory-card
// tool of the PC used here as an outside witness.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "paste_console.h"

#include "common/witness_tool.h"

namespace {

std::vector<PsuHeader> headersOf(const std::string& psu) {
  std::vector<PsuHeader> out;
  size_t at = 0;
  while (at + kPsuHeaderSize <= psu.size()) {
    PsuHeader h;
    decodePsuHeader(reinterpret_cast<const uint8_t*>(psu.data() + at), h);
    out.push_back(h);
    at += kPsuHeaderSize;
    if (!(h.attributes & kAttrFolder)) at += h.size + (size_t)psuPadding(h.size);
  }
  return out;
}

class Mymcplus : public PasteConsoleTest {
 protected:
  void SetUp() override {
    tool_ = witness();
    if (tool_.empty()) GTEST_SKIP() << "mymcplus-run not found (set KX_MYMCPLUS to its path)";
    PasteConsoleTest::SetUp();
    gSettings.PSU_HugeNames = gSettings.PSU_DateNames = gSettings.PSU_NoOverwrite = 0;
    gBrowser.titlesShown = false;
  }
  // mymcplus shows card times (Japan time) in the PC's zone: UTC here.
  Ran tool(const std::string& args) { return runTool("TZ=UTC '" + tool_ + "' '" + dir_ + "/card.ps2' " + args); }
  std::string tool_;
};

}  // namespace

TEST_F(Mymcplus, PsuFilesGoBothWays) {
  makeSave("mc0:/BESLES-12345");
  clip("mc0:/", {"BESLES-12345"});
  ASSERT_EQ(paste("mass:/", kPastePsuOffCard), 0);
  const std::string ours = readPc(dir_ + "/mass/BESLES-12345.psu");

  // Ours into a mymcplus card: the same files and sizes, a clean card.
  ASSERT_EQ(tool("format").status, 0);
  Ran r = tool("import '" + dir_ + "/mass/BESLES-12345.psu'");
  ASSERT_EQ(r.status, 0) << r.output;
  r = tool("ls BESLES-12345");
  ASSERT_EQ(r.status, 0) << r.output;
  // The times are the save's, nine hours behind as UTC.
  EXPECT_NE(r.output.find("964 2004-06-06 23:09:10 icon.sys"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("2048 2004-12-31 16:01:01 DATA"), std::string::npos) << r.output;
  r = tool("ls -c BESLES-12345");
  EXPECT_NE(r.output.find("964 2004-01-01 18:04:05 icon.sys"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("2048 2003-11-12 04:14:15 DATA"), std::string::npos) << r.output;
  r = tool("check");
  EXPECT_EQ(r.status, 0) << r.output;

  // mymcplus exports it again: the attribute words and times it kept are ours.
  const std::string out = dir_ + "/exported";
  std::filesystem::create_directories(out);
  r = tool("export -p -d '" + out + "' BESLES-12345");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string theirs = readPc(out + "/BESLES-12345.psu");
  ASSERT_FALSE(theirs.empty()) << r.output;
  const std::vector<PsuHeader> a = headersOf(ours), b = headersOf(theirs);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_STREQ(a[i].name, b[i].name) << i;
    EXPECT_EQ(a[i].attributes, b[i].attributes) << a[i].name;
    if (i == 0 || !(a[i].attributes & kAttrFolder)) {
      EXPECT_EQ(a[i].size, b[i].size) << a[i].name;
    }
    // mymcplus gives "." and ".." the times of its own card's dot entries.
    if (i == 1 || i == 2) continue;
    EXPECT_TRUE(sameTime(a[i].created, b[i].created)) << a[i].name;
    EXPECT_TRUE(sameTime(a[i].modified, b[i].modified)) << a[i].name;
  }

  // The PSU mymcplus wrote unpacks onto our other card with the same files,
  // times and attribute words.
  put("mass:/FROM-TOOL.psu", theirs);
  clip("mass:/", {"FROM-TOOL.psu"});
  ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << message_;
  EXPECT_EQ(get("mc1:/BESLES-12345/icon.sys"), std::string(964, 'i'));
  EXPECT_EQ(get("mc1:/BESLES-12345/DATA"), std::string(2048, 'd'));
  for (const char* name : {"", "/icon.sys", "/DATA"}) {
    const CardFileInfo x = record(std::string("mc0:/BESLES-12345") + name);
    const CardFileInfo y = record(std::string("mc1:/BESLES-12345") + name);
    EXPECT_TRUE(sameTime(x.created, y.created)) << name;
    EXPECT_TRUE(sameTime(x.modified, y.modified)) << name;
    EXPECT_EQ(x.attributes, y.attributes) << name;
  }
  // Where the two writers differ, byte by byte (for the record).
  std::string differ;
  for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
    if (ours[i] != theirs[i]) differ += std::to_string(i) + " ";
  RecordProperty("differing_bytes", differ);
  std::printf("sizes ours %zu theirs %zu; padding ours 0x%02X theirs 0x%02X; differing bytes: %s\n", ours.size(),
              theirs.size(), (uint8_t)ours[3012], (uint8_t)theirs[3012], differ.c_str());
  EXPECT_EQ((uint8_t)ours[3012], 0xFF);
}
