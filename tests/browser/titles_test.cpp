// Game-save titles from icon.sys, first-generation saves and PSU files, and
// their ASCII form.
#include "browser/titles.h"
#include "browser_console.h"

namespace {
// Builds an icon.sys of `size` zero bytes with the title copied at offset 192. When 192 plus the
// title's length exceeds `size`, the title is left out, so iconSys(256, "") is all zeros.
std::string iconSys(size_t size, const std::string& title) {
  std::string s(size, '\0');
  if (size >= 192 + title.size()) std::memcpy(s.data() + 192, title.data(), title.size());
  return s;
}

// Builds a 512-byte header: mode little-endian in bytes 0–1, size little-endian in bytes 4–7, and
// the name at byte 64, cut to 32 bytes. For example, size 700 becomes the bytes 0xBC 0x02 0 0.
std::string psuHeader(const std::string& name, uint32_t size, uint16_t mode) {
  std::string h(512, '\0');
  h[0] = (char)(mode & 0xFF);
  h[1] = (char)(mode >> 8);
  for (int i = 0; i < 4; ++i) h[4 + (size_t)i] = (char)(size >> (8 * i));
  std::memcpy(h.data() + 64, name.data(), std::min<size_t>(name.size(), 32));
  return h;
}

// Rounds data up to whole 1024-byte blocks with zeros: 700 bytes become 1024 and 1500 become 2048,
// while empty data stays empty.
std::string padded(const std::string& data) {
  std::string s = data;
  s.resize((data.size() + 1023) / 1024 * 1024, '\0');
  return s;
}

class Titles : public BrowserConsoleTest {
 protected:
  // Prefers the entry from the folder listing when a name matches, so readGameTitle sees the
  // listed size and kind rather than a bare entry.
  std::string titleOf(const char* folder, const char* name, bool isFolder) {
    // The entry as the folder's listing gives it (with its size), else a
    // bare one.
    FileEntry e;
    makeEntry(e, name, isFolder);
    const int n = readDirectory(folder, entries_.data(), kFolderListMax);
    for (int i = 0; i < n; ++i)
      if (std::strcmp(entries_[(size_t)i].name, name) == 0) e = entries_[(size_t)i];
    // The title is prefilled with 'Z' so that a title readGameTitle never writes or clears cannot
    // pass as an empty one.
    std::memset(e.title, 'Z', sizeof e.title);
    const int r = readGameTitle(folder, e, e.title);
    // A negative result must go with an empty title, and a success with a non-empty one.
    EXPECT_EQ(r < 0, e.title[0] == 0) << name;
    return e.title;
  }
};
}  // namespace

TEST_F(Titles, IconSysSizes) {
  put("mc0:/S0/icon.sys", "");
  put("mc0:/S256/icon.sys", iconSys(256, ""));
  put("mc0:/S257/icon.sys", iconSys(257, "A"));
  put("mc0:/SFULL/icon.sys", iconSys(964, std::string(70, 'T')));
  EXPECT_EQ(titleOf("mc0:/", "S0", true), "");
  EXPECT_EQ(titleOf("mc0:/", "S256", true), "");
  EXPECT_EQ(titleOf("mc0:/", "S257", true), "A");
  // Seventy 'T' bytes are stored but only 64 come back, so the title read stops at 64 bytes.
  EXPECT_EQ(titleOf("mc0:/", "SFULL", true), std::string(64, 'T'));
  put("mass:/G/icon.sys", iconSys(964, "\x82\x60\x82\x81 Game"));
  EXPECT_EQ(titleOf("mass:/", "G", true), "\x82\x60\x82\x81 Game");
  put("hdd0:/+DATA/H/icon.sys", iconSys(964, "Disk save"));
  EXPECT_EQ(titleOf("hdd0:/+DATA/", "H", true), "Disk save");
  // The partition folder itself and the device root hold no icon.sys, so both give no title.
  EXPECT_EQ(titleOf("hdd0:/", "+DATA", true), "");
  EXPECT_EQ(titleOf("", "mc0:", true), "");
}

TEST_F(Titles, FirstGenerationSaves) {
  std::string save(16384, '\0');
  save[0] = 'S';
  save[1] = 'C';
  std::memcpy(save.data() + 4, "Retro", 5);
  put("mass:/P/SAVE16K", save);
  put("mass:/P/SAVE12K", save.substr(0, 12000));
  put("mass:/P/NOTSC", std::string(8192, 'x'));
  EXPECT_EQ(titleOf("mass:/P/", "SAVE16K", false), "Retro");
  // The same "SC" header in a 12000-byte file gives no title, so the file's size is checked as
  // well.
  EXPECT_EQ(titleOf("mass:/P/", "SAVE12K", false), "");
  EXPECT_EQ(titleOf("mass:/P/", "NOTSC", false), "");
  // A folder without icon.sys: the save inside bearing the folder's name.
  put("mc0:/BESLES-1/BESLES-1", save);
  EXPECT_EQ(titleOf("mc0:/", "BESLES-1", true), "Retro");
  makeFolders("mc0:/EMPTY");
  EXPECT_EQ(titleOf("mc0:/", "EMPTY", true), "");
}

// The first header's size field holds 5, one per entry after it: ".", "..", A.DAT, B.DAT and
// icon.sys. Each file's data follows its header, padded to 1024 bytes.
TEST_F(Titles, PsuFiles) {
  const std::string one(700, '1'), two(1500, '2');
  std::string psu = psuHeader("SAVE", 5, 0x8427) + psuHeader(".", 0, 0x8427) + psuHeader("..", 0, 0x8427) +
                    psuHeader("A.DAT", 700, 0x8497) + padded(one) + psuHeader("B.DAT", 1500, 0x8497) +
                    padded(two) + psuHeader("icon.sys", 964, 0x8497) + padded(iconSys(964, "Packed title"));
  put("mass:/SAVE.psu", psu);
  EXPECT_EQ(titleOf("mass:/", "SAVE.psu", false), "Packed title");
  put("mass:/UP.PSU", psu);
  // The upper-case extension is read the same way.
  EXPECT_EQ(titleOf("mass:/", "UP.PSU", false), "Packed title");
  // Truncated anywhere: no title, no crash.
  for (size_t cut : {0ul, 100ul, 512ul, 2048ul, psu.size() - 1000}) {
    put("mass:/CUT.psu", psu.substr(0, cut));
    EXPECT_EQ(titleOf("mass:/", "CUT.psu", false), "") << cut;
  }
  // Too few headers counted, or a small icon.sys: no title.
  std::string fewer = psu;
  // Byte 4 is the low byte of the count, so 5 becomes 4 and icon.sys, the last entry, falls
  // outside the counted headers.
  fewer[4] = 4;
  put("mass:/FEW.psu", fewer);
  EXPECT_EQ(titleOf("mass:/", "FEW.psu", false), "");
  // A counted icon.sys of 256 bytes gives no title, as a bare 256-byte icon.sys does.
  put("mass:/SMALL.psu", psuHeader("S", 1, 0x8427) + psuHeader("icon.sys", 256, 0x8497) + padded(iconSys(256, "x")));
  EXPECT_EQ(titleOf("mass:/", "SMALL.psu", false), "");
}

// Each case pairs a title's bytes with the ASCII text expected back. Codes the converter has no
// match for come out as '_'.
TEST(TitleToAscii, Conversions) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x82\x60\x82\x81\x81\x40\x82\x50", "Aa 1"},
      {"\x83\x41", "_"},
      {"", ""},
      {"plain", "plain"},
      {"\x81\x97\x81\x5C\x81\x99", "@-_"},
      {"\x82\x4F\x82\x58\x82\x79\x82\x9A\x82\x9B", "09Zz_"},
      {"end\x82", "end\x82"},  // a lead byte before the terminator is copied
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_STREQ(titleToAscii(out, c.in), c.out) << c.in;
  }
}
