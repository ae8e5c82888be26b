// Saves moved between a folder card and an image card by the paste engine:
// the same bytes, times and attribute words both ways, and a card mymcplus
// (a memory-card tool of the PC, the outside witness) finds clean.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "browser/file_ops.h"
#include "platform/fileio.h"
#include "common/card_image_bytes.h"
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

// A folder "ALIAS" on the save's own cluster: Cut icon.sys, Paste into
// ALIAS/ fails and the file stays; deleting ALIAS fails and never reaches
// the save.
TEST_F(ImageCardPaste, AnAliasedFolderNeverTurnsAPasteOrDeleteAgainstTheSave) {
  makeSave("mc1:/BESLES-12345");
  ASSERT_GE(fioMkdir("mc1:/ALIAS"), 0);
  std::string img;
  {
    std::ifstream in(dir_ + "/card.ps2", std::ios::binary);
    img.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_TRUE(aliasImageEntry(img, "ALIAS", "BESLES-12345"));
  std::ofstream(dir_ + "/card.ps2", std::ios::binary).write(img.data(), (std::streamsize)img.size());
  restart("mc1 = card.ps2\n");
  const std::string icon = get("mc1:/BESLES-12345/icon.sys");
  ASSERT_EQ(icon, std::string(964, 'i'));
  EXPECT_EQ(get("mc1:/ALIAS/icon.sys"), icon) << "the alias reads";

  clip("mc1:/BESLES-12345/", {"icon.sys"}, true);
  EXPECT_LT(paste("mc1:/ALIAS/", kPastePlain), 0);
  EXPECT_STREQ(message_, "Paste Failed");
  EXPECT_EQ(get("mc1:/BESLES-12345/icon.sys"), icon) << "the Cut source stays";
  EXPECT_EQ(gBrowser.clipboardCount, 1);

  EXPECT_LT(deleteEntry("mc1:/", entryIn("mc1:/", "ALIAS")), 0);
  EXPECT_EQ(get("mc1:/BESLES-12345/icon.sys"), icon);
  EXPECT_EQ(get("mc1:/BESLES-12345/DATA"), std::string(2048, 'd'));

  // Copy out of the damaged save still works: the saves can be rescued.
  clip("mc1:/", {"BESLES-12345"});
  ASSERT_EQ(paste("mc0:/", kPastePlain), 0) << message_;
  EXPECT_EQ(get("mc0:/BESLES-12345/icon.sys"), icon);
}

// A Paste over the middle file of a three-file save, on the folder card and
// on the image card: the file keeps its place among the save's files. From
// the network host (which gives no times) it keeps its creation time too;
// from another card it carries the source's times, as every paste onto a
// card does.
TEST_F(ImageCardPaste, APasteOverASavesMiddleFileKeepsItsPlace) {
  const CardDateTime oldCreated = at(2003, 4, 5, 6, 7, 8);
  struct Case {
    const char* source;
    bool keepsCreated;
  } cases[] = {{"host:/NEW/", true}, {"mc1:/NEW/", false}, {"mc0:/NEW/", false}};
  for (const char* card : {"mc0:", "mc1:"}) {
    for (const Case& c : cases) {
      if (std::string(c.source).compare(0, 4, card) == 0) continue;
      SCOPED_TRACE(std::string(card) + " from " + c.source);
      const std::string save = std::string(card) + "/BESLES-12345";
      for (const char* n : {"icon.sys", "DATA", "BESLES-12345"}) put(save + "/" + n, std::string(500, n[0]));
      stamp(save + "/DATA", oldCreated, at(2003, 5, 6, 7, 8, 9), 0x8497);
      put(std::string(c.source) + "DATA", "the new data");
      if (std::string(c.source).compare(0, 2, "mc") == 0)
        stamp(std::string(c.source) + "DATA", at(2010, 1, 1, 1, 1, 1), at(2011, 1, 1, 1, 1, 1), 0x8497);

      clip(c.source, {"DATA"});
      ASSERT_EQ(paste(save + "/", kPastePlain), 0) << message_;
      EXPECT_EQ(get(save + "/DATA"), "the new data");
      std::vector<CardFileInfo> t(8);
      int n = 0;
      mcGetDir(card[2] - '0', 0, "/BESLES-12345/*", 8, t.data());
      mcSync(&n);
      std::vector<std::string> names;
      for (int i = 0; i < n; ++i) names.emplace_back(reinterpret_cast<const char*>(t[(size_t)i].entryName));
      EXPECT_EQ(names, (std::vector<std::string>{".", "..", "icon.sys", "DATA", "BESLES-12345"}));
      const CardFileInfo data = record(save + "/DATA");
      if (c.keepsCreated) EXPECT_TRUE(sameTime(data.created, oldCreated));
      else EXPECT_TRUE(sameTime(data.created, at(2010, 1, 1, 1, 1, 1)));
      for (const char* n2 : {"/icon.sys", "/DATA", "/BESLES-12345", ""}) {
        int r = -1;
        mcDelete(card[2] - '0', 0, ("/BESLES-12345" + std::string(n2)).c_str());
        mcSync(&r);
        ASSERT_EQ(r, 0) << n2;
      }
    }
  }
}
