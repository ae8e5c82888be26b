// Memory cards kept as 8 MB image files: the card and basic file services on
// them, damaged images, and mymcplus (a memory-card tool of the PC) as an
// outside witness of the format.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/fileio.h"
#include "platform/host/cards/card_image.h"
#include "platform/host/files/mutation_point.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/mcserv.h"

using namespace storage;

#include "common/card_image_bytes.h"
#include "common/witness_tool.h"

namespace {

void writePc(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// A freshly formatted image as bytes.
std::string formattedImage(bool spare) {
  CardImage c;
  c.spare = spare;
  CardDateTime t{0, 0, 0, 12, 1, 3, 2024};
  EXPECT_EQ(imageFormat(c, t), 0);
  return std::string(c.raw.begin(), c.raw.end());
}

// An image without the spare area, from one with it.
std::string stripSpare(const std::string& image) {
  std::string out;
  for (size_t at = 0; at + 528 <= image.size(); at += 528) out.append(image, at, 512);
  return out;
}

std::string pattern(size_t size, int seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = (char)((i * 131 + (size_t)seed * 7 + i / 251) & 0xFF);
  return s;
}

struct ImageCardTest : ConsoleFolder {
  void bootOn(const std::string& image, const std::string& key = "mc0") {
    writePc(path("card.ps2"), image);
    boot("clock = 2024-03-01 12:00:00\n" + key + " = card.ps2\n");
  }
  int sync() {
    int result = -999;
    EXPECT_EQ(mcSync(&result), 1);
    return result;
  }
  std::vector<std::string> names(const char* pattern, int port = 0) {
    std::vector<CardFileInfo> t(64);
    mcGetDir(port, 0, pattern, 64, t.data());
    int n = sync();
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
      out.emplace_back(reinterpret_cast<const char*>(t[(size_t)i].entryName),
                       strnlen(reinterpret_cast<const char*>(t[(size_t)i].entryName), 32));
    return n < 0 ? std::vector<std::string>{std::string("error ") + std::to_string(n)} : out;
  }
  int write(const std::string& p, const std::string& data) {
    int fd = fioOpen(p.c_str(), kFioWrite | kFioCreate | kFioTruncate);
    if (fd < 0) return fd;
    // Odd-sized pieces cross clusters and pages.
    int done = 0;
    while ((size_t)done < data.size()) {
      int n = (int)std::min<size_t>(777, data.size() - (size_t)done);
      int w = fioWrite(fd, data.data() + done, n);
      if (w != n) {
        fioClose(fd);
        return w < 0 ? w : -1;
      }
      done += n;
    }
    fioClose(fd);
    return 0;
  }
  std::string read(const std::string& p) {
    int fd = fioOpen(p.c_str(), kFioRead);
    if (fd < 0) return std::string("error ") + std::to_string(fd);
    std::string out;
    char buf[600];
    for (int n; (n = fioRead(fd, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    fioClose(fd);
    return out;
  }
  int freeUnits(int port = 0) {
    int type = 0, free = 0, fmt = 0;
    mcGetInfo(port, 0, &type, &free, &fmt);
    sync();
    return free;
  }
};

TEST(CardImageFormat, SuperblockPageCarriesTheCardsEcc) {
  // The spare area of the superblock page, as every formatted card has it.
  const std::string img = formattedImage(true);
  ASSERT_EQ(img.size(), kCardImageBytes);
  const uint8_t expected[16] = {0x07, 0x34, 0x4b, 0x77, 0x7f, 0x7f, 0x16, 0x50,
                                0x2f, 0x77, 0x7f, 0x7f, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(img.data() + 512, expected, 16), 0);
  EXPECT_EQ(img.compare(0, 28, "Sony PS2 Memory Card Format "), 0);
  EXPECT_EQ(formattedImage(false).size(), kCardImagePlainBytes);
}

class ImageCardLayouts : public ImageCardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ImageCardLayouts, FilesAndFoldersThroughTheServices) {
  bootOn(formattedImage(GetParam()));
  const int free0 = freeUnits();
  EXPECT_EQ(free0, 8135 - 1);
  mcMkDir(0, 0, "/BESLES-12345");
  ASSERT_EQ(sync(), 0);
  mcMkDir(0, 0, "/BESLES-12345");
  EXPECT_EQ(sync(), kMcErrExists);
  const std::string big = pattern(5000, 1), small = pattern(3, 2);
  ASSERT_EQ(write("mc0:/BESLES-12345/DATA.BIN", big), 0);
  ASSERT_EQ(write("mc0:/BESLES-12345/icon.sys", small), 0);
  ASSERT_EQ(write("mc0:/BESLES-12345/EMPTY", ""), 0);
  EXPECT_TRUE(read("mc0:/BESLES-12345/DATA.BIN") == big);
  EXPECT_EQ(read("mc0:/BESLES-12345/icon.sys"), small);
  EXPECT_EQ(read("mc0:/BESLES-12345/EMPTY"), "");
  EXPECT_EQ(names("/BESLES-12345/*"),
            (std::vector<std::string>{".", "..", "DATA.BIN", "icon.sys", "EMPTY"}));
  EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "BESLES-12345"}));
  // The root's second cluster, the folder's three (five entries), 5 + 1 data.
  EXPECT_EQ(freeUnits(), free0 - 10);

  // Overwrite in place, seek past the end, append.
  int fd = fioOpen("mc0:/BESLES-12345/icon.sys", kFioReadWrite);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(fioLseek(fd, 2000, kFioSeekSet), 2000);
  EXPECT_EQ(fioWrite(fd, "xy", 2), 2);
  EXPECT_EQ(fioLseek(fd, 0, kFioSeekEnd), 2002);
  fioClose(fd);
  std::string expect = small + std::string(1997, '\0') + "xy";
  EXPECT_TRUE(read("mc0:/BESLES-12345/icon.sys") == expect);

  // Set file information: times, attributes and name.
  CardFileInfo info{};
  info.created = CardDateTime{0, 1, 2, 3, 4, 5, 2020};
  info.modified = CardDateTime{0, 6, 7, 8, 9, 10, 2021};
  info.attributes = 0x8417;
  memcpy(info.entryName, "RENAMED", 7);
  mcGetInfo(0, 0, nullptr, nullptr, nullptr);
  sync();
  mcSetFileInfo(0, 0, "/BESLES-12345/EMPTY", &info, kMcInfoAll);
  ASSERT_EQ(sync(), 0);
  std::vector<CardFileInfo> t(8);
  mcGetDir(0, 0, "/BESLES-12345/RENAMED", 8, t.data());
  ASSERT_EQ(sync(), 1);
  EXPECT_EQ(t[0].attributes, 0x8417);
  EXPECT_EQ(t[0].created.year, 2020);
  EXPECT_EQ(t[0].modified.month, 10);

  // Delete: a full folder refuses, files go, then the folder.
  mcDelete(0, 0, "/BESLES-12345");
  EXPECT_EQ(sync(), kMcErrNotEmpty);
  for (const char* f : {"DATA.BIN", "icon.sys", "RENAMED"}) {
    mcDelete(0, 0, (std::string("/BESLES-12345/") + f).c_str());
    EXPECT_EQ(sync(), 0) << f;
  }
  EXPECT_EQ(fioRmdir("mc0:/BESLES-12345"), 0);
  // A folder keeps the clusters it grew by.
  EXPECT_EQ(freeUnits(), free0 - 1);
  EXPECT_EQ(names("/*"), (std::vector<std::string>{".", ".."}));

  // What was written is in the file: a fresh start reads it back.
  ASSERT_EQ(write("mc0:/KEEP", big), 0);
  boot("clock = 2024-03-01 12:00:00\nmc0 = card.ps2\n");
  EXPECT_TRUE(read("mc0:/KEEP") == big);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSpare, ImageCardLayouts, ::testing::Bool());

TEST_F(ImageCardTest, MissingOrWrongSizedImageIsAnEmptySlot) {
  writePc(path("short.ps2"), std::string(1000, 'x'));
  boot("mc0 = short.ps2\nmc1 = none.ps2\n");
  for (int port : {0, 1}) {
    mcGetInfo(port, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(sync(), kMcErrNoCard) << port;
  }
  EXPECT_LT(fioOpen("mc1:/X", kFioWrite | kFioCreate), 0);
  EXPECT_FALSE(exists("none.ps2"));
  EXPECT_EQ(readPc(path("short.ps2")).size(), 1000u);
}

TEST_F(ImageCardTest, FullCardAnswersNoSpaceAndKeepsItsFiles) {
  bootOn(formattedImage(true));
  const std::string block = pattern(100 * 1024, 3);
  int made = 0;
  for (; made < 100; ++made)
    if (write(std::string("mc0:/F") + std::to_string(made), block) < 0) break;
  // 8135 clusters: 80 files of 100 and the root's 42 (83 entries, two a cluster).
  EXPECT_EQ(made, 80);
  EXPECT_LT(freeUnits(), 100);
  EXPECT_TRUE(read("mc0:/F79") == block);
  // The write that did not fit failed; what fit before it is there.
  EXPECT_LT(read("mc0:/F80").size(), block.size());
}

// Damage put into a formatted image at a byte offset of its plain layout.
struct Damage {
  const char* what;
  size_t offset;  // byte in the image without spare area
  uint32_t value;
};

// A card with one file of three clusters (data clusters 1, 2, 3 in the FAT,
// the file's entry in the root's second slot pair).
std::string cardWithFile() {
  CardImage c;
  c.spare = false;
  CardDateTime t{0, 0, 0, 12, 1, 3, 2024};
  EXPECT_EQ(imageFormat(c, t), 0);
  ImageRef made;
  EXPECT_EQ(imageCreate(c, imageRootRef(c), "FILE", false, t, made), 0);
  std::string data = pattern(3000, 4);
  EXPECT_EQ(imageWrite(c, made, 0, reinterpret_cast<const uint8_t*>(data.data()), 3000), 3000);
  return std::string(c.raw.begin(), c.raw.end());
}

TEST_F(ImageCardTest, DamagedImagesReadAsDamagedCards) {
  const size_t fat = 9 * 1024, root = 41 * 1024;
  std::vector<Damage> cases = {
      {"FAT loop", fat + 3 * 4, 0x80000002},
      {"chain out of range", fat + 2 * 4, 0x80000000 | 9000},
      {"chain into a free cluster", fat + 2 * 4, 0x80000000 | 500},
      {"entry cluster outside", root + 1024 + 0x10, 9000},
      {"root count beyond its clusters", root + 4, 5000},
      {"cluster count larger than the card", 0x30, 16384},
      {"other page size", 0x28, 1024},
      {"indirect cluster outside", 0x50, 70000},
  };
  const std::string good = cardWithFile();
  for (const Damage& d : cases) {
    std::string img = good;
    memcpy(&img[d.offset], &d.value, 4);
    bootOn(img);
    EXPECT_FALSE(read("mc0:/FILE") == pattern(3000, 4)) << d.what;
    // Writing to the damaged card fails or stays inside the image.
    write("mc0:/FILE", pattern(9000, 5));
    write("mc0:/NEW", pattern(9000, 5));
    mcMkDir(0, 0, "/DIR");
    sync();
    EXPECT_EQ(readPc(path("card.ps2")).size(), kCardImagePlainBytes) << d.what;
  }
}

class ImageCardWitness : public ImageCardTest {
 protected:
  void SetUp() override {
    tool_ = witness();
    if (tool_.empty()) GTEST_SKIP() << "mymcplus-run not found (set KX_MYMCPLUS to its path)";
    ImageCardTest::SetUp();
  }
  Ran tool(const std::string& args, const std::string& card = "card.ps2") {
    return runTool("TZ=UTC '" + tool_ + "' '" + path(card) + "' " + args);
  }
  std::string tool_;
};

TEST_F(ImageCardWitness, CardsTheWitnessFillsReadBack) {
  ASSERT_EQ(tool("format").status, 0);
  const std::string a = pattern(2500, 6), b = pattern(1024, 7);
  writePc(path("a.bin"), a);
  writePc(path("b.bin"), b);
  ASSERT_EQ(tool("mkdir BESLES-00001").status, 0);
  Ran r = tool("add -d BESLES-00001 '" + path("a.bin") + "' '" + path("b.bin") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  boot("mc0 = card.ps2\n");
  EXPECT_EQ(names("/BESLES-00001/*"), (std::vector<std::string>{".", "..", "a.bin", "b.bin"}));
  EXPECT_TRUE(read("mc0:/BESLES-00001/a.bin") == a);
  EXPECT_TRUE(read("mc0:/BESLES-00001/b.bin") == b);
  // Its free count is ours.
  r = tool("df");
  EXPECT_NE(r.output.find(std::to_string(freeUnits() * 1024)), std::string::npos) << r.output;
}

// A PSU file's 512-byte header, laid out as a card's directory entry.
std::string psuHeader(const std::string& name, uint32_t size, uint16_t mode, const CardDateTime& created,
                      const CardDateTime& modified) {
  ImageEntry e;
  e.setMode(mode);
  e.setLength(size);
  e.setCreated(created);
  e.setModified(modified);
  e.setName(name);
  return std::string(e.raw.begin(), e.raw.end());
}

TEST_F(ImageCardWitness, SavesTheWitnessImportsKeepNamesTimesModesAndTitles) {
  const CardDateTime c1{0, 1, 2, 3, 4, 5, 2004}, m1{0, 6, 7, 8, 9, 10, 2005}, c2{0, 11, 12, 13, 14, 11, 2003},
      m2{0, 16, 17, 18, 19, 12, 2006};
  // icon.sys with a Shift-JIS title at 0xC0.
  std::string icon(964, '\0');
  icon.replace(0, 4, "PS2D");
  icon.replace(0xC0, 10, "\x82\x72\x82\x60\x82\x75\x82\x64\x81\x40");
  const std::string data = pattern(3000, 8);
  auto padded = [](std::string d) {
    d.resize((d.size() + 1023) / 1024 * 1024, '\0');
    return d;
  };
  const std::string psu = psuHeader("BISLPM-60009TEST", 4, 0x8427, c1, m1) + psuHeader(".", 0, 0x8427, c1, m1) +
                          psuHeader("..", 0, 0x8427, c1, m1) + psuHeader("icon.sys", 964, 0x8497, c2, m2) +
                          padded(icon) + psuHeader("DATA", 3000, 0x8417, c2, m1) + padded(data);
  writePc(path("save.psu"), psu);
  ASSERT_EQ(tool("format").status, 0);
  Ran r = tool("import '" + path("save.psu") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  boot("mc0 = card.ps2\n");
  std::vector<CardFileInfo> t(8);
  mcGetDir(0, 0, "/BISLPM-60009TEST/*", 8, t.data());
  ASSERT_EQ(sync(), 4);
  struct Want {
    const char* name;
    uint32_t size;
    uint16_t mode;
    CardDateTime created, modified;
  } want[] = {{"icon.sys", 964, 0x8497, c2, m2}, {"DATA", 3000, 0x8417, c2, m1}};
  for (int i = 0; i < 2; ++i) {
    const CardFileInfo& got = t[(size_t)i + 2];
    EXPECT_STREQ(reinterpret_cast<const char*>(got.entryName), want[i].name);
    EXPECT_EQ(got.size, want[i].size) << want[i].name;
    EXPECT_EQ(got.attributes, want[i].mode) << want[i].name;
    EXPECT_EQ(memcmp(&got.created.sec, &want[i].created.sec, 7), 0) << want[i].name;
    EXPECT_EQ(memcmp(&got.modified.sec, &want[i].modified.sec, 7), 0) << want[i].name;
  }
  EXPECT_TRUE(read("mc0:/BISLPM-60009TEST/icon.sys") == icon);
  EXPECT_TRUE(read("mc0:/BISLPM-60009TEST/DATA") == data);
  mcGetDir(0, 0, "/BISLPM-60009TEST", 8, t.data());
  ASSERT_EQ(sync(), 1);
  EXPECT_EQ(t[0].attributes, 0x8427);
  EXPECT_EQ(memcmp(&t[0].created.sec, &c1.sec, 7), 0);
}

TEST_F(ImageCardWitness, CardsWeWriteAreCleanAndListTheSame) {
  for (bool spare : {true, false}) {
    bootOn(formattedImage(true));
    fioMkdir("mc0:/BESLES-00002");
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 40; ++i) files.emplace_back(std::string("F") + std::to_string(i), pattern((size_t)i * 257, i));
    for (const auto& [n, d] : files) ASSERT_EQ(write("mc0:/BESLES-00002/" + n, d), 0) << n;
    // Holes from deleted files are taken again.
    for (int i = 0; i < 40; i += 3) ASSERT_EQ(fioRemove((std::string("mc0:/BESLES-00002/F") + std::to_string(i)).c_str()), 0);
    ASSERT_EQ(write("mc0:/BESLES-00002/LATE", pattern(4000, 99)), 0);
    CardFileInfo info{};
    memcpy(info.entryName, "F1X", 3);
    mcGetInfo(0, 0, nullptr, nullptr, nullptr);
    sync();
    mcSetFileInfo(0, 0, "/BESLES-00002/F1", &info, kMcInfoName);
    ASSERT_EQ(sync(), 0);
    std::string card = "card.ps2";
    if (!spare) {
      // The same card without its spare area: ours to write, the witness to read.
      writePc(path("plain.ps2"), stripSpare(readPc(path("card.ps2"))));
      card = "plain.ps2";
    }
    Ran r = tool("check", card);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("No errors found"), std::string::npos) << r.output;
    r = tool("ls BESLES-00002", card);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string listing = r.output;
    // Every file the witness lists, taken out in one run of it (each run
    // starts an interpreter).
    std::string kept;
    for (int i = 0; i < 40; ++i) {
      const std::string n = i == 1 ? "F1X" : std::string("F") + std::to_string(i);
      bool gone = i % 3 == 0;
      EXPECT_EQ(listing.find(" " + n + "\n") != std::string::npos, !gone) << n << listing;
      if (!gone) kept += " " + n;
    }
    const std::string out = path(spare ? "out-spare" : "out-plain");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    r = runTool("cd '" + out + "' && TZ=UTC '" + tool_ + "' '" + path(card) + "' extract -d BESLES-00002" + kept);
    ASSERT_EQ(r.status, 0) << r.output;
    for (int i = 1; i < 40; ++i) {
      if (i % 3 == 0) continue;
      const std::string n = i == 1 ? "F1X" : std::string("F") + std::to_string(i);
      EXPECT_TRUE(readPc(out + "/" + n) == files[(size_t)i].second) << n;
    }
  }
}

TEST_F(ImageCardWitness, KilledWriterLeavesACheckableCard) {
  // A child writes saves until it is killed at some point of a write. The
  // card format cannot take a file's new cluster and its new length in one
  // write, so the save being written may be found damaged (its file cut),
  // and clusters it was taking may belong to no file ("lost clusters"); a
  // folder left a cluster past its count is trimmed by the next mount (the
  // one below); every other save is whole and nothing else is wrong.
  for (int delayMs : {5, 23, 61, 97, 140}) {
    bootOn(formattedImage(true));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        fioMkdir((std::string("mc0:/S") + std::to_string(i)).c_str());
        write(std::string("mc0:/S") + std::to_string(i) + "/DATA", pattern(60000, i));
      }
    }
    usleep((useconds_t)delayMs * 1000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    bootOn(readPc(path("card.ps2")));
    const std::vector<std::string> saves = names("/*");
    ASSERT_GE(saves.size(), 2u) << delayMs;
    const int last = (int)saves.size() - 3;  // S0 .. S<last>, the last one being written
    Ran r = tool("check");
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
      const std::string badSave = "bad file: /S" + std::to_string(last) + "/";
      bool fine = line.find_first_not_of("0123456789 \r") == std::string::npos || line == "No errors found." ||
                  isLostClustersLine(line) || line.compare(0, badSave.size(), badSave) == 0;
      EXPECT_TRUE(fine) << delayMs << ": " << line;
    }
    EXPECT_EQ(tool("ls").status, 0) << delayMs;
    for (int i = 0; i < last; ++i)
      EXPECT_TRUE(read(std::string("mc0:/S") + std::to_string(i) + "/DATA") == pattern(60000, i)) << delayMs << " S" << i;
  }
}

// Growing a folder takes a new cluster and a new entry count, two writes the
// card format cannot join. Stopped at each change of a create that grows the
// root and of one that grows a save folder: the card as left reads whole,
// with at most the grown folder's chain a cluster past its count; the next
// mount trims that cluster, after which the witness finds nothing wrong but
// lost clusters, and the card takes the same creates again.
TEST_F(ImageCardWitness, AFolderStoppedWhileGrowingIsTrimmedAtTheNextMount) {
  bootOn(formattedImage(true));
  ASSERT_EQ(fioMkdir("mc0:/A"), 0);
  ASSERT_EQ(fioMkdir("mc0:/B"), 0);  // the root's two clusters are full now
  const std::string before = readPc(path("card.ps2"));
  auto clean = [](const std::string& output, bool grownAllowed) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      const bool grown = line == "bad directory: /: chain continues after end of file" ||
                         line == "bad directory: /A/: chain continues after end of file";
      if (!(line.find_first_not_of("0123456789 \r") == std::string::npos || line == "No errors found." ||
            isLostClustersLine(line) || (grownAllowed && grown)))
        return line;
    }
    return std::string();
  };
  int killed = 0, trimmedSeen = 0;
  for (int point = 1;; ++point) {
    SCOPED_TRACE("stopped at change " + std::to_string(point));
    bootOn(before);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      armKillPoint(std::to_string(killPointsPassed() + point).c_str());
      fioMkdir("mc0:/C");
      write("mc0:/A/F", pattern(100, 1));
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) break;  // past the last change
    ++killed;
    const std::string left = readPc(path("card.ps2"));
    Ran r = tool("check");
    EXPECT_EQ(clean(r.output, true), "") << r.output;
    if (r.output.find("chain continues") != std::string::npos) ++trimmedSeen;
    // The next mount: the card as found, read and settled by this run.
    bootOn(left);
    EXPECT_EQ(names("/*").size() >= 4u, true);
    r = tool("check");
    EXPECT_EQ(clean(r.output, false), "") << r.output;
    // And it takes the same creates whole.
    fioRemove("mc0:/A/F");
    fioRmdir("mc0:/C");
    ASSERT_EQ(fioMkdir("mc0:/C"), 0);
    ASSERT_EQ(write("mc0:/A/F", pattern(100, 1)), 0);
    EXPECT_EQ(read("mc0:/A/F"), pattern(100, 1));
    r = tool("check");
    EXPECT_EQ(clean(r.output, false), "") << r.output;
  }
  std::printf("card image folders growing: %d kill points\n", killed);
  EXPECT_GE(killed, 6) << "both creates were stopped at each of their changes";
  EXPECT_GE(trimmedSeen, 2) << "the root and A were each left a cluster past their count";
}

}  // namespace

// The larger cards the emulator offers (16, 32 and 64 MB, made here by the
// witness, with and without the spare area): listed, free figures as the
// witness counts them, written to the full and back, and checked clean.
TEST_F(ImageCardWitness, LargerCardsReadWriteAndFill) {
  // Whole files in one request: the pieces of write() would make this slow.
  auto writeWhole = [](const std::string& p, const std::string& data) {
    const int fd = fioOpen(p.c_str(), kFioWrite | kFioCreate | kFioTruncate);
    if (fd < 0) return fd;
    const int w = data.empty() ? 0 : fioWrite(fd, data.data(), (int)data.size());
    fioClose(fd);
    return w == (int)data.size() ? 0 : -1;
  };
  for (int clusters : {16384, 32768, 65536}) {
    SCOPED_TRACE(clusters);
    std::remove(path("card.ps2").c_str());
    ASSERT_EQ(tool("format -c " + std::to_string(clusters)).status, 0);
    ASSERT_EQ(readPc(path("card.ps2")).size(), (size_t)clusters * 2 * 528);
    writePc(path("a.bin"), pattern(3000, 4));
    ASSERT_EQ(tool("mkdir BESLES-00009").status, 0);
    ASSERT_EQ(tool("add -d BESLES-00009 '" + path("a.bin") + "'").status, 0);
    boot("mc0 = card.ps2\n");
    EXPECT_EQ(names("/BESLES-00009/*"), (std::vector<std::string>{".", "..", "a.bin"}));
    Ran r = tool("df");
    EXPECT_NE(r.output.find(std::to_string((int64_t)freeUnits() * 1024) + " bytes free"), std::string::npos)
        << r.output;
    // Past the 8 MB mark: a save larger than a standard card holds.
    const std::string big = pattern(9u << 20, 5);
    ASSERT_EQ(writeWhole("mc0:/BESLES-00009/BIG", big), 0);
    EXPECT_TRUE(read("mc0:/BESLES-00009/BIG") == big);
    if (clusters == 16384) {
      // Filled to the last cluster, then one byte more is a full card. (The
      // file's entry comes first: it may take a cluster of its folder.)
      ASSERT_EQ(writeWhole("mc0:/BESLES-00009/FILL", ""), 0);
      const int left = freeUnits();
      ASSERT_GT(left, 0);
      ASSERT_EQ(writeWhole("mc0:/BESLES-00009/FILL", pattern((size_t)left * 1024, 6)), 0);
      EXPECT_EQ(freeUnits(), 0);
      EXPECT_LT(writeWhole("mc0:/BESLES-00009/MORE", "x"), 0);
    }
    r = tool("check");
    EXPECT_EQ(r.status, 0) << r.output;
    r = tool("extract -o '" + path("out.bin") + "' BESLES-00009/BIG");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(readPc(path("out.bin")) == big);
  }
  // Without the spare area too.
  std::remove(path("card.ps2").c_str());
  ASSERT_EQ(tool("format -c 16384").status, 0);
  writePc(path("plain.ps2"), stripSpare(readPc(path("card.ps2"))));
  writePc(path("card.ps2"), readPc(path("plain.ps2")));
  boot("mc0 = card.ps2\n");
  EXPECT_EQ(freeUnits(), 16294);
  ASSERT_GE(fioMkdir("mc0:/BESLES-00010"), 0);
  ASSERT_EQ(write("mc0:/BESLES-00010/F", pattern(5000, 7)), 0);
  EXPECT_TRUE(read("mc0:/BESLES-00010/F") == pattern(5000, 7));
  EXPECT_EQ(readPc(path("card.ps2")).size(), 16384u * 2 * 512);
}

// A root of thousands of saves: every look-up of a name used to copy the
// whole folder, so listing it with the saves' titles took minutes. Each name
// is now found through the folder's map, kept while the image is unchanged.
TEST_F(ImageCardTest, ThousandsOfSavesResolveWithoutWalkingTheFolder) {
  CardImage big;
  big.raw.assign(65536u * 2 * 528, 0);  // a 64 MB card
  big.spare = true;
  ASSERT_EQ(imageFormat(big, CardDateTime{0, 0, 0, 12, 1, 3, 2024}), 0);
  bootOn(std::string(big.raw.begin(), big.raw.end()));
  constexpr int kSaves = 3000;
  for (int i = 0; i < kSaves; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "mc0:/SAVE%05d", i);
    ASSERT_GE(fioMkdir(name), 0) << name;
  }
  // Reading one small file from every save: a name look-up each, nothing
  // changed in between.
  ASSERT_EQ(write("mc0:/SAVE00000/icon.sys", std::string(964, 'i')), 0);
  CardImage* card = cardImage(0);
  ASSERT_NE(card, nullptr);
  const uint64_t walksBefore = card->folderWalks;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < kSaves; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "mc0:/SAVE%05d/icon.sys", i);
      const int fd = fioOpen(name, kFioRead);
      EXPECT_EQ(fd >= 0, i == 0) << name;
      if (fd >= 0) fioClose(fd);
    }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The root is walked once for all of them (the folders inside once each).
  EXPECT_LE(card->folderWalks - walksBefore, (uint64_t)kSaves + 1);
  std::printf("%d look-ups in a folder of %d: %.3f s\n", kSaves * 3, kSaves, seconds);
}

// A folder whose first cluster is the root's own (made by hand or by damage):
// going into it is a damaged card, so nothing is listed or removed through
// it, and the save beside it stays whole.
TEST_F(ImageCardTest, FolderLoopingBackToTheRootIsADamagedFolder) {
  bootOn(formattedImage(true));
  ASSERT_GE(fioMkdir("mc0:/LOOP"), 0);
  ASSERT_GE(fioMkdir("mc0:/SAVE"), 0);
  ASSERT_EQ(write("mc0:/SAVE/DATA", pattern(3000, 3)), 0);
  std::string img = readPc(path("card.ps2"));
  const size_t name = img.find(std::string("LOOP\0\0\0\0", 8));
  ASSERT_NE(name, std::string::npos);
  const size_t entry = name - 0x40;
  for (int i = 0; i < 4; ++i) img[entry + 0x10 + (size_t)i] = 0;  // first cluster: the root's
  // The page's ECC no longer matches; the card reads its data as stored.
  bootOn(img);
  EXPECT_EQ(names("/LOOP/*").at(0).rfind("error", 0), 0u);
  EXPECT_LT(fioDopen("mc0:/LOOP"), 0);
  EXPECT_LT(fioRemove("mc0:/LOOP/SAVE/DATA"), 0);
  mcDelete(0, 0, "/LOOP/SAVE");
  EXPECT_LT(sync(), 0);
  EXPECT_TRUE(read("mc0:/SAVE/DATA") == pattern(3000, 3));
}

// Entries that share clusters with another (a folder "ALIAS" on a save's own
// cluster, two files on one chain): they read, but every change through
// either is refused, so nothing done to one can reach into the other save;
// the save beside them is changed as usual.
TEST_F(ImageCardTest, CrossLinkedEntriesReadButNeverChange) {
  bootOn(formattedImage(true));
  for (const char* f : {"mc0:/BESLES-12345", "mc0:/ALIAS", "mc0:/BASLUS-20001", "mc0:/BISLPM-60002"})
    ASSERT_GE(fioMkdir(f), 0) << f;
  ASSERT_EQ(write("mc0:/BESLES-12345/icon.sys", pattern(964, 1)), 0);
  ASSERT_EQ(write("mc0:/BESLES-12345/DATA", pattern(3000, 2)), 0);
  ASSERT_EQ(write("mc0:/BASLUS-20001/GAME.DAT", pattern(2500, 3)), 0);
  ASSERT_EQ(write("mc0:/BASLUS-20001/TWIN.DAT", pattern(100, 4)), 0);
  ASSERT_EQ(write("mc0:/BISLPM-60002/SYSDATA", pattern(1500, 5)), 0);
  std::string img = readPc(path("card.ps2"));
  ASSERT_TRUE(aliasImageEntry(img, "ALIAS", "BESLES-12345"));
  ASSERT_TRUE(aliasImageEntry(img, "TWIN.DAT", "GAME.DAT"));
  bootOn(img);
  const int free0 = freeUnits();

  // Reading goes on: the alias shows the save's files.
  EXPECT_EQ(names("/ALIAS/*"), (std::vector<std::string>{".", "..", "icon.sys", "DATA"}));
  EXPECT_TRUE(read("mc0:/ALIAS/icon.sys") == pattern(964, 1));
  EXPECT_TRUE(read("mc0:/BASLUS-20001/TWIN.DAT") == pattern(2500, 3));

  CardFileInfo renamed{};
  memcpy(renamed.entryName, "OTHER", 5);
  for (const char* p : {"/ALIAS/icon.sys", "/ALIAS", "/BESLES-12345/DATA", "/BESLES-12345",
                        "/BASLUS-20001/GAME.DAT", "/BASLUS-20001/TWIN.DAT"}) {
    SCOPED_TRACE(p);
    const std::string user = std::string("mc0:") + p;
    mcDelete(0, 0, p);
    EXPECT_LT(sync(), 0);
    mcGetInfo(0, 0, nullptr, nullptr, nullptr);
    sync();
    mcSetFileInfo(0, 0, p, &renamed, kMcInfoName);
    EXPECT_LT(sync(), 0);
    EXPECT_LT(fioOpen(user.c_str(), kFioWrite | kFioTruncate), 0);
    EXPECT_LT(fioOpen((user + "/NEW").c_str(), kFioWrite | kFioCreate), 0);
  }
  const int fd = fioOpen("mc0:/BESLES-12345/DATA", kFioWrite);
  if (fd >= 0) {
    EXPECT_LT(fioWrite(fd, "x", 1), 0);
    fioClose(fd);
  }
  EXPECT_LT(fioMkdir("mc0:/ALIAS/SUB"), 0);

  // Nothing changed: the saves read as before, no cluster came free.
  EXPECT_TRUE(read("mc0:/BESLES-12345/icon.sys") == pattern(964, 1));
  EXPECT_TRUE(read("mc0:/BESLES-12345/DATA") == pattern(3000, 2));
  EXPECT_TRUE(read("mc0:/BASLUS-20001/GAME.DAT") == pattern(2500, 3));
  EXPECT_EQ(freeUnits(), free0);
  // The save that shares nothing is changed as usual.
  ASSERT_EQ(write("mc0:/BISLPM-60002/SYSDATA", pattern(2100, 6)), 0);
  EXPECT_TRUE(read("mc0:/BISLPM-60002/SYSDATA") == pattern(2100, 6));
  mcDelete(0, 0, "/BISLPM-60002/SYSDATA");
  EXPECT_EQ(sync(), 0);
  mcDelete(0, 0, "/BISLPM-60002");
  EXPECT_EQ(sync(), 0);
  ASSERT_GE(fioMkdir("mc0:/BISLPM-60003"), 0);
}

// A root folder whose stored name is empty or holds '/' (made by hand): its
// path would be the card's root or another save's, so it is never listed, and
// nothing reached by the path it would give (a Delete walking it) touches the
// save beside it.
TEST_F(ImageCardTest, FoldersNamedEmptyOrWithASlashAreNotListed) {
  for (const std::string& bad : {std::string(), std::string("/"), std::string("SAVE/X")}) {
    SCOPED_TRACE("name \"" + bad + "\"");
    bootOn(formattedImage(true));
    ASSERT_GE(fioMkdir("mc0:/EVILNAME"), 0);
    ASSERT_EQ(write("mc0:/EVILNAME/FILE", pattern(100, 1)), 0);
    ASSERT_GE(fioMkdir("mc0:/SAVE"), 0);
    ASSERT_EQ(write("mc0:/SAVE/DATA", pattern(3000, 3)), 0);
    std::string img = readPc(path("card.ps2"));
    const size_t name = img.find("EVILNAME");
    ASSERT_NE(name, std::string::npos);
    img.replace(name, 8, std::string(8, '\0'));
    img.replace(name, bad.size(), bad);
    bootOn(img);
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "SAVE"}));
    std::vector<std::string> viaFio;
    const int dd = fioDopen("mc0:/");
    ASSERT_GE(dd, 0);
    for (FioDirent d{}; fioDread(dd, &d) > 0;) viaFio.emplace_back(d.name);
    fioDclose(dd);
    EXPECT_EQ(viaFio, (std::vector<std::string>{".", "..", "SAVE"}));
    mcDelete(0, 0, ("/" + bad).c_str());
    sync();
    EXPECT_TRUE(read("mc0:/SAVE/DATA") == pattern(3000, 3));
  }
}

// An image with the spare area cut to the size of one without it (a copy
// that stopped short): the superblock gives the layout, so the saves are
// where they were; the card is damaged, never an empty formatted one.
TEST_F(ImageCardTest, ACardCutShortIsDamagedAndItsSavesStillRead) {
  const CardDateTime made{0, 0, 0, 12, 1, 3, 2024};
  const std::string icon = pattern(964, 1), data = pattern(5000, 2), tail = pattern(3000, 3);
  // The filler takes the clusters up to the end, so TAIL lies past the cut.
  std::string whole = cardImageWith({{"BASLUS-20001A/icon.sys", icon, made},
                                     {"BASLUS-20001A/DATA", data, made},
                                     {"BASLUS-20002B/DATA", data, made},
                                     {"FILLER/F", pattern(8000 * 1024, 4), made},
                                     {"FILLER/TAIL", tail, made}},
                                    made);
  ASSERT_EQ(whole.size(), kCardImageBytes);
  for (size_t cut : {kCardImagePlainBytes, kCardImageBytes - 528 * 2 * 200 - 77}) {
    const std::string image = whole.substr(0, cut);
    bootOn(image);
    EXPECT_EQ(names("/*"), (std::vector<std::string>{".", "..", "BASLUS-20001A", "BASLUS-20002B", "FILLER"}))
        << cut;
    EXPECT_TRUE(read("mc0:/BASLUS-20001A/icon.sys") == icon) << cut;
    EXPECT_TRUE(read("mc0:/BASLUS-20001A/DATA") == data) << cut;
    EXPECT_TRUE(read("mc0:/BASLUS-20002B/DATA") == data) << cut;
    // What lies past the end of the file is damage, not zeros.
    EXPECT_LT(read("mc0:/FILLER/TAIL").size(), tail.size()) << cut;
    // Every change is refused and the file stays as it was.
    EXPECT_EQ(write("mc0:/BASLUS-20001A/NEW", "x"), kFioErrReadOnly) << cut;
    EXPECT_LT(fioRemove("mc0:/BASLUS-20002B/DATA"), 0) << cut;
    mcMkDir(0, 0, "/DIR");
    EXPECT_LT(sync(), 0) << cut;
    EXPECT_TRUE(readPc(path("card.ps2")) == image) << cut;
  }
}
