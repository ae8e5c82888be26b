// Memory cards: the card service's answers, and the folder-card files the
// emulator reads (index, meta entries, superblock) written and read exactly.
#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/fileio.h"
#include "platform/host/storage_vfs.h"
#include "platform/mcserv.h"

namespace {

// 2024-03-01 12:00:00 as the card stores it (the emulator reads the card's
// fields as UTC).
constexpr int64_t kStamp = 1709294400;

struct Card : ConsoleFolder {
  void SetUp() override {
    ConsoleFolder::SetUp();
    formatCard(0);
    boot("clock = 2024-03-01 12:00:00\n");
  }
  int sync() {
    int result = -999;
    EXPECT_EQ(mcSync(&result), 1);
    return result;
  }
  int mkdir(const char* p) {
    mcMkDir(0, 0, p);
    return sync();
  }
  std::vector<CardFileInfo> dir(const char* pattern, int max = 64, int port = 0) {
    std::vector<CardFileInfo> t((size_t)max);
    mcGetDir(port, 0, pattern, max, t.data());
    int n = sync();
    t.resize(n > 0 ? (size_t)n : 0);
    return t;
  }
  static std::string name(const CardFileInfo& i) {
    return std::string(reinterpret_cast<const char*>(i.entryName), strnlen(reinterpret_cast<const char*>(i.entryName), 32));
  }
  void writeFile(const char* p, size_t size) {
    int fd = fioOpen(p, kFioWrite | kFioCreate | kFioTruncate);
    ASSERT_GT(fd, 0) << p;
    std::string data(size, 'd');
    if (size) {
      ASSERT_EQ(fioWrite(fd, data.data(), (int)size), (int)size);
    }
    fioClose(fd);
  }
  int info(int port, int* type = nullptr, int* free = nullptr) {
    int t = 0, f = 0, fmt = 0;
    mcGetInfo(port, 0, &t, &f, &fmt);
    if (type) *type = t;
    if (free) *free = f;
    return sync();
  }
};

}  // namespace

TEST_F(Card, InformationTellsNewSeenUnformattedAndEmptySlots) {
  int type = 0, free = 0;
  EXPECT_EQ(info(0, &type, &free), kMcNewCard);
  EXPECT_EQ(type, kMcTypeStandard);
  EXPECT_EQ(free, 8134);  // allocatable clusters less the root folder's
  EXPECT_EQ(info(0), kMcCardSeen);
  EXPECT_LT(info(1), kMcUnformatted);  // empty slot
  makeFolder("mc1");
  EXPECT_EQ(info(1), kMcUnformatted);
  put("mc1/_pcsx2_superblock", "garbage");
  EXPECT_EQ(info(1), kMcUnformatted);
  mcInit();
  EXPECT_EQ(info(0), kMcNewCard);
  boot("mc0_type = 1\n");
  EXPECT_EQ(info(0, &type), kMcNewCard);
  EXPECT_EQ(type, kMcTypeFirstGeneration);
  mcGetInfo(2, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(sync(), kMcErrInvalid);
}

TEST_F(Card, FreeCountCountsClustersAndEntryPairs) {
  struct Step {
    const char* folder;
    const char* file;
    size_t size;
    int free;
  } steps[] = {
      {"/SAVE", nullptr, 0, 8132},           // root: 3 entries = 2 clusters; SAVE: 1
      {nullptr, "mc0:/SAVE/a", 1, 8130},     // SAVE: 3 entries = 2 clusters; the file 1
      {nullptr, "mc0:/SAVE/b", 1024, 8129},  // exactly one cluster; SAVE: 4 entries
      {nullptr, "mc0:/SAVE/c", 1025, 8126},  // two clusters; SAVE: 5 entries = 3 clusters
  };
  for (const Step& s : steps) {
    if (s.folder) {
      EXPECT_EQ(mkdir(s.folder), 0);
    }
    if (s.file) writeFile(s.file, s.size);
    int free = 0;
    info(0, nullptr, &free);
    EXPECT_EQ(free, s.free) << (s.folder ? s.folder : s.file);
  }
}

TEST_F(Card, DirectoryTableListsInCardOrderWithDotsAndLimit) {
  ASSERT_EQ(mkdir("/ZED"), 0);
  ASSERT_EQ(mkdir("/ABC"), 0);
  writeFile("mc0:/MID.BIN", 3000);
  std::vector<CardFileInfo> t = dir("/*");
  ASSERT_EQ(t.size(), 5u);
  const char* expected[] = {".", "..", "ZED", "ABC", "MID.BIN"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(name(t[i]), expected[i]);
  EXPECT_EQ(t[2].attributes, 0x8427);
  EXPECT_EQ(t[4].attributes, 0x8497);
  EXPECT_EQ(t[4].size, 3000u);
  EXPECT_EQ(t[4].created.year, 2024);
  EXPECT_EQ(t[4].created.hour, 12);
  EXPECT_EQ(dir("/*", 2).size(), 2u);
  ASSERT_EQ(dir("/ABC").size(), 1u);
  EXPECT_EQ(name(dir("/ABC")[0]), "ABC");
  EXPECT_EQ(dir("/A*").size(), 1u);
  EXPECT_EQ(dir("/ABC/*").size(), 2u);  // "." and ".."
  mcGetDir(0, 0, "/NONE/*", 8, t.data());
  EXPECT_EQ(sync(), kMcErrNotFound);
}

TEST_F(Card, MakeFolderDeleteAndTheirErrors) {
  EXPECT_EQ(mkdir("/SYS-CONF"), 0);
  EXPECT_EQ(mkdir("/SYS-CONF"), kMcErrExists);
  EXPECT_EQ(mkdir("/NOPE/SUB"), kMcErrNotFound);
  EXPECT_EQ(mkdir(("/" + std::string(33, 'x')).c_str()), kMcErrInvalid);
  writeFile("mc0:/SYS-CONF/IPCONFIG.DAT", 10);
  mcDelete(0, 0, "/SYS-CONF/");
  EXPECT_EQ(sync(), kMcErrNotEmpty);
  mcDelete(0, 0, "/SYS-CONF/IPCONFIG.DAT");
  EXPECT_EQ(sync(), 0);
  mcDelete(0, 0, "/SYS-CONF/");
  EXPECT_EQ(sync(), 0);
  EXPECT_FALSE(exists("mc0/SYS-CONF"));
  mcDelete(0, 0, "/SYS-CONF");
  EXPECT_EQ(sync(), kMcErrNotFound);
  EXPECT_EQ(mcSync(nullptr), 0);  // nothing pending
}

TEST_F(Card, SetFileInformationRoundTripsThroughTheDirectoryTable) {
  ASSERT_EQ(mkdir("/SAVE"), 0);
  writeFile("mc0:/SAVE/icon.sys", 964);
  CardFileInfo src{};
  src.created = {0, 5, 4, 3, 2, 1, 2001};
  src.modified = {0, 59, 58, 23, 31, 12, 2010};
  src.attributes = 0x8417;  // a hidden entry's mode
  memcpy(src.entryName, "view.ico", 8);
  struct Case {
    unsigned flags;
    const char* name;
    uint16_t attributes;
    uint16_t year;
  } cases[] = {
      {kMcInfoAttributes, "icon.sys", 0x8417, 2024},
      {kMcInfoName, "view.ico", 0x8417, 2024},
      {kMcInfoAll, "view.ico", 0x8417, 2010},
  };
  const char* current = "/SAVE/icon.sys";
  for (const Case& c : cases) {
    mcSetFileInfo(0, 0, current, &src, c.flags);
    EXPECT_EQ(sync(), 0);
    if (c.flags & kMcInfoName) current = "/SAVE/view.ico";
    std::vector<CardFileInfo> t = dir(("/SAVE/" + std::string(c.name)).c_str());
    ASSERT_EQ(t.size(), 1u) << c.flags;
    EXPECT_EQ(t[0].attributes, c.attributes);
    EXPECT_EQ(t[0].modified.year, c.year);
    EXPECT_EQ(t[0].size, 964u);
  }
  std::vector<CardFileInfo> t = dir("/SAVE/view.ico");
  EXPECT_EQ(memcmp(&t[0].created, &src.created, 8), 0);
  EXPECT_EQ(memcmp(&t[0].modified, &src.modified, 8), 0);
  // The folder's own times and mode, set the same way.
  mcSetFileInfo(0, 0, "/SAVE", &src, kMcInfoCreated | kMcInfoModified | kMcInfoAttributes);
  EXPECT_EQ(sync(), 0);
  t = dir("/SAVE");
  EXPECT_EQ(t[0].attributes, 0x8427);  // the folder bit stays, the file bit does not come
  EXPECT_EQ(memcmp(&t[0].modified, &src.modified, 8), 0);
  // Renaming onto an existing name fails.
  writeFile("mc0:/SAVE/other", 1);
  CardFileInfo clash{};
  memcpy(clash.entryName, "other", 5);
  mcSetFileInfo(0, 0, "/SAVE/view.ico", &clash, kMcInfoName);
  EXPECT_EQ(sync(), kMcErrExists);
}

TEST_F(Card, IndexAndMetaFilesAreWrittenInTheEmulatorsLayout) {
  ASSERT_EQ(mkdir("/SAVE"), 0);
  writeFile("mc0:/SAVE/icon.sys", 10);
  writeFile("mc0:/SAVE/A:B", 1);  // a name PC file systems refuse
  std::string stamp = std::to_string(kStamp);
  EXPECT_EQ(get("mc0/SAVE/_pcsx2_index"),
            "$ROOT:\n  order: 1\n  timeCreated: " + stamp + "\n  timeModified: " + stamp +
                "\nicon.sys:\n  order: 1\n  timeCreated: " + stamp + "\n  timeModified: " + stamp +
                "\nA_B:\n  order: 2\n  timeCreated: " + stamp + "\n  timeModified: " + stamp + "\n");
  EXPECT_FALSE(exists("mc0/SAVE/_pcsx2_meta/icon.sys"));
  std::string meta = get("mc0/SAVE/_pcsx2_meta/A_B");
  ASSERT_EQ(meta.size(), 512u);
  EXPECT_EQ((uint8_t)meta[0], 0x97);
  EXPECT_EQ((uint8_t)meta[1], 0x84);
  EXPECT_EQ(meta.substr(0x40, 4), std::string("A:B\0", 4));
  EXPECT_EQ((uint8_t)meta[0x0F], 2024 >> 8);  // created year, high byte
  EXPECT_EQ(name(dir("/SAVE/A:B")[0]), "A:B");
  std::string sb = get("mc0/_pcsx2_superblock");
  ASSERT_EQ(sb.size(), 8192u);
  EXPECT_EQ(sb.substr(0, 28), "Sony PS2 Memory Card Format ");
  EXPECT_EQ(sb.substr(0x1C, 8), std::string("1.2.0.0\0", 8));
  auto u16 = [&](size_t o) { return (uint8_t)sb[o] | (uint8_t)sb[o + 1] << 8; };
  auto u32 = [&](size_t o) { return (uint32_t)u16(o) | (uint32_t)u16(o + 2) << 16; };
  EXPECT_EQ(u16(0x28), 512);
  EXPECT_EQ(u16(0x2A), 2);
  EXPECT_EQ(u16(0x2C), 16);
  EXPECT_EQ(u32(0x30), 8192u);
  EXPECT_EQ(u32(0x34), 41u);
  EXPECT_EQ(u32(0x38), 8135u);
  EXPECT_EQ((uint8_t)sb[0x150], 2);
  EXPECT_EQ((uint8_t)sb[0x151], 0x2B);
  // Names the layout reserves never show.
  EXPECT_EQ(dir("/SAVE/_pcsx2*").size(), 0u);
}

TEST_F(Card, AnEmulatorMadeCardReadsBackExactly) {
  put("mc0/BESLES-12345/_pcsx2_index",
      "%ROOT:\n  timeCreated: 1000000000\n  timeModified: 1000000060\n"
      "\"icon.sys\":\n  order: 2\n  timeCreated: 1100000000\n  timeModified: 1200000000\n"
      "DATA:\n  {order: 1, timeCreated: 1300000000, timeModified: 1300000001}\n"
      "renamed:\n  order: 3\n  timeCreated: 1400000000\n  timeModified: 1400000000\n");
  put("mc0/BESLES-12345/icon.sys", std::string(964, 'i'));
  put("mc0/BESLES-12345/DATA", "d");
  put("mc0/BESLES-12345/renamed", "r");
  storage::CardRawEntry raw;
  raw.mode = 0x8417;
  raw.attrWord = 0x10;
  raw.length = 1;
  raw.created = raw.modified = {0, 1, 2, 3, 4, 5, 2006};
  strcpy(raw.name, "ICON?*");
  uint8_t bytes[512];
  storage::encodeRawEntry(raw, bytes);
  put("mc0/BESLES-12345/_pcsx2_meta/renamed", std::string(reinterpret_cast<char*>(bytes), 512));
  std::vector<CardFileInfo> t = dir("/BESLES-12345/*");
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(name(t[2]), "DATA");
  EXPECT_EQ(name(t[3]), "icon.sys");
  EXPECT_EQ(name(t[4]), "ICON?*");
  EXPECT_EQ(t[4].attributes, 0x8417);
  EXPECT_EQ(t[4].reserved2, 0x10u);
  EXPECT_EQ(storage::storedFromCardTime(t[3].created), 1100000000);
  EXPECT_EQ(storage::storedFromCardTime(t[3].modified), 1200000000);
  EXPECT_EQ(storage::storedFromCardTime(t[0].modified), 1000000060);  // the folder's "$ROOT"
  // Contents are reached by the card's names.
  int fd = fioOpen("mc0:/BESLES-12345/icon.sys", kFioRead);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(fioLseek(fd, 0, kFioSeekEnd), 964);
  fioClose(fd);
}

TEST_F(Card, BrokenLayoutFilesFallBackWithoutFailing) {
  put("mc0/SAVE/_pcsx2_index", "this: [is not\n  an: index\n:::\n");
  put("mc0/SAVE/file", "x");
  put("mc0/SAVE/_pcsx2_meta/file", "short");
  put("mc0/SAVE2/_pcsx2_meta_directory", std::string(512, '\0'));
  std::vector<CardFileInfo> t = dir("/SAVE/*");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(name(t[2]), "file");
  EXPECT_EQ(t[2].attributes, 0x8497);
  EXPECT_GE(t[2].modified.year, 2000);  // the file's own time
  t = dir("/SAVE2");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].attributes, 0x8427);
  writeFile("mc0:/SAVE/new", 3);  // a new index replaces the broken one
  EXPECT_NE(get("mc0/SAVE/_pcsx2_index").find("new:"), std::string::npos);
}

TEST_F(Card, WritesStopWhenTheCardIsFull) {
  int fd = fioOpen("mc0:/BIG", kFioWrite | kFioCreate);
  ASSERT_GT(fd, 0);
  std::string chunk(1 << 20, 'b');
  int64_t total = 0;
  int r = 0;
  for (int i = 0; i < 9 && (r = fioWrite(fd, chunk.data(), (int)chunk.size())) > 0; ++i) total += r;
  EXPECT_EQ(r, kFioErrNoSpace);
  EXPECT_EQ(total, 7 << 20);
  fioClose(fd);
}

TEST_F(Card, IndexParserAcceptsQuotedKeysAndRejectsGarbage) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"$ROOT:\n  timeCreated: 5\n", true},
      {"'it''s':\n  order: 4\n", true},
      {"\"a\\\"b\":\n  order: 4\n", true},
      {"# comment\n---\nx: {order: 1}\n", true},
      {"  order: 4\n", false},
      {"x:\n  order: banana\n", false},
      {"x\n", false},
  };
  for (const Case& c : cases) {
    storage::FolderIndex idx;
    EXPECT_EQ(storage::parseIndex(c.text, idx), c.ok) << c.text;
  }
  storage::FolderIndex idx;
  idx.at("it's").hasOrder = true;
  idx.at("a\"b").hasOrder = true;
  idx.at(std::string("\x82\xA0", 2)).hasOrder = true;  // Shift-JIS bytes
  storage::FolderIndex back;
  ASSERT_TRUE(storage::parseIndex(storage::formatIndex(idx), back));
  ASSERT_EQ(back.files.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back.files[i].first, idx.files[i].first);
}
