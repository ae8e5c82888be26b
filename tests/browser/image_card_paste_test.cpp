// Saves moved between a folder card and an image card by the paste engine:
// the same bytes, times and attribute words both ways, and a card mymcplus
// (a memory-card tool of the PC, the outside witness) finds clean.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/witness_tool.h"
#include "paste_console.h"
#include "platform/host/cards/card_image.h"

namespace {

std::string runTool(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

class ImageCardPaste : public PasteConsoleTest {
 protected:
  void SetUp() override {
    PasteConsoleTest::SetUp();
    storage::CardImage c;
    c.spare = true;
    ASSERT_EQ(storage::imageFormat(c, CardDateTime{0, 0, 0, 12, 1, 3, 2024}), 0);
    std::ofstream(dir_ + "/card.ps2", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.raw.data()), (std::streamsize)c.raw.size());
    restart("mc1 = card.ps2\n");
  }
};

}  // namespace

TEST_F(ImageCardPaste, SaveGoesToAnImageCardAndBackUnchanged) {
  makeSave("mc0:/BESLES-12345");
  // A title in Shift-JIS: the bytes travel untouched.
  const std::string icon = std::string("PS2D") + std::string(0xC0 - 4, '\0') + "\x82\x72\x82\x60\x82\x75\x82\x64" +
                           std::string(964 - 0xC8, '\0');
  put("mc0:/BESLES-12345/icon.sys", icon);
  stamp("mc0:/BESLES-12345/icon.sys", at(2004, 1, 2, 3, 4, 5), at(2004, 6, 7, 8, 9, 10), 0x8497);
  const char* names[] = {"", "/icon.sys", "/DATA"};
  CardFileInfo before[3];
  for (int i = 0; i < 3; ++i) before[i] = record(std::string("mc0:/BESLES-12345") + names[i]);

  clip("mc0:/", {"BESLES-12345"});
  ASSERT_EQ(paste("mc1:/", kPastePlain), 0) << message_;
  EXPECT_TRUE(get("mc1:/BESLES-12345/icon.sys") == icon);
  EXPECT_EQ(get("mc1:/BESLES-12345/DATA"), std::string(2048, 'd'));
  for (int i = 0; i < 3; ++i) {
    const CardFileInfo x = record(std::string("mc1:/BESLES-12345") + names[i]);
    EXPECT_TRUE(sameTime(x.created, before[i].created)) << names[i];
    EXPECT_TRUE(sameTime(x.modified, before[i].modified)) << names[i];
    EXPECT_EQ(x.attributes, before[i].attributes) << names[i];
    EXPECT_EQ(x.size, before[i].size) << names[i];
  }

  // Back onto the folder card once the original is gone.
  for (const char* gone : {"/BESLES-12345/icon.sys", "/BESLES-12345/DATA", "/BESLES-12345"}) {
    int r = -1;
    mcDelete(0, 0, gone);
    mcSync(&r);
    ASSERT_EQ(r, 0) << gone;
  }
  clip("mc1:/", {"BESLES-12345"});
  ASSERT_EQ(paste("mc0:/", kPastePlain), 0) << message_;
  EXPECT_TRUE(get("mc0:/BESLES-12345/icon.sys") == icon);
  EXPECT_EQ(get("mc0:/BESLES-12345/DATA"), std::string(2048, 'd'));
  for (int i = 0; i < 3; ++i) {
    const CardFileInfo x = record(std::string("mc0:/BESLES-12345") + names[i]);
    EXPECT_TRUE(sameTime(x.created, before[i].created)) << names[i];
    EXPECT_TRUE(sameTime(x.modified, before[i].modified)) << names[i];
    EXPECT_EQ(x.attributes, before[i].attributes) << names[i];
  }

  const std::string tool = witness();
  if (tool.empty()) GTEST_SKIP() << "mymcplus-run not found (set KX_MYMCPLUS to its path)";
  int status = -1;
  std::string out = runTool("TZ=UTC '" + tool + "' '" + dir_ + "/card.ps2' check", &status);
  EXPECT_EQ(status, 0) << out;
  // The witness lists the save with the times we gave it (nine hours behind, as UTC).
  out = runTool("TZ=UTC '" + tool + "' '" + dir_ + "/card.ps2' ls BESLES-12345", &status);
  EXPECT_NE(out.find("964 2004-06-06 23:09:10 icon.sys"), std::string::npos) << out;
  EXPECT_NE(out.find("2048 2004-12-31 16:01:01 DATA"), std::string::npos) << out;
}
