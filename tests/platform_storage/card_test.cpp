// Memory cards: the card service's answers, and the folder-card files the
// emulator reads (index, meta entries, superblock) written and read exactly.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/fileio.h"
#include "platform/host/files/storage_nodes.h"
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
  EXPECT_EQ(free, 7999);  // the emulator's data clusters less the root folder's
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

// The emulator's count: out of 7999 clusters, every folder's entries take
// ceil(entries / 2) ("." and ".." counted; the root holding nothing takes
// none) and every file ceil(size / 1024). A card the program calls roomier
// than that would have the emulator drop a whole save when it loads it.
TEST_F(Card, FreeCountIsTheEmulatorsClusterCount) {
  struct Step {
    const char* folder;
    const char* file;
    size_t size;
    int free;
  } steps[] = {
      {nullptr, nullptr, 0, 7999},           // empty card
      {"/SAVE", nullptr, 0, 7996},           // root: 3 entries = 2 clusters; SAVE: 2 entries = 1
      {nullptr, "mc0:/SAVE/a", 1, 7994},     // SAVE: 3 entries = 2 clusters; the file 1
      {nullptr, "mc0:/SAVE/b", 1024, 7993},  // exactly one cluster; SAVE: 4 entries still 2
      {nullptr, "mc0:/SAVE/c", 1025, 7990},  // two clusters; SAVE: 5 entries = 3 clusters
      {"/TWO", nullptr, 0, 7989},            // root: 4 entries still 2 clusters; TWO 1
  };
  for (const Step& s : steps) {
    if (s.folder) {
      EXPECT_EQ(mkdir(s.folder), 0);
    }
    if (s.file) writeFile(s.file, s.size);
    int free = 0;
    info(0, nullptr, &free);
    EXPECT_EQ(free, s.free) << (s.folder ? s.folder : s.file ? s.file : "empty");
  }
  // A folder of 40 empty files: 42 entries = 21 clusters.
  EXPECT_EQ(mkdir("/MANY"), 0);
  for (int i = 0; i < 40; ++i) writeFile(("mc0:/MANY/f" + std::to_string(i)).c_str(), 0);
  int free = 0;
  info(0, nullptr, &free);
  EXPECT_EQ(free, 7989 - 1 - 21);  // the root's fifth entry takes its third cluster
}

// A save that fills the card to the last cluster fits; one cluster more is
// refused as a full card before anything is written.
TEST_F(Card, FullCardFailsAtExactlyTheLastCluster) {
  EXPECT_EQ(mkdir("/FILL"), 0);
  writeFile("mc0:/FILL/BIG", 7674580);  // 7495 clusters
  int free = 0;
  info(0, nullptr, &free);
  ASSERT_EQ(free, 500);  // root 2 + FILL's entries 2 + the file 7495
  // FILL's fourth entry shares its second cluster: 500 clusters of data fit.
  int fd = fioOpen("mc0:/FILL/LAST", kFioWrite | kFioCreate | kFioTruncate);
  ASSERT_GT(fd, 0);
  std::string data(513024, 'x');  // 501 clusters
  EXPECT_EQ(fioWrite(fd, data.data(), (int)data.size()), kFioErrNoSpace);
  EXPECT_EQ(fioWrite(fd, data.data(), 512000), 512000);
  EXPECT_EQ(fioWrite(fd, data.data(), 1), kFioErrNoSpace);
  fioClose(fd);
  info(0, nullptr, &free);
  EXPECT_EQ(free, 0);
  // A fifth entry would need a third cluster for FILL's entries.
  EXPECT_LT(fioOpen("mc0:/FILL/MORE", kFioWrite | kFioCreate), 0);
  EXPECT_FALSE(exists("mc0/FILL/MORE"));
  EXPECT_NE(mkdir("/NEW"), 0);
}

// A first-generation card counts 8192-byte blocks of file data only, out of
// fifteen; a file grows only while whole blocks are left for it.
TEST_F(Card, FirstGenerationCountsWholeBlocksOfFiles) {
  boot("mc0_type = 1\nclock = 2024-03-01 12:00:00\n");
  struct Step {
    const char* folder;
    const char* file;
    size_t size;
    int free;
  } steps[] = {
      {nullptr, nullptr, 0, 15},
      {"/SAVE", nullptr, 0, 15},           // folders take no block
      {nullptr, "mc0:/SAVE/a", 1, 14},     // a byte takes a block
      {nullptr, "mc0:/SAVE/b", 8192, 13},  // exactly one block
      {nullptr, "mc0:/SAVE/c", 8193, 11},  // one byte more takes a second
      {nullptr, "mc0:/SAVE/e", 0, 11},     // an empty file takes none
  };
  for (const Step& s : steps) {
    if (s.folder) {
      EXPECT_EQ(mkdir(s.folder), 0);
    }
    if (s.file) writeFile(s.file, s.size);
    int type = 0, free = 0;
    info(0, &type, &free);
    EXPECT_EQ(type, kMcTypeFirstGeneration);
    EXPECT_EQ(free, s.free) << (s.folder ? s.folder : s.file ? s.file : "new card");
  }
  int fd = fioOpen("mc0:/SAVE/d", kFioWrite | kFioCreate);
  ASSERT_GT(fd, 0);
  const std::string blocks(11 * 8192, 'd');
  EXPECT_EQ(fioWrite(fd, blocks.data(), (int)blocks.size()), (int)blocks.size());
  EXPECT_EQ(fioWrite(fd, "x", 1), kFioErrNoSpace);
  fioClose(fd);
  int free = -1;
  info(0, nullptr, &free);
  EXPECT_EQ(free, 0);
}

// The configured type: 1 and 3 as given, anything else a standard card.
TEST_F(Card, CardTypeComesFromTheConsoleSettings) {
  const struct {
    const char* value;
    int type;
    int free;
  } cases[] = {{"1", 1, 15}, {"2", 2, 7999}, {"3", 3, 7999}, {"0", 2, 7999}, {"4", 2, 7999}, {"x", 2, 7999}};
  for (const auto& c : cases) {
    boot(std::string("mc0_type = ") + c.value + "\n");
    int type = 0, free = 0;
    info(0, &type, &free);
    EXPECT_EQ(type, c.type) << c.value;
    EXPECT_EQ(free, c.free) << c.value;
  }
}

TEST_F(Card, DirectoryTableListsInCardOrderWithDotsAndLimit) {
  ASSERT_EQ(mkdir("/ZED"), 0);
  ASSERT_EQ(mkdir("/ABC"), 0);
  ASSERT_EQ(mkdir("/MID"), 0);
  writeFile("mc0:/MID/Z.BIN", 1);
  writeFile("mc0:/MID/MID.BIN", 3000);
  std::vector<CardFileInfo> t = dir("/*");
  ASSERT_EQ(t.size(), 5u);
  const char* expected[] = {".", "..", "ZED", "ABC", "MID"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(name(t[i]), expected[i]);
  EXPECT_EQ(t[2].attributes, 0x8427);
  t = dir("/MID/*");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(name(t[3]), "MID.BIN");
  EXPECT_EQ(t[3].attributes, 0x8497);
  EXPECT_EQ(t[3].size, 3000u);
  EXPECT_EQ(t[3].created.year, 2024);
  EXPECT_EQ(t[3].created.hour, 12);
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
  const std::string longName = std::string(1, '/').append(33, 'x');
  EXPECT_EQ(mkdir(longName.c_str()), kMcErrInvalid);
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
  std::string times = "timeCreated: " + std::to_string(kStamp) + ", timeModified: " + std::to_string(kStamp);
  // One line in flow style, as the emulator writes it.
  EXPECT_EQ(get("mc0/SAVE/_pcsx2_index"), "{$ROOT: {order: 1, " + times + "}, icon.sys: {order: 1, " + times +
                                              "}, A_B: {order: 2, " + times + "}}\n");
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
      "$ROOT:\n  timeCreated: 1000000000\n  timeModified: 1000000060\n"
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
  // The meta record's times come before the index's.
  EXPECT_EQ(t[4].modified.year, 2006);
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
  ASSERT_EQ(mkdir("/BIG"), 0);
  int fd = fioOpen("mc0:/BIG/BIG", kFioWrite | kFioCreate);
  ASSERT_GT(fd, 0);
  std::string chunk(1 << 20, 'b');
  int64_t total = 0;
  int r = 0;
  for (int i = 0; i < 9 && (r = fioWrite(fd, chunk.data(), (int)chunk.size())) > 0; ++i) total += r;
  EXPECT_EQ(r, kFioErrNoSpace);
  EXPECT_EQ(total, 7 << 20);
  fioClose(fd);
}

TEST_F(Card, IndexParserAcceptsBothStylesAndRejectsGarbage) {
  struct Case {
    const char* text;
    bool ok;
    size_t files;
  } cases[] = {
      {"$ROOT:\n  timeCreated: 5\n", true, 0},
      {"{$ROOT: {timeCreated: 5}, a: {order: 1}, 'b[c': {order: 2}}", true, 2},
      {"'it''s':\n  order: 4\n", true, 1},
      {"\"a\\\"b\":\n  order: 4\n", true, 1},
      {"# comment\n---\nx: {order: 1}\n", true, 1},
      {"", true, 0},
      {"x:\n  order: banana\n", true, 1},  // kept as it stands, no order taken
      {"this: [is not\n  an: index\n:::\n", false, 0},
      {"{a: {order: 1}", false, 0},
      {"x\n", false, 0},
      {"- a\n- b\n", false, 0},
      // Anchors and aliases are never the emulator's: refused, not walked.
      {"a: &x {order: 1}\nb: *x\n", false, 0},
      {"{'a&b': {order: 1}, 'c*': {order: 2}}", true, 2},  // in names they are plain bytes
      // Broken texts the library answers with empty documents for ever: the
      // first one is read (as an empty index) and the reading ends.
      {", &", true, 0},
      {" , &a", true, 0},
  };
  for (const Case& c : cases) {
    storage::FolderIndex idx;
    EXPECT_EQ(storage::parseIndex(c.text, idx), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(idx.files.size(), c.files) << c.text;
    }
  }
  storage::FolderIndex banana;
  ASSERT_TRUE(storage::parseIndex("x:\n  order: banana\n", banana));
  EXPECT_FALSE(banana.files[0].second.hasOrder);
  EXPECT_EQ(storage::formatIndex(banana), "{x: {order: banana}}\n");
  // Ten levels of aliases, each naming the one before twice: refused at once
  // (walked, it would visit 2^10 copies of every level below).
  std::string bomb = "l0: &l0 [a, a, a, a, a, a, a, a, a, a]\n";
  for (int i = 1; i <= 10; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "l%d: &l%d [*l%d, *l%d, *l%d, *l%d]\n", i, i, i - 1, i - 1, i - 1, i - 1);
    bomb += line;
  }
  storage::FolderIndex none;
  EXPECT_FALSE(storage::parseIndex(bomb, none));
}

// Keys as the emulator's writer may quote them, each read back to its PC name
// with its own record; a repeated key keeps its first record.
TEST_F(Card, IndexKeysAreReadUnquotedAndUnescaped) {
  const struct {
    const char* text;
    std::string key;
    uint32_t order;
  } cases[] = {
      {"'it''s': {order: 4}", "it's", 4},
      {"\"a\\\"b\": {order: 5}", "a\"b", 5},
      {"\"back\\\\slash\": {order: 6}", "back\\slash", 6},
      {"\"tab\\there\\x41\": {order: 7}", "tab\thereA", 7},
      {"'[x] #y': {order: 8}", "[x] #y", 8},
      {"\"icon.sys\":\n  order: 9\n", "icon.sys", 9},
      {"dup: {order: 1}\ndup: {order: 2}\n", "dup", 1},
      {"'dup': {order: 3}\n\"dup\": {order: 4}\n", "dup", 3},
  };
  for (const auto& c : cases) {
    storage::FolderIndex idx;
    ASSERT_TRUE(storage::parseIndex(c.text, idx)) << c.text;
    ASSERT_EQ(idx.files.size(), 1u) << c.text;
    EXPECT_EQ(idx.files[0].first, c.key) << c.text;
    EXPECT_TRUE(idx.files[0].second.hasOrder) << c.text;
    EXPECT_EQ(idx.files[0].second.order, c.order) << c.text;
  }
}

// The one-line reader takes the emulator's own form and declines the rest,
// which the library then reads; what it takes, both read to the same records.
TEST_F(Card, OneLineIndexReaderTakesTheEmulatorsFormOnly) {
  const struct {
    std::string text;
    bool taken;
  } cases[] = {
      {"{$ROOT: {timeCreated: 5, timeModified: 6}, a: {order: 1, timeCreated: 7, timeModified: 8}}\n", true},
      {"{'it''s': {order: 4}, \"a\\\"b\\\\c\\x09\": {order: 5}, 'b[c': {}}", true},
      {"{\x82\xA0\x82\xA2: {order: 1}, '\x95\x5C': {order: 2}}", true},  // Shift-JIS, raw
      {"{}", true},
      {"{dup: {order: 1}, dup: {order: 2}}", true},
      {"{a: {order: -1}}", false},                  // kept as text by the library
      {"{a: {order: 1, size: 5}}", false},          // a field of someone else's
      {"{a: {order: banana}}", false},
      {"{a: 5}", false},                            // a record that is not a map
      {"{a: {order: 1}, $ROOT: {}, $ROOT: {}}", false},
      {"{\"\\xE9\": {order: 1}}", false},           // a code point, not a byte
      {"{null: {order: 1}}", false},
      {"{a: {order: 1}}\n# note\n", false},
      {"a:\n  order: 1\n", false},                  // block style
      {"{a: &x {order: 1}, b: *x}", false},
      {"{a: {order: 1},\n b: {order: 2}}", false},  // more than one line
      {"{a: {order: 1}", false},
      {"{a b: {order: 1}}", false},
  };
  for (const auto& c : cases) {
    storage::FolderIndex fast, slow;
    EXPECT_EQ(storage::readFlowIndex(c.text, fast), c.taken) << c.text;
    if (!c.taken) continue;
    ASSERT_TRUE(storage::parseIndexWithLibrary(c.text, slow)) << c.text;
    EXPECT_EQ(storage::formatIndex(fast), storage::formatIndex(slow)) << c.text;
  }
}

// An index that cannot be replaced (its temporary file or its place taken by
// something that is not a file) fails the change that needed it, and neither
// what was there nor a temporary file is left changed.
TEST_F(Card, AFailedIndexWriteFailsTheChangeAndLeavesTheOldIndex) {
  const struct {
    const char* blocked;  // a folder in this place
    bool oldIndexKept;
  } cases[] = {{"_pcsx2_index.tmp", true}, {"_pcsx2_index", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    std::filesystem::remove_all(path("mc0/SAVE"));
    ASSERT_EQ(mkdir("/SAVE"), 0);
    writeFile("mc0:/SAVE/DATA", 1);
    const std::string before = get("mc0/SAVE/_pcsx2_index");
    ASSERT_NE(before.find("DATA: {order: 1, "), std::string::npos);
    if (!c.oldIndexKept) std::filesystem::remove(path("mc0/SAVE/_pcsx2_index"));
    put(std::string("mc0/SAVE/") + c.blocked + "/keep", "k");
    CardFileInfo times{};
    times.created = times.modified = {0, 5, 4, 3, 2, 1, 2001};
    mcSetFileInfo(0, 0, "/SAVE/DATA", &times, kMcInfoCreated | kMcInfoModified);
    EXPECT_LT(sync(), 0);
    EXPECT_EQ(get(std::string("mc0/SAVE/") + c.blocked + "/keep"), "k");
    if (c.oldIndexKept) {
      EXPECT_EQ(get("mc0/SAVE/_pcsx2_index"), before);
    } else {
      EXPECT_FALSE(exists("mc0/SAVE/_pcsx2_index.tmp"));
    }
  }
}

// A rename whose index record cannot be written is refused before the file
// moves: the file keeps its name, and the index still orders it as before.
TEST_F(Card, ARenameWhoseIndexCannotBeWrittenLeavesTheFileWhereItWas) {
  ASSERT_EQ(mkdir("/SAVE"), 0);
  writeFile("mc0:/SAVE/A", 1);
  writeFile("mc0:/SAVE/B", 2);
  const std::string before = get("mc0/SAVE/_pcsx2_index");
  put("mc0/SAVE/_pcsx2_index.tmp/keep", "k");
  CardFileInfo to{};
  memcpy(to.entryName, "C", 2);
  mcSetFileInfo(0, 0, "/SAVE/A", &to, kMcInfoName);
  EXPECT_LT(sync(), 0);
  EXPECT_TRUE(exists("mc0/SAVE/A"));
  EXPECT_FALSE(exists("mc0/SAVE/C"));
  EXPECT_EQ(get("mc0/SAVE/_pcsx2_index"), before);
  std::filesystem::remove_all(path("mc0/SAVE/_pcsx2_index.tmp"));
  const std::vector<CardFileInfo> listed = dir("/SAVE/*");
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(name(listed[2]), "A");
  EXPECT_EQ(name(listed[3]), "B");
}

// Keys are PC names as raw bytes: Shift-JIS trail bytes such as "[" or "\"
// and quotes must come back exactly, and plain names stay plain.
TEST_F(Card, IndexKeysRoundTripAsRawBytes) {
  const std::string keys[] = {
      "icon.sys", "it's", "a\"b", "BASLUS-20001RACE", std::string("\x82\xA0\x82\xA2", 4),
      std::string("\x83\x51\x81\x5B\x83\x80", 6),  // trail byte "["
      std::string("\x95\x5C\x8E\xA6", 4),             // trail byte "\"
      "with space", "tab\there", "q\"\t\\", "#hash", "a: b", "-dash", "~",
  };
  storage::FolderIndex idx;
  for (const std::string& k : keys) idx.at(k).hasOrder = true;
  std::string text = storage::formatIndex(idx);
  EXPECT_NE(text.find("icon.sys: {order: 0}"), std::string::npos);
  EXPECT_NE(text.find("\x82\xA0\x82\xA2"), std::string::npos);  // raw, not escaped
  EXPECT_EQ(text.find("\\x8"), std::string::npos);
  EXPECT_EQ(text.find("\\x9"), std::string::npos);
  storage::FolderIndex back;
  ASSERT_TRUE(storage::parseIndex(text, back));
  ASSERT_EQ(back.files.size(), std::size(keys));
  for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(back.files[i].first, keys[i]);
}

// Writing keeps every record and field it does not change, $ROOT included.
TEST_F(Card, IndexMergeKeepsWhatItDoesNotChange) {
  const std::string before =
      "{$ROOT: {timeCreated: 1709327700, timeModified: 1709327702, extra: 7}, icon.sys: {order: 1, "
      "timeCreated: 1709327700, timeModified: 1709327701}, DATA: {order: 2, timeCreated: 1709327700, "
      "timeModified: 1709327705, future: [1, 2]}, GONE: {order: 3}, unknownTop: 5}";
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> mustHold;
  } steps[] = {
      {"create", [&] { writeFile("mc0:/SAVE/NEW", 4); },
       {"$ROOT: {timeCreated: 1709327700, timeModified: 1709327702, extra: 7}",
        "icon.sys: {order: 1, timeCreated: 1709327700, timeModified: 1709327701}",
        "DATA: {order: 2, timeCreated: 1709327700, timeModified: 1709327705, future: [1, 2]}",
        "GONE: {order: 3}", "unknownTop: 5", "NEW: {order: 4, "}},
      {"rename", [&] {
         CardFileInfo n{};
         memcpy(n.entryName, "DATA2", 5);
         mcSetFileInfo(0, 0, "/SAVE/DATA", &n, kMcInfoName);
         EXPECT_EQ(sync(), 0);
       },
       {"icon.sys: {order: 1, timeCreated: 1709327700, timeModified: 1709327701}",
        "DATA2: {order: 2, timeCreated: 1709327700, timeModified: 1709327705, future: [1, 2]}",
        "unknownTop: 5"}},
      {"delete", [&] {
         mcDelete(0, 0, "/SAVE/NEW");
         EXPECT_EQ(sync(), 0);
       },
       {"$ROOT: {timeCreated: 1709327700, timeModified: 1709327702, extra: 7}",
        "icon.sys: {order: 1, timeCreated: 1709327700, timeModified: 1709327701}", "GONE: {order: 3}"}},
  };
  put("mc0/SAVE/_pcsx2_index", before);
  put("mc0/SAVE/icon.sys", "i");
  put("mc0/SAVE/DATA", "d");
  for (const Step& s : steps) {
    s.act();
    std::string now = get("mc0/SAVE/_pcsx2_index");
    for (const std::string& piece : s.mustHold) EXPECT_NE(now.find(piece), std::string::npos) << s.what << ": " << piece << "\n" << now;
  }
  std::string last = get("mc0/SAVE/_pcsx2_index");
  EXPECT_EQ(last.find("NEW"), std::string::npos);
  EXPECT_EQ(last.find("DATA:"), std::string::npos);
  // The listing still follows the index's order.
  std::vector<CardFileInfo> t = dir("/SAVE/*");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(name(t[2]), "icon.sys");
  EXPECT_EQ(name(t[3]), "DATA2");
}

// The emulator's name rule, and what happens when two card names meet.
TEST_F(Card, PcNamesFollowTheEmulatorsRule) {
  struct Case {
    std::string card, pc;
  } cases[] = {
      {"BASLUS-20001RACE", "BASLUS-20001RACE"},
      {"A:B", "A_B"},
      {"50%|<>\"\\x", "50______x"},
      {"name.", "name_"},
      {"name. .", "name___"},
      {". x", ". x"},
      {"end ", "end_"},
      {std::string("\x82\xA0\x82\xA2.", 5), std::string("\x82\xA0\x82\xA2_", 5)},
      {std::string(32, 'n'), std::string(31, 'n')},
      {std::string(30, 'n') + ". ", std::string(30, 'n') + "_"},
      {"a*?b", "a*?b"},
  };
  for (const Case& c : cases) EXPECT_EQ(storage::cardPcName(c.card), c.pc) << c.card;

  ASSERT_EQ(mkdir("/SAVE"), 0);
  writeFile("mc0:/SAVE/A:B", 1);
  EXPECT_TRUE(exists("mc0/SAVE/A_B"));
  // A second card name for the same PC name is refused, nothing replaced.
  EXPECT_EQ(fioOpen("mc0:/SAVE/A_B", kFioWrite | kFioCreate), kFioErrExists);
  EXPECT_EQ(mkdir("/SAVE/A|B"), kMcErrExists);
  writeFile("mc0:/SAVE/other", 2);
  CardFileInfo n{};
  memcpy(n.entryName, "A<B", 3);
  mcSetFileInfo(0, 0, "/SAVE/other", &n, kMcInfoName);
  EXPECT_EQ(sync(), kMcErrExists);
  EXPECT_EQ(get("mc0/SAVE/A_B"), "d");
  EXPECT_EQ(get("mc0/SAVE/other"), "dd");
  // Names the layout keeps for itself are not card names.
  EXPECT_EQ(mkdir("/SAVE/_pcsx2_x"), kMcErrInvalid);
}

TEST_F(Card, RootFolderHoldsOnlyFolders) {
  put("mc0/STRAY.BIN", "pc file");
  ASSERT_EQ(mkdir("/SAVE"), 0);
  std::vector<CardFileInfo> t = dir("/*");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(name(t[2]), "SAVE");
  EXPECT_EQ(fioOpen("mc0:/NEW.BIN", kFioWrite | kFioCreate), kFioErrAccess);
  EXPECT_FALSE(exists("mc0/NEW.BIN"));
  EXPECT_EQ(get("mc0/STRAY.BIN"), "pc file");
}

// A save folder written by the emulator: flow index, a meta file for a
// protected file, a cleaned name and Shift-JIS names.
TEST_F(Card, AnEmulatorWrittenSaveFolderListsAsTheEmulatorShowsIt) {
  const std::string sjis("\x83\x51\x81\x5B\x83\x80", 6);  // a trail byte is "["
  const std::string folder = "mc0/BISLPM-12345";
  put(folder + "/_pcsx2_index",
      "{$ROOT: {timeCreated: 1709327700, timeModified: 1709327702}, icon.sys: {order: 1, timeCreated: "
      "1709327700, timeModified: 1709327701}, '" + sjis + "': {order: 3, timeCreated: 1709327700, "
      "timeModified: 1709327703}, SAVE_1: {order: 2, timeCreated: 1100000000, timeModified: 1100000000}, "
      "PROT: {order: 4, timeCreated: 1200000000, timeModified: 1200000000}}");
  put(folder + "/icon.sys", std::string(964, 'i'));
  put(folder + "/" + sjis, "sjis");
  put(folder + "/SAVE_1", "cleaned");
  put(folder + "/PROT", "protected");
  auto meta = [&](const std::string& pcName, const char* cardName, uint16_t mode, CardDateTime when) {
    storage::CardRawEntry raw;
    raw.mode = mode;
    raw.length = 1;
    raw.created = raw.modified = when;
    strcpy(raw.name, cardName);
    uint8_t bytes[512];
    storage::encodeRawEntry(raw, bytes);
    put(folder + "/_pcsx2_meta/" + pcName, std::string(reinterpret_cast<char*>(bytes), 512));
  };
  meta("SAVE_1", "SAVE:1", 0x8497, {0, 0, 0, 0, 1, 1, 2001});
  meta("PROT", "PROT", 0x8C97, {0, 0, 0, 0, 2, 2, 2002});
  std::vector<CardFileInfo> t = dir("/BISLPM-12345/*");
  ASSERT_EQ(t.size(), 6u);
  const std::string names[] = {"icon.sys", "SAVE:1", sjis, "PROT"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(name(t[i + 2]), names[i]);
  EXPECT_EQ(t[5].attributes, 0x8C97);
  EXPECT_EQ(t[5].modified.year, 2002);  // the meta file's time
  EXPECT_EQ(storage::storedFromCardTime(t[2].modified), 1709327701);
  EXPECT_EQ(storage::storedFromCardTime(t[0].created), 1709327700);
  // Contents by the card names.
  int fd = fioOpen(("mc0:/BISLPM-12345/" + sjis).c_str(), kFioRead);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(fioLseek(fd, 0, kFioSeekEnd), 4);
  fioClose(fd);
  fd = fioOpen("mc0:/BISLPM-12345/SAVE:1", kFioRead);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(fioLseek(fd, 0, kFioSeekEnd), 7);
  fioClose(fd);
  // The emulator's reader still finds every file with its order and times
  // after a change here.
  writeFile("mc0:/BISLPM-12345/NEW", 1);
  storage::FolderIndex idx;
  ASSERT_TRUE(storage::parseIndex(get(folder + "/_pcsx2_index"), idx));
  ASSERT_EQ(idx.files.size(), 5u);
  EXPECT_TRUE(idx.hasRoot);
  EXPECT_EQ(idx.root.created, 1709327700);
  ASSERT_NE(idx.find(sjis), nullptr);
  EXPECT_EQ(idx.find(sjis)->order, 3u);
  EXPECT_EQ(idx.find(sjis)->modified, 1709327703);
  EXPECT_EQ(idx.find("NEW")->order, 5u);
}

// What a card cannot hold is bounded with a warning, and nothing is lost.
TEST_F(Card, OversizedIndexIsNeitherReadNorReplaced) {
  std::string huge = "{";
  while (huge.size() <= storage::kCardMaxIndexBytes) huge += "NAME" + std::to_string(huge.size()) + ": {order: 1}, ";
  huge += "LAST: {order: 2}}";
  put("mc0/SAVE/_pcsx2_index", huge);
  put("mc0/SAVE/DATA", "d");
  std::vector<CardFileInfo> t = dir("/SAVE/*");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(fioOpen("mc0:/SAVE/NEW", kFioWrite | kFioCreate), kFioErrNoSpace);
  EXPECT_FALSE(exists("mc0/SAVE/NEW"));
  EXPECT_EQ(get("mc0/SAVE/_pcsx2_index"), huge);
}

TEST_F(Card, FolderListingStopsAtWhatACardFolderHolds) {
  makeFolder("mc0/MANY");
  for (size_t i = 0; i < storage::kCardMaxFolderEntries + 100; ++i) put("mc0/MANY/F" + std::to_string(i), "");
  std::vector<storage::CardEntry> list;
  ASSERT_EQ(storage::cardList(path("mc0/MANY"), list), 0);
  EXPECT_EQ(list.size(), storage::kCardMaxFolderEntries);
  // A file is still found by its name, listed or not.
  int fd = fioOpen("mc0:/MANY/F16050", kFioRead);
  EXPECT_GT(fd, 0);
  fioClose(fd);
}

// Without meta file and index record, a PC file's time shows as the emulator
// shows it: its fields read as UTC, not moved to Japan time.
TEST_F(Card, PcFileTimesReadAsTheEmulatorReadsThem) {
  put("mc0/SAVE/PLAIN", "p");
  struct timespec ts[2] = {{kStamp, 0}, {kStamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("mc0/SAVE/PLAIN").c_str(), ts, 0), 0);
  std::vector<CardFileInfo> t = dir("/SAVE/PLAIN");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(storage::storedFromCardTime(t[0].modified), kStamp);
  EXPECT_EQ(t[0].modified.hour, 12);
}

// Card times field by field, both ways, at the calendar's edges and past 32
// bits; and which records count as a time at all.
TEST_F(Card, CardTimesConvertFieldByFieldAndKeepTheirBounds) {
  const struct {
    int64_t stored;
    CardDateTime fields;  // reserved, sec, min, hour, day, month, year
  } times[] = {
      {0, {0, 0, 0, 0, 1, 1, 1970}},
      {951782400, {0, 0, 0, 0, 29, 2, 2000}},
      {1709251199, {0, 59, 59, 23, 29, 2, 2024}},
      {4102444799, {0, 59, 59, 23, 31, 12, 2099}},
      {32503679999, {0, 59, 59, 23, 31, 12, 2999}},
  };
  for (const auto& t : times) {
    const CardDateTime c = storage::cardTimeFromStored(t.stored);
    EXPECT_EQ(memcmp(&c, &t.fields, sizeof c), 0) << t.stored << ": " << (int)c.hour << ":" << (int)c.min << ":"
                                                  << (int)c.sec << " " << (int)c.day << "." << (int)c.month << "."
                                                  << c.year;
    EXPECT_EQ(storage::storedFromCardTime(t.fields), t.stored);
    EXPECT_TRUE(storage::validCardTime(t.fields)) << t.stored;
  }
  // The console shows Japan time, nine hours ahead.
  const CardDateTime japan = storage::japanTime(1709251199);
  EXPECT_EQ(japan.hour, 8);
  EXPECT_EQ(japan.day, 1);
  EXPECT_EQ(japan.month, 3);
  const struct {
    CardDateTime fields;
    bool valid;
  } bounds[] = {
      {{0, 60, 0, 0, 1, 1, 2000}, false}, {{0, 0, 60, 0, 1, 1, 2000}, false},
      {{0, 0, 0, 24, 1, 1, 2000}, false}, {{0, 0, 0, 0, 0, 1, 2000}, false},
      {{0, 0, 0, 0, 32, 1, 2000}, false}, {{0, 0, 0, 0, 1, 0, 2000}, false},
      {{0, 0, 0, 0, 1, 13, 2000}, false}, {{0, 0, 0, 0, 1, 1, 1969}, false},
      {{0, 0, 0, 0, 1, 1, 3000}, false},  {{0, 59, 59, 23, 31, 12, 1970}, true},
  };
  for (const auto& b : bounds)
    EXPECT_EQ(storage::validCardTime(b.fields), b.valid)
        << (int)b.fields.sec << " " << (int)b.fields.min << " " << (int)b.fields.hour << " " << (int)b.fields.day
        << " " << (int)b.fields.month << " " << b.fields.year;
  // A record that is not a time leaves the file's time as it was.
  ASSERT_EQ(mkdir("/SAVE"), 0);
  writeFile("mc0:/SAVE/F", 1);
  const CardDateTime before = dir("/SAVE/F")[0].modified;
  CardFileInfo bad{};
  bad.created = bad.modified = {0, 0, 0, 0, 1, 13, 2000};
  mcSetFileInfo(0, 0, "/SAVE/F", &bad, kMcInfoCreated | kMcInfoModified);
  EXPECT_EQ(sync(), 0);
  const CardDateTime after = dir("/SAVE/F")[0].modified;
  EXPECT_EQ(memcmp(&after, &before, sizeof after), 0);
  // A new file carries the console's clock in every field.
  EXPECT_EQ(before.year, 2024);
  EXPECT_EQ(before.month, 3);
  EXPECT_EQ(before.day, 1);
  EXPECT_EQ(before.hour, 12);
  EXPECT_EQ(before.min, 0);
}

// A folder's size on a card is its number of entries, "." and ".." included
// and the layout's own files left out, in the parent's table and as ".".
TEST_F(Card, FolderSizesCountTheirEntries) {
  ASSERT_EQ(mkdir("/EMPTY"), 0);
  ASSERT_EQ(mkdir("/TWO"), 0);
  writeFile("mc0:/TWO/A:B", 1);  // brings a meta file along
  writeFile("mc0:/TWO/C", 1);
  ASSERT_TRUE(exists("mc0/TWO/_pcsx2_index"));
  ASSERT_TRUE(exists("mc0/TWO/_pcsx2_meta"));
  const struct {
    const char* pattern;
    uint32_t size;
  } cases[] = {{"/EMPTY", 2}, {"/TWO", 4}, {"/TWO/.", 4}, {"/EMPTY/.", 2}, {"/TWO/C", 1}};
  for (const auto& c : cases) {
    std::vector<CardFileInfo> t = dir(c.pattern);
    ASSERT_EQ(t.size(), 1u) << c.pattern;
    EXPECT_EQ(t[0].size, c.size) << c.pattern;
  }
}

// Found by fuzzing: values kept as they were read (a one-pair map, a block
// sequence) came back from the YAML emitter without braces or in block style,
// so the written one-line index read as other keys.
TEST(CardIndexText, NestedValuesOfUnknownFieldsRoundTrip) {
  const std::string texts[] = {
      std::string("!\xb7:\n\x04!\xb7\xb7:\n:\x04\xb7\xb7!\xb7:\n\x04\xb7\xb7:\n\xb7:\n", 26),
      std::string("\xff\x03" "4\x1a\xff\xbb\xb3\x1a:4\"1)\x02\xa1\xbb\xff\xff:\n\xa1\xbb\xff\xff\x04\xb7!\xb7:\n\xb7:\n-\x04~:",
                  37),
      "{a: {b: [1, 2]}, c: [{d: e}]}",
      // A key whose quoted form passes YAML's 1024-character limit for simple keys.
      std::string("\"") + std::string(300, '\x13') + "\": {order: 1}",
      // A record that is a plain scalar holding ", " and "}", which inside
      // the index's braces would end the record.
      ":$ROTO{ {order: 2, td:timeModifieIIII 1767258000, timeModifie}}\n",
      "A: 1, 2}\nB: {note: x}\n",
  };
  for (const std::string& text : texts) {
    storage::FolderIndex index, back;
    ASSERT_TRUE(storage::parseIndex(text, index));
    ASSERT_TRUE(storage::parseIndex(storage::formatIndex(index), back)) << storage::formatIndex(index);
    ASSERT_EQ(back.files.size(), index.files.size());
    for (size_t i = 0; i < index.files.size(); ++i) EXPECT_EQ(back.files[i].first, index.files[i].first);
    EXPECT_EQ(storage::formatIndex(back), storage::formatIndex(index));
  }
}

// Which entry a card rename lets the renamed file replace in its place: only
// the replacement's own last rename, and a swap set only for the name its
// name file holds.
TEST(CardReplace, OnlyTheReplacementsLastRenameTakesAPlace) {
  const std::string longName(30, 'L'), otherLong(30, 'M');
  const struct Case {
    const char* what;
    std::string from, to, owner, replaced;
  } cases[] = {
      {"the new copy onto its name", "A.TXT.~KXN", "A.TXT", "", "A.TXT.~KXO"},
      {"another file onto the name", "B.TXT", "A.TXT", "", ""},
      {"the file set aside", "A.TXT", "A.TXT.~KXO", "", ""},
      {"a new copy onto another name", "A.TXT.~KXN", "B.TXT", "", ""},
      {"the swap set onto its owner", "~KXSWAP.~KXN", longName, longName, "~KXSWAP.~KXO"},
      {"the swap set onto another long name", "~KXSWAP.~KXN", otherLong, longName, ""},
      {"the swap set onto a short name", "~KXSWAP.~KXN", "A.TXT", "A.TXT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(storage::replacedEntryName(c.from, c.to, [&] { return c.owner; }), c.replaced);
  }
}
