// Save transfer: attribute backup folders and PSU files both ways, their
// layouts byte for byte, their names, and PSU and attribute files that lie.
#include "paste_console.h"

namespace {

// Fixture for copying saves between the two cards, the mass and host folders, as folder copies
// with an attribute backup file or as single PSU files; the paste results compared are 0 on
// success and -1 on failure.
class SaveTransfer : public PasteConsoleTest {
 protected:
  void SetUp() override {
    PasteConsoleTest::SetUp();
    // Clears the three PSU naming options and hides titles, so each test starts with PSU names
    // built from the folder name alone.
    gSettings.PSU_HugeNames = gSettings.PSU_DateNames = gSettings.PSU_NoOverwrite = 0;
    gBrowser.titlesShown = false;
  }
  // Packs the BESLES-12345 save from the first card into mass:/BESLES-12345.psu and returns its
  // bytes; it uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
  // returning void.
  std::string psuOfSave() {
    makeSave("mc0:/BESLES-12345");
    clip("mc0:/", {"BESLES-12345"});
    EXPECT_EQ(paste("mass:/", kPastePsuOffCard), 0) << message_;
    return get("mass:/BESLES-12345.psu");
  }
  // Builds a 964-byte icon.sys with the title at offset 192 and zeros elsewhere; a title longer
  // than 772 bytes is cut by the resize.
  std::string iconSys(const std::string& title) {
    std::string s(192, '\0');
    s += title;
    s.resize(964, '\0');
    return s;
  }
  // Lists a folder without its ".." entry, in the order list() returns, so results can be compared
  // with a plain vector.
  std::vector<std::string> onCard(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& n : list(folder.c_str()))
      if (n != "..") out.push_back(n);
    return out;
  }
};

// Writes v little-endian, e.g. 0x8427 becomes bytes 0x27 then 0x84.
void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = (char)v;
  s[at + 1] = (char)(v >> 8);
}
// Writes v as four little-endian bytes, e.g. 964 (0x3C4) becomes C4 03 00 00.
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + (size_t)i] = (char)(v >> (8 * i));
}
// Fills an 8-byte time: byte 0 is left as is, then seconds, minutes, hour, day, month, and a
// 16-bit little-endian year at +6.
void putTime(std::string& s, size_t at, int y, int mo, int d, int h, int mi, int sec) {
  s[at + 1] = (char)sec;
  s[at + 2] = (char)mi;
  s[at + 3] = (char)h;
  s[at + 4] = (char)d;
  s[at + 5] = (char)mo;
  put16(s, at + 6, (uint16_t)y);
}
// Puts the entry name at offset 64 of the header at `at`, with no terminator; it relies on the
// zero bytes already there.
void putName(std::string& s, size_t at, const std::string& name) { s.replace(at + 64, name.size(), name); }

}  // namespace

// The title option gives the title alone, the huge option puts the ID before it, and the huge form
// wins when both are set; characters that cannot be in a file name become '_' one for one, and an
// empty title leaves only the ID, to which the dates option adds the modified time.
TEST(PsuNames, BuiltFromNameTitleAndDate) {
  CardFileInfo folder{};
  folder.modified.year = 2005;
  folder.modified.month = 3;
  folder.modified.day = 7;
  folder.modified.hour = 9;
  folder.modified.min = 5;
  folder.modified.sec = 1;
  const struct {
    const char* title;
    bool huge, titles, dates;
    const char* name;
  } cases[] = {
      {"Game One", false, false, false, "BESLES-12345.psu"},
      {"Game One", true, false, false, "BESLES-12345_Game One.psu"},
      {"Game One", false, true, false, "Game One.psu"},
      {"Game One", true, true, false, "BESLES-12345_Game One.psu"},
      {"A/B", false, true, false, "A_B.psu"},
      {"\"\\/:*?<>|x", false, true, false, "_________x.psu"},
      {"", false, true, false, "BESLES-12345.psu"},
      {"", true, false, true, "BESLES-12345_2005-03-07_09-05-01.psu"},
  };
  for (const auto& c : cases) {
    char out[600];
    buildPsuName(out, sizeof out, "BESLES-12345", c.title, folder, c.huge, c.titles, c.dates);
    EXPECT_STREQ(out, c.name) << c.title;
  }
}

// Expected layout: three 512-byte headers (the folder, ".", ".."), then each file as a 512-byte
// header followed by its data padded with 0xFF to a 1024 multiple; 1536 + 512 + 1024 + 512 + 2048
// = 5632.
TEST_F(SaveTransfer, PsuLayoutByteForByteAndBackOntoTheOtherCard) {
  const std::string psu = psuOfSave();
  // Starts from zeros, so every byte no put call sets must be zero in the PSU.
  std::string want(5632, '\0');
  // Folder header: attribute, count 4, times, name.
  put16(want, 0, 0x8427);
  // The folder header's count is 4, while the "." and ".." headers below keep count 0 but copy the
  // folder's attribute and times.
  put32(want, 4, 4);
  putTime(want, 8, 2002, 2, 2, 2, 2, 2);
  putTime(want, 24, 2005, 3, 7, 9, 5, 1);
  putName(want, 0, "BESLES-12345");
  for (size_t at : {512u, 1024u}) {
    put16(want, at, 0x8427);
    putTime(want, at + 8, 2002, 2, 2, 2, 2, 2);
    putTime(want, at + 24, 2005, 3, 7, 9, 5, 1);
  }
  putName(want, 512, ".");
  putName(want, 1024, "..");
  put16(want, 1536, 0x8497);
  put32(want, 1540, 964);
  putTime(want, 1544, 2004, 1, 2, 3, 4, 5);
  putTime(want, 1560, 2004, 6, 7, 8, 9, 10);
  putName(want, 1536, "icon.sys");
  want.replace(2048, 964, std::string(964, 'i'));
  // icon.sys holds 964 bytes, so 60 bytes of 0xFF fill it to 1024 and the DATA header starts at
  // 3072.
  want.replace(2048 + 964, 60, std::string(60, '\xFF'));
  put16(want, 3072, 0x8417);
  put32(want, 3076, 2048);
  putTime(want, 3080, 2003, 11, 12, 13, 14, 15);
  putTime(want, 3096, 2005, 1, 1, 1, 1, 1);
  putName(want, 3072, "DATA");
  want.replace(3584, 2048, std::string(2048, 'd'));
  // Checks the size first so the byte loop cannot read past the end of psu.
  ASSERT_EQ(psu.size(), 5632u);
  // Compares bytes as unsigned numbers and stops at the first mismatch, reporting its offset.
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ((int)(uint8_t)psu[i], (int)(uint8_t)want[i]) << "byte " << i;

  // Unpacked onto the other card: the same files, times and attributes.
  clip("mass:/", {"BESLES-12345.psu"});
  ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << message_;
  EXPECT_EQ(get("mc1:/BESLES-12345/icon.sys"), std::string(964, 'i'));
  EXPECT_EQ(get("mc1:/BESLES-12345/DATA"), std::string(2048, 'd'));
  // The empty name checks the folder itself as well as both files.
  for (const char* name : {"", "/icon.sys", "/DATA"}) {
    const CardFileInfo a = record(std::string("mc0:/BESLES-12345") + name);
    const CardFileInfo b = record(std::string("mc1:/BESLES-12345") + name);
    EXPECT_TRUE(sameTime(a.created, b.created)) << name;
    EXPECT_TRUE(sameTime(a.modified, b.modified)) << name;
    EXPECT_EQ(a.attributes, b.attributes) << name;
  }
  EXPECT_EQ(onCard("mc1:/BESLES-12345/"), (std::vector<std::string>{"DATA", "icon.sys"}));
  // Unpacked again over the folder (answered OK): replaced, nothing old left.
  put("mc1:/BESLES-12345/EXTRA", "old");
  ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard, "wait 2\npress circle"), 0);
  EXPECT_FALSE(has("mc1:/BESLES-12345/EXTRA"));
  EXPECT_EQ(get("mc1:/BESLES-12345/DATA"), std::string(2048, 'd'));
}

// The backup holds one 64-byte record per entry: the folder first and DATA third, 192 bytes for
// the three.
TEST_F(SaveTransfer, AttributeBackupFolderBothWays) {
  makeSave("mc0:/BESLES-12345");
  clip("mc0:/", {"BESLES-12345"});
  ASSERT_EQ(paste("host:/", kPasteMcOffCard), 0) << message_;
  const std::string attrs = get(std::string("host:/BESLES-12345/") + kAttributeFileName);
  ASSERT_EQ(attrs.size(), 192u);
  CardFileInfo recs[3];
  // Copies the file straight into three records, read as 64 bytes each.
  std::memcpy(recs, attrs.data(), 192);
  EXPECT_STREQ(reinterpret_cast<const char*>(recs[0].entryName), "BESLES-12345");
  EXPECT_EQ(recs[0].modified.year, 2005);
  EXPECT_STREQ(reinterpret_cast<const char*>(recs[2].entryName), "DATA");
  EXPECT_EQ(recs[2].attributes, 0x8417);
  // Back onto the other card: times restored, the backup file itself not copied.
  clip("host:/", {"BESLES-12345"});
  ASSERT_EQ(paste("mc1:/", kPasteMcOntoCard), 0) << message_;
  // The attribute file is consumed on the way back and is not listed on the second card.
  EXPECT_EQ(onCard("mc1:/BESLES-12345/"), (std::vector<std::string>{"DATA", "icon.sys"}));
  for (const char* name : {"", "/icon.sys", "/DATA"}) {
    const CardFileInfo a = record(std::string("mc0:/BESLES-12345") + name);
    const CardFileInfo b = record(std::string("mc1:/BESLES-12345") + name);
    EXPECT_TRUE(sameTime(a.created, b.created)) << name;
    EXPECT_TRUE(sameTime(a.modified, b.modified)) << name;
    EXPECT_EQ(a.attributes, b.attributes) << name;
  }
}

// Only whole 64-byte records count: 63 bytes restore nothing and 65 restore the folder's times, a
// trailing partial record is ignored, and a record for a missing file is skipped, but a record
// naming a path outside the save fails the paste.
TEST_F(SaveTransfer, AttributeFilesOfEverySize) {
  makeSave("mc0:/BESLES-12345");
  clip("mc0:/", {"BESLES-12345"});
  ASSERT_EQ(paste("mass:/", kPasteMcOffCard), 0);
  const std::string attrPath = std::string("mass:/BESLES-12345/") + kAttributeFileName;
  const std::string good = get(attrPath);
  CardFileInfo badName{};
  // Starts from the third record (DATA's) so every field but the name is real.
  std::memcpy(&badName, good.data() + 128, 64);
  std::memset(badName.entryName, 0, 32);
  std::memcpy(badName.entryName, "../BOOT", 7);
  CardFileInfo missing = badName;
  std::memset(missing.entryName, 0, 32);
  std::memcpy(missing.entryName, "NOFILE", 6);
  const struct {
    const char* what;
    std::string attrs;
    int result;
    bool timesRestored;
  } cases[] = {
      {"empty", "", 0, false},
      {"63 bytes", good.substr(0, 63), 0, false},
      {"65 bytes", good.substr(0, 65), 0, true},
      {"64n+1 bytes", good + "x", 0, true},
      {"a record of a file that is not there", good + std::string((const char*)&missing, 64), 0, true},
      // Refused before the save is swapped in: nothing of it arrives.
      {"a record naming outside the save", good.substr(0, 128) + std::string((const char*)&badName, 64), -1, false},
  };
  for (const auto& c : cases) {
    put(attrPath, c.attrs);
    int r = 0;
    // Removes the previous round's copy from the second card, files before their folder, waiting
    // with mcSync after each delete.
    mcDelete(1, 0, "/BESLES-12345/DATA");
    mcSync(&r);
    mcDelete(1, 0, "/BESLES-12345/icon.sys");
    mcSync(&r);
    mcDelete(1, 0, "/BESLES-12345");
    mcSync(&r);
    clip("mass:/", {"BESLES-12345"});
    EXPECT_EQ(paste("mc1:/", kPasteMcOntoCard), c.result) << c.what;
    // A refused paste must leave the card root empty, not a partial save.
    if (c.result < 0) {
      EXPECT_TRUE(onCard("mc1:/").empty()) << c.what;
      continue;
    }
    EXPECT_EQ(get("mc1:/BESLES-12345/DATA"), std::string(2048, 'd')) << c.what;
    EXPECT_FALSE(has(std::string("mc1:/BESLES-12345/") + kAttributeFileName)) << c.what;
    // Times count as restored only when the folder's modified time matches the source's 2005-03-07
    // 09:05:01.
    EXPECT_EQ(sameTime(record("mc1:/BESLES-12345").modified, at(2005, 3, 7, 9, 5, 1)), c.timesRestored) << c.what;
    EXPECT_EQ(onCard("mc1:/"), std::vector<std::string>{"BESLES-12345"}) << c.what;
  }
}

TEST_F(SaveTransfer, LyingPsuFilesFailWithoutReachingOutside) {
  const std::string good = psuOfSave();
  auto edited = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Keeps only the three folder headers and sets the count to 0; this empty save is the one case
  // expected to succeed.
  std::string count0 = good.substr(0, 1536);
  put32(count0, 4, 0);
  std::string huge = good;
  put32(huge, 4, 0x80000000u);
  std::string size4g = good;
  put32(size4g, 1540, 0xFFFFFFFFu);
  std::string innerFolder = good;
  // Gives the icon.sys header the folder attribute 0x8427, which must be refused.
  put16(innerFolder, 1536, 0x8427);
  const struct {
    const char* what;
    std::string psu;
    int result;
  } cases[] = {
      {"truncated in a file", good.substr(0, 3000), -1},
      {"truncated in a header", good.substr(0, 1700), -1},
      {"shorter than one header", good.substr(0, 100), -1},
      {"count 0", count0, 0},
      {"count 2^31", huge, -1},
      {"a file of 4 GB", size4g, -1},
      {"a folder inside", innerFolder, -1},
      {"a file named ../X", edited(1536 + 64, std::string("../X\0\0\0\0\0", 9)), -1},
      {"a file named a/b", edited(1536 + 64, std::string("a/b\0\0\0\0\0\0", 9)), -1},
      {"a file named .", edited(1536 + 64, std::string(".\0\0\0\0\0\0\0\0", 9)), -1},
      {"a file without a name", edited(1536 + 64, std::string(9, '\0')), -1},
      {"a folder named ..", edited(64, std::string("..\0\0\0\0\0\0\0\0\0\0\0", 13)), -1},
      {"a folder named mc0:X", edited(64, std::string("mc0:X\0\0\0\0\0\0\0\0", 13)), -1},
  };
  for (const auto& c : cases) {
    put("mass:/T.psu", c.psu);
    clip("mass:/", {"T.psu"});
    // An existing unpacked folder is replaced after the question (OK).
    EXPECT_EQ(paste("mc1:/", kPastePsuOntoCard, "wait 2\npress circle"), c.result) << c.what;
    // The source PSU must be left unchanged whether or not the paste succeeds.
    EXPECT_EQ(get("mass:/T.psu"), c.psu) << c.what;
    const std::vector<std::string> root = onCard("mc1:/");
    // Whatever a bad PSU says, only the BESLES-12345 folder may appear, holding only the two known
    // files.
    EXPECT_LE(root.size(), 1u) << c.what;
    if (!root.empty()) {
      EXPECT_EQ(root[0], "BESLES-12345") << c.what;
    }
    for (const std::string& n : onCard("mc1:/BESLES-12345/"))
      EXPECT_TRUE(n == "icon.sys" || n == "DATA") << c.what << ": " << n;
  }
  // The first card must still hold only the original save, so no name reached it.
  EXPECT_EQ(onCard("mc0:/"), std::vector<std::string>{"BESLES-12345"});
}

TEST_F(SaveTransfer, PsuNamesThatCollideOrMayNotBeOverwritten) {
  makeSave("mc0:/SAVE-A");
  makeSave("mc0:/SAVE-B");
  put("mc0:/SAVE-A/icon.sys", iconSys("Same Title"));
  put("mc0:/SAVE-B/icon.sys", iconSys("Same Title"));
  gBrowser.titlesShown = true;
  // Both saves have the same title, so with titles shown both map to "Same Title.psu"; the second
  // must fail rather than overwrite the first.
  clip("mc0:/", {"SAVE-A", "SAVE-B"}, true);
  EXPECT_EQ(paste("mass:/", kPastePsuOffCard), -1);
  const std::string first = get("mass:/Same Title.psu");
  EXPECT_NE(first.find("SAVE-A"), std::string::npos);
  EXPECT_EQ(first.find("SAVE-B"), std::string::npos);
  // The failed paste must leave both sources' DATA in place.
  EXPECT_TRUE(has("mc0:/SAVE-A/DATA"));
  EXPECT_TRUE(has("mc0:/SAVE-B/DATA"));
  // Date names that may not be overwritten: the save is skipped and kept.
  gBrowser.titlesShown = false;
  // With dated names and no-overwrite, an existing file of the same name is skipped: the paste
  // still returns 0 and the file keeps "older".
  gSettings.PSU_DateNames = gSettings.PSU_NoOverwrite = 1;
  clip("mc0:/", {"SAVE-A"});
  ASSERT_EQ(paste("mass:/", kPastePsuOffCard), 0);
  const std::string name = "mass:/SAVE-A_2005-03-07_09-05-01.psu";
  EXPECT_TRUE(has(name));
  put(name, "older");
  clip("mc0:/", {"SAVE-A"}, true);
  EXPECT_EQ(paste("mass:/", kPastePsuOffCard), 0);
  EXPECT_EQ(get(name), "older");
  EXPECT_TRUE(has("mc0:/SAVE-A/DATA"));
  // Without the rule an existing PSU is replaced only by a complete one.
  gSettings.PSU_NoOverwrite = 0;
  // Makes reading DATA fail at offset 1000 so the new PSU cannot be completed; the dated-name
  // option is set after restart so the target name stays the dated one.
  restart("read_error=mc0:/SAVE-A/DATA@1000\n");
  gSettings.PSU_DateNames = 1;
  clip("mc0:/", {"SAVE-A"});
  EXPECT_EQ(paste("mass:/", kPastePsuOffCard), -1);
  EXPECT_EQ(get(name), "older");
  // The partly written copy under the .~KXN suffix must be gone too, not only the old file kept.
  EXPECT_FALSE(pcExists("mass/SAVE-A_2005-03-07_09-05-01.psu.~KXN"));
}

TEST_F(SaveTransfer, SaveWithASubfolderCannotBePacked) {
  makeSave("mc0:/NEST");
  put("mc0:/NEST/SUB/x", "x");
  clip("mc0:/", {"NEST"});
  // A save holding a subfolder is refused and no PSU is created for it.
  EXPECT_EQ(paste("mass:/", kPastePsuOffCard), -1);
  EXPECT_FALSE(has("mass:/NEST.psu"));
}
