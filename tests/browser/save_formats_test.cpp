// PC save files of every kind onto a card: the LZARI coder, fixtures built
// here from the formats' published layouts, mymcplus as the outside witness
// (it exports MAX and PSU files and imports all of them), and save files
// that lie.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "common/memory_bound.h"
#include "browser/save_formats/lzari.h"
#include "browser/save_formats/unpacked_save.h"
#include "browser/file_ops.h"
#include "browser/listing.h"
#include "browser/titles.h"
#include "common/witness_tool.h"
#include "paste_console.h"

namespace {

using Bytes = std::string;

void put16(Bytes& s, size_t at, uint16_t v) {
  s[at] = (char)v;
  s[at + 1] = (char)(v >> 8);
}
void put32(Bytes& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + (size_t)i] = (char)(v >> (8 * i));
}
Bytes le32(uint32_t v) {
  Bytes s(4, '\0');
  put32(s, 0, v);
  return s;
}
Bytes timeBytes(const CardDateTime& t) {
  Bytes s(8, '\0');
  storeCardTime(reinterpret_cast<uint8_t*>(s.data()), t);
  return s;
}
Bytes fixed(const std::string& text, size_t size) {
  Bytes s = text;
  s.resize(size, '\0');
  return s;
}
CardDateTime when(int y, int mo, int d, int h, int mi, int s) {
  CardDateTime t{};
  t.year = (uint16_t)y;
  t.month = (uint8_t)mo;
  t.day = (uint8_t)d;
  t.hour = (uint8_t)h;
  t.min = (uint8_t)mi;
  t.sec = (uint8_t)s;
  return t;
}

// A valid "icon.sys" (mymcplus reads its names) with the title.
Bytes iconSys(const std::string& title) {
  Bytes s = "PS2D";
  s.resize(192, '\0');
  s += fixed(title, 68);
  for (int i = 0; i < 3; ++i) s += fixed("icon.ico", 64);
  s.resize(964, '\0');
  return s;
}

struct TestFile {
  std::string name;
  uint16_t mode;
  CardDateTime created, modified;
  Bytes data;
};
struct TestSave {
  std::string name;
  CardDateTime created, modified;
  std::vector<TestFile> files;
};

Bytes pattern(size_t n, int seed) {
  Bytes s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 7 + (size_t)seed * 13 + i / 97) % 251);
  return s;
}

// Times from ten o'clock on, so that mymcplus's view of them (nine hours
// behind, in UTC) stays on the same day.
TestSave sampleSave(const std::string& name = "BESCES-50505", size_t dataSize = 5000) {
  TestSave s{name, when(2003, 4, 5, 10, 11, 12), when(2006, 7, 8, 19, 20, 21), {}};
  s.files.push_back({"icon.sys", 0x8497, when(2004, 1, 2, 13, 4, 5), when(2004, 6, 7, 18, 9, 10), iconSys("Fixture Title")});
  s.files.push_back({"DATA", 0x8417, when(2003, 11, 12, 13, 14, 15), when(2005, 1, 1, 11, 1, 1), pattern(dataSize, 1)});
  s.files.push_back({"  spaced", 0x8497, when(2001, 2, 3, 14, 5, 6), when(2001, 2, 3, 15, 6, 7), Bytes(300, ' ') + "abcabcabc"});
  return s;
}

// MAX Drive: header, then one LZARI stream of (size, 32-byte name, bytes)
// entries, each starting 8 bytes short of a 16-byte boundary.
Bytes buildMax(const TestSave& save) {
  Bytes body;
  for (const TestFile& f : save.files) {
    body += le32((uint32_t)f.data.size()) + fixed(f.name, 32) + f.data;
    while ((body.size() + 8) % 16) body += '\0';
  }
  const std::vector<uint8_t> packed =
      packLzari(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  Bytes out = "Ps2PowerSave" + le32(0) + fixed(save.name, 32) + fixed("Fixture Title", 32);
  out += le32((uint32_t)packed.size() + 4) + le32((uint32_t)save.files.size()) + le32((uint32_t)body.size());
  out.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  put32(out, 12, (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(out.data()), (uInt)out.size()));
  return out;
}

// CodeBreaker: "CFU\0" header, then the scrambled zlib stream of 64-byte
// card records each followed by its file's bytes.
Bytes buildCodeBreaker(const TestSave& save) {
  Bytes body;
  for (const TestFile& f : save.files) {
    Bytes rec = timeBytes(f.created) + timeBytes(f.modified) + le32((uint32_t)f.data.size());
    rec += Bytes(12, '\0');
    put16(rec, 20, f.mode);
    body += rec + fixed(f.name, 32) + f.data;
  }
  uLongf size = compressBound(body.size());
  Bytes z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size());
  z.resize(size);
  scrambleCodeBreaker(reinterpret_cast<uint8_t*>(z.data()), z.size());
  Bytes out = "CFU" + Bytes(1, '\0') + le32(0x1F40) + le32(0x128) + le32((uint32_t)body.size()) +
              le32((uint32_t)z.size()) + fixed(save.name, 32) + timeBytes(save.created) + timeBytes(save.modified) +
              le32(0) + le32(0x8427);
  out.resize(0x128, '\0');
  return out + z;
}

// SharkPort/X-Port: magic, save type, title/date/comment strings, a
// length, then 98-byte headers (length, 64-byte name, size, 8 unused, the
// attribute word high byte first, 2 unused, times), each file's followed
// by its bytes.
Bytes buildSharkPort(const TestSave& save) {
  auto header = [](const std::string& name, uint32_t size, uint16_t mode, const CardDateTime& c,
                   const CardDateTime& m) {
    Bytes h = Bytes(2, '\0') + fixed(name, 64) + le32(size) + Bytes(8, '\0');
    put16(h, 0, 98);
    h += Bytes(1, (char)(mode >> 8)) + Bytes(1, (char)mode) + Bytes(2, '\0') + timeBytes(c) + timeBytes(m);
    return h;
  };
  Bytes body = header(save.name, (uint32_t)save.files.size() + 2, 0x8427, save.created, save.modified);
  for (const TestFile& f : save.files) body += header(f.name, (uint32_t)f.data.size(), f.mode, f.created, f.modified) + f.data;
  auto text = [](const std::string& s) { return le32((uint32_t)s.size()) + s; };
  return Bytes("\x0d\0\0\0SharkPortSave", 17) + le32(0) + text("Fixture Title") + text("2006-07-08") +
         text("made by the tests") + le32((uint32_t)body.size()) + body;
}

// PSV: signed header (signature left zero), type 2, the icon positions, the
// folder's record and one record per file with its offset, then the bytes.
Bytes buildPsv(const TestSave& save) {
  const uint32_t n = (uint32_t)save.files.size();
  const uint32_t dataStart = 0x68 + 56 + 60 * n;
  Bytes out = Bytes(1, '\0') + "VSP" + Bytes(0x34, '\0') + le32(0x2C) + le32(2);
  uint32_t total = 0;
  for (const TestFile& f : save.files) total += (uint32_t)f.data.size();
  out += le32(total) + le32(dataStart) + le32(964) + Bytes(24, '\0') + le32(n);
  out += timeBytes(save.created) + timeBytes(save.modified) + le32(n + 2) + le32(0x8427) + fixed(save.name, 32);
  uint32_t at = dataStart;
  Bytes data;
  for (const TestFile& f : save.files) {
    out += timeBytes(f.created) + timeBytes(f.modified) + le32((uint32_t)f.data.size()) + le32(f.mode) +
           fixed(f.name, 32) + le32(at);
    at += (uint32_t)f.data.size();
    data += f.data;
  }
  return out + data;
}

// PSV of a first-generation save: one 8192-byte block file.
Bytes buildPsvFirstGeneration(const std::string& name, const Bytes& block) {
  Bytes out = Bytes(1, '\0') + "VSP" + Bytes(0x34, '\0') + le32(0x14) + le32(1);
  out += le32((uint32_t)block.size()) + le32(0x84) + le32(0x200);
  out.resize(0x64, '\0');
  out += fixed(name, 20);
  out.resize(0x84, '\0');
  return out + block;
}

// PSU: the folder's header, "." and "..", then each file's header and bytes
// padded to whole KiB.
Bytes buildPsu(const TestSave& save) {
  auto header = [](uint16_t mode, uint32_t size, const CardDateTime& c, const CardDateTime& m, const std::string& n) {
    Bytes h(512, '\0');
    put16(h, 0, mode);
    put32(h, 4, size);
    h.replace(8, 8, timeBytes(c));
    h.replace(24, 8, timeBytes(m));
    h.replace(64, n.size(), n);
    return h;
  };
  Bytes out = header(0x8427, (uint32_t)save.files.size() + 2, save.created, save.modified, save.name);
  out += header(0x8427, 0, save.created, save.modified, ".") + header(0xA426, 0, save.created, save.modified, "..");
  for (const TestFile& f : save.files) {
    out += header(f.mode, (uint32_t)f.data.size(), f.created, f.modified, f.name) + f.data;
    out += Bytes((1024 - f.data.size() % 1024) % 1024, '\xFF');
  }
  return out;
}

// A PSV of 512 records that all point at the same 4 MB: small as a file, 2 GB
// if every record were copied.
Bytes buildPsvSharingOneBlock() {
  TestSave save = sampleSave("BESCES-50505", 4u * 1024 * 1024);
  save.files.resize(2);
  for (int i = 2; i < 512; ++i)
    save.files.push_back({"F" + std::to_string(i), 0x8417, save.created, save.modified, Bytes()});
  Bytes psv = buildPsv(save);
  const size_t records = 0x68 + 56, dataRecord = records + 60;
  for (size_t i = 0; i < 512; ++i) {
    put32(psv, records + i * 60 + 16, 4u * 1024 * 1024);
    psv.replace(records + i * 60 + 56, 4, psv.substr(dataRecord + 56, 4));
  }
  return psv;
}

class SaveFormats : public PasteConsoleTest {
 protected:
  void SetUp() override {
    PasteConsoleTest::SetUp();
    gSettings.PSU_HugeNames = gSettings.PSU_DateNames = gSettings.PSU_NoOverwrite = 0;
    gBrowser.titlesShown = false;
  }
  void removeTree(const std::string& path) {
    const size_t slash = path.rfind('/');
    FileEntry e;
    makeEntry(e, path.substr(slash + 1).c_str(), true);
    deleteEntry(path.substr(0, slash + 1).c_str(), e);
  }
  std::vector<std::string> onCard(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& n : list(folder.c_str()))
      if (n != "..") out.push_back(n);
    return out;
  }
  // The save on the card is the fixture: names, bytes, times, attributes.
  void expectOnCard(const std::string& card, const TestSave& save, bool times, const std::string& what,
                    uint16_t folderWord = 0) {
    const std::string folder = card + save.name;
    std::vector<std::string> names;
    for (const TestFile& f : save.files) {
      names.push_back(f.name);
      EXPECT_TRUE(get(folder + "/" + f.name) == f.data) << what << " " << f.name;
      const CardFileInfo r = record(folder + "/" + f.name);
      if (times) {
        EXPECT_TRUE(sameTime(r.created, f.created)) << what << " " << f.name;
        EXPECT_TRUE(sameTime(r.modified, f.modified)) << what << " " << f.name;
        EXPECT_EQ(r.attributes, f.mode) << what << " " << f.name;
      }
    }
    std::vector<std::string> got = onCard(folder + "/");
    std::sort(got.begin(), got.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(got, names) << what;
    if (times) {
      const CardFileInfo r = record(folder);
      EXPECT_TRUE(sameTime(r.created, save.created)) << what;
      EXPECT_TRUE(sameTime(r.modified, save.modified)) << what;
    }
    if (folderWord) {
      EXPECT_EQ(record(folder).attributes, folderWord) << what << ": the folder's attribute word";
    }
  }
};

}  // namespace

TEST(Lzari, RoundTripsAndNeverGivesMoreThanDeclared) {
  std::mt19937 random(7);
  Bytes noise(20000, '\0');
  for (char& c : noise) c = (char)random();
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"spaces (the ring's first content)", Bytes(5000, ' ')},
      {"repeats longer than a match", Bytes(9000, 'a') + "b" + Bytes(9000, 'a')},
      {"text", pattern(30000, 3)},
      {"noise", noise},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> packed = packLzari(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
    std::vector<uint8_t> out;
    ASSERT_EQ(unpackLzari(packed.data(), packed.size(), c.data.size(), out), 0) << c.what;
    EXPECT_TRUE(Bytes(out.begin(), out.end()) == c.data) << c.what;
    if (c.data.size() > 100) {
      EXPECT_LT(packed.size(), c.data.size() == noise.size() ? c.data.size() + 2000 : c.data.size() / 2) << c.what;
      // A header that declares less: never more bytes than it said.
      const int r = unpackLzari(packed.data(), packed.size(), c.data.size() / 2, out);
      EXPECT_LE(out.size(), c.data.size() / 2) << c.what;
      if (r == 0) {
        EXPECT_TRUE(Bytes(out.begin(), out.end()) == c.data.substr(0, c.data.size() / 2)) << c.what;
      }
      // A cut stream fails instead of inventing the rest.
      EXPECT_EQ(unpackLzari(packed.data(), packed.size() / 2, c.data.size(), out), -1) << c.what;
    }
    // Nor does a stream short of its last bytes, which a header that
    // understates the packed size hands over.
    for (size_t cut = 1; cut <= 60 && cut <= packed.size() && !c.data.empty(); ++cut)
      EXPECT_EQ(unpackLzari(packed.data(), packed.size() - cut, c.data.size(), out), -1) << c.what << ", cut by " << cut;
  }
  // Noise read as a stream with a huge declared size: bounded, and refused.
  std::vector<uint8_t> out;
  EXPECT_EQ(unpackLzari(reinterpret_cast<const uint8_t*>(noise.data()), 64, kSaveBytesMax, out), -1);
  EXPECT_LE(out.capacity(), kSaveBytesMax);
}

TEST(SaveFormatDetection, ByContentThenByName) {
  const TestSave save = sampleSave();
  const struct {
    Bytes data;
    const char* name;
    SaveFormat format;
  } cases[] = {
      {buildMax(save), "x.bin", kSaveMax},
      {buildCodeBreaker(save), "x.psu", kSaveCodeBreaker},
      {buildPsv(save), "x", kSavePsv},
      {Bytes("\x0d\0\0\0SharkPortSave", 17) + Bytes(10, '\0'), "x.dat", kSaveSharkPort},
      {"plain text", "x.txt", kSaveNone},
      {"plain text", "x.MAX", kSaveMax},
      {"plain text", "x.Xps", kSaveSharkPort},
      // The last extension decides.
      {"plain text", "game.v1.psu", kSavePsu},
      {"plain text", "game.max.txt", kSaveNone},
  };
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.data.data());
    SaveFormat f = detectSaveFormat(p, c.data.size());
    if (f == kSaveNone) f = saveFormatOfName(c.name);
    EXPECT_EQ(f, c.format) << c.name;
  }
}

// Writers differ in the CodeBreaker folder word: one that is no folder's
// is read as the card's usual folder word, the save kept.
TEST(SaveFormatCodeBreaker, AnyFolderWordIsReadAndOneNoFolderHasBecomesTheUsualOne) {
  const TestSave save = sampleSave();
  const struct {
    uint32_t word;
    uint16_t expected;
  } cases[] = {{0x8427, 0x8427}, {0x8437, 0x8437}, {0, 0x8427}, {0x8417, 0x8427}, {0xFFFF0000u, 0x8427}};
  for (const auto& c : cases) {
    Bytes cbs = buildCodeBreaker(save);
    for (int i = 0; i < 4; ++i) cbs[0x48 + (size_t)i] = (char)(c.word >> (8 * i));
    UnpackedSave unpacked;
    ASSERT_EQ(readSaveFile(reinterpret_cast<const uint8_t*>(cbs.data()), cbs.size(), "t.cbs", unpacked), 0) << c.word;
    EXPECT_EQ(unpacked.attributes, c.expected) << c.word;
    EXPECT_EQ(unpacked.files.size(), save.files.size()) << c.word;
  }
}

TEST_F(SaveFormats, EveryFormatOntoACardWithItsTitle) {
  const TestSave save = sampleSave();
  // A PSV whose folder word is not the card's usual one (the 0x0800 bit
  // set).
  Bytes psvOdd = buildPsv(save);
  psvOdd[0x7D] = (char)0x8C;
  const struct {
    const char* file;
    Bytes data;
    bool times;
    uint16_t folderWord;  // on the card as the file holds it (0: not checked)
  } cases[] = {
      {"save.max", buildMax(save), false, 0},
      {"save.cbs", buildCodeBreaker(save), true, 0x8427},
      {"save.psv", buildPsv(save), true, 0x8427},
      {"odd.psv", psvOdd, true, 0x8C27},
      {"save.xps", buildSharkPort(save), true, 0x8427},
      // Recognised by content whatever the name says.
      {"renamed.bin", buildCodeBreaker(save), true, 0x8427},
  };
  for (const auto& c : cases) {
    removeTree("mc1:/" + save.name);
    put(std::string("mass:/") + c.file, c.data);
    UnpackedSave unpacked;
    EXPECT_EQ(readSaveFile(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), c.file, unpacked), 0)
        << c.file;
    char title[kTitleBytes + 1];
    if (saveFormatOfName(c.file) != kSaveNone) {
      EXPECT_EQ(readGameTitle("mass:/", entryIn("mass:/", c.file), title), 0) << c.file;
      EXPECT_STREQ(title, "Fixture Title") << c.file;
    }
    clip("mass:/", {c.file});
    ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << c.file << ": " << message_;
    expectOnCard("mc1:/", save, c.times, c.file, c.folderWord);
    EXPECT_EQ(readGameTitle("mc1:/", entryIn("mc1:/", save.name), title), 0) << c.file;
    EXPECT_STREQ(title, "Fixture Title") << c.file;
    EXPECT_EQ(get(std::string("mass:/") + c.file), c.data) << c.file;
  }
}

TEST_F(SaveFormats, FirstGenerationSavesGoOnlyOntoFirstGenerationCards) {
  Bytes block = "SC" + Bytes(2, '\x11') + fixed("Old Game", 64);
  block.resize(8192, 'p');
  put("mass:/old.psv", buildPsvFirstGeneration("BESLES-00001GAME", block));
  clip("mass:/", {"old.psv"});
  EXPECT_EQ(paste("mc1:/", kPastePsuOntoCard), -1);
  EXPECT_NE(std::string(message_).find("PS1 saves only onto PS1 cards"), std::string::npos) << message_;
  EXPECT_TRUE(onCard("mc1:/").empty());
  restart("mc1_type=1\n");
  clip("mass:/", {"old.psv"});
  ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << message_;
  EXPECT_TRUE(get("mc1:/BESLES-00001GAME/BESLES-00001GAME") == block);
  char title[kTitleBytes + 1];
  EXPECT_EQ(readGameTitle("mc1:/", entryIn("mc1:/", "BESLES-00001GAME"), title), 0);
  EXPECT_STREQ(title, "Old Game");
}

TEST_F(SaveFormats, LyingSaveFilesLeaveNothingAndKeepTheSaveThere) {
  const TestSave save = sampleSave();
  const Bytes max = buildMax(save), cbs = buildCodeBreaker(save), psv = buildPsv(save), sps = buildSharkPort(save);
  const Bytes psu = buildPsu(save);
  const size_t spsFolder = 17 + 4 + (4 + 13) + (4 + 10) + (4 + 17) + 4;
  const size_t spsFirstFile = spsFolder + 98;
  auto edited = [](Bytes s, size_t at, const Bytes& bytes) { return s.replace(at, bytes.size(), bytes); };
  auto with32 = [](Bytes s, size_t at, uint32_t v) {
    put32(s, at, v);
    return s;
  };
  auto withCrc = [](Bytes s) {
    put32(s, 12, 0);
    put32(s, 12, (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(s.data()), (uInt)s.size()));
    return s;
  };
  TestSave traversal = save;
  traversal.files[1].name = "../BOOT";
  TestSave twice = save;
  twice.files[2].name = "DATA";
  TestSave huge = sampleSave("BESCES-50505", 100);
  huge.files[1].data = Bytes(kSaveBytesMax + 1, 'h');
  const size_t cbsStream = 0x128;
  const uint32_t maxPacked = (uint32_t)(max.size() - 0x58);
  const size_t psvFirstSize = 0x68 + 56 + 16;
  const struct {
    const char* what;
    Bytes data;
    const char* name;
  } cases[] = {
      {"MAX truncated", max.substr(0, max.size() / 2), "t.max"},
      {"MAX header only", max.substr(0, 0x5C), "t.max"},
      {"MAX bad checksum", edited(max, 12, "\1\2\3\4"), "t.max"},
      {"MAX count 2^31", withCrc(with32(max, 0x54, 0x80000000u)), "t.max"},
      {"MAX count beyond its files", withCrc(with32(max, 0x54, 4)), "t.max"},
      {"MAX length 4 GB", withCrc(with32(max, 0x58, 0xFFFFFFFFu)), "t.max"},
      {"MAX stream expands past its length", withCrc(with32(max, 0x58, 1000)), "t.max"},
      {"MAX stream shorter than its length", withCrc(with32(max, 0x58, 200000)), "t.max"},
      {"MAX packed size 4 GB", withCrc(with32(max, 0x50, 0xFFFFFFFFu)), "t.max"},
      // The stream's last bytes are still in the file, past what the header counts.
      {"MAX packed size 1 short", withCrc(with32(max, 0x50, maxPacked - 1)), "t.max"},
      {"MAX packed size 2 short", withCrc(with32(max, 0x50, maxPacked - 2)), "t.max"},
      {"MAX packed size 60 short", withCrc(with32(max, 0x50, maxPacked - 60)), "t.max"},
      {"MAX garbage stream", withCrc(edited(max, 0x60, Bytes(64, '\x5A'))), "t.max"},
      {"MAX folder ..", withCrc(edited(max, 0x10, fixed("..", 32))), "t.max"},
      {"MAX file ../BOOT", buildMax(traversal), "t.max"},
      {"MAX one name twice", buildMax(twice), "t.max"},
      {"CBS truncated", cbs.substr(0, cbs.size() - 40), "t.cbs"},
      {"CBS stream damaged", edited(cbs, cbsStream + 20, "\xFF\x00\xFF\x00"), "t.cbs"},
      {"CBS not scrambled", edited(cbs, cbsStream, Bytes(16, '\x78')), "t.cbs"},
      {"CBS length 4 GB", with32(cbs, 0x0C, 0xFFFFFFFFu), "t.cbs"},
      {"CBS length short of the stream", with32(cbs, 0x0C, 100), "t.cbs"},
      {"CBS packed size 4 GB", with32(cbs, 0x10, 0xFFFFFFFFu), "t.cbs"},
      {"CBS header size beyond the file", with32(cbs, 0x08, 0x80000000u), "t.cbs"},
      {"CBS folder a/b", edited(cbs, 0x14, fixed("a/b", 32)), "t.cbs"},
      {"CBS file ../BOOT", buildCodeBreaker(traversal), "t.cbs"},
      {"CBS more than a card", buildCodeBreaker(huge), "t.cbs"},
      {"PSV truncated", psv.substr(0, psv.size() - 100), "t.psv"},
      {"PSV count 2^31", with32(psv, 0x64, 0x80000000u), "t.psv"},
      {"PSV a file of 4 GB", with32(psv, psvFirstSize, 0xFFFFFFFFu), "t.psv"},
      {"PSV offset beyond the file", with32(psv, psvFirstSize + 40, 0x7FFFFFF0u), "t.psv"},
      {"PSV folder named mc0:X", edited(psv, 0x68 + 24, fixed("mc0:X", 32)), "t.psv"},
      {"PSV file ../BOOT", buildPsv(traversal), "t.psv"},
      {"PSV unknown type", with32(psv, 0x3C, 3), "t.psv"},
      {"PSV 512 records on one 4 MB", buildPsvSharingOneBlock(), "t.psv"},
      {"PSU file name of 33 bytes", edited(psu, 3 * 512 + 64, Bytes(33, 'N')), "t.psu"},
      {"PSU folder name of 33 bytes", edited(psu, 64, Bytes(33, 'B')), "t.psu"},
      {"SharkPort without a body", Bytes("\x0d\0\0\0SharkPortSave", 17) + Bytes(3, '\0'), "t.sps"},
      {"SharkPort truncated", sps.substr(0, sps.size() - 10), "t.sps"},
      {"SharkPort a string of 4 GB", with32(sps, 21, 0xFFFFFFFFu), "t.sps"},
      {"SharkPort count 2^31", with32(sps, spsFolder + 66, 0x80000000u), "t.sps"},
      {"SharkPort count 0", with32(sps, spsFolder + 66, 0), "t.sps"},
      {"SharkPort a header of 90 bytes", edited(sps, spsFirstFile, Bytes(1, (char)90)), "t.sps"},
      {"SharkPort a file of 4 GB", with32(sps, spsFirstFile + 66, 0xFFFFFFFFu), "t.sps"},
      {"SharkPort folder not a folder", edited(sps, spsFolder + 78, Bytes(2, '\x84')), "t.sps"},
      {"SharkPort file ../BOOT", edited(sps, spsFirstFile + 2, fixed("../BOOT", 10)), "t.sps"},
      {"named .max, not one", "plain text", "t.max"},
  };
  for (const auto& c : cases) {
    removeFile(std::string("mass:/") + "t.max");
    removeFile(std::string("mass:/") + "t.cbs");
    removeFile(std::string("mass:/") + "t.psv");
    removeFile(std::string("mass:/") + "t.sps");
    removeFile(std::string("mass:/") + "t.psu");
    put(std::string("mass:/") + c.name, c.data);
    clip("mass:/", {c.name});
    EXPECT_EQ(paste("mc1:/", kPastePsuOntoCard), -1) << c.what;
    EXPECT_TRUE(onCard("mc1:/").empty()) << c.what;
    EXPECT_EQ(get(std::string("mass:/") + c.name), c.data) << c.what;
  }
  // The PSU those cases patch goes on whole.
  put("mass:/good.psu", psu);
  clip("mass:/", {"good.psu"});
  EXPECT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << message_;
  expectOnCard("mc1:/", save, true, "PSU");
  removeTree("mc1:/" + save.name);

  // A count of 0 is a save without files: an empty folder.
  put("mass:/empty.max", withCrc(with32(max, 0x54, 0)));
  clip("mass:/", {"empty.max"});
  EXPECT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << message_;
  EXPECT_TRUE(onCard("mc1:/" + save.name + "/").empty());
  removeTree("mc1:/" + save.name);

  // Over a save already there (answered OK): a lying file leaves it as it was.
  put("mass:/good.cbs", cbs);
  clip("mass:/", {"good.cbs"});
  ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << message_;
  put("mass:/bad.cbs", cbs.substr(0, cbs.size() - 40));
  clip("mass:/", {"bad.cbs"});
  EXPECT_EQ(paste("mc1:/", kPastePsuOntoCard, "wait 2\npress circle"), -1);
  expectOnCard("mc1:/", save, true, "kept");
}

TEST_F(SaveFormats, AReplacementThatFailsOnTheCardPutsTheOldSaveBack) {
  const TestSave save = sampleSave();
  put("mass:/good.psv", buildPsv(save));
  clip("mass:/", {"good.psv"});
  ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << message_;
  // A bigger save of the same name that does not fit on the nearly full card.
  auto freeKb = [] {
    int type = 0, freeCount = 0, formatted = 0, r = 0;
    if (mcGetInfo(1, 0, &type, &freeCount, &formatted) >= 0) mcSync(&r);
    return freeCount;
  };
  for (int i = 0; i < 40 && freeKb() > 300; ++i) put("mc1:/FILL/" + std::to_string(i), Bytes(256 * 1024, 'f'));
  put("mc1:/FILL/LAST", Bytes((size_t)(freeKb() - 20) * 1024, 'f'));
  ASSERT_LT(freeKb(), 30);
  TestSave bigger = sampleSave("BESCES-50505", 60000);
  put("mass:/big.psv", buildPsv(bigger));
  clip("mass:/", {"big.psv"});
  EXPECT_EQ(paste("mc1:/", kPastePsuOntoCard, "wait 2\npress circle"), -1);
  expectOnCard("mc1:/", save, true, "put back");
  // Answered No: nothing happens.
  clip("mass:/", {"big.psv"});
  EXPECT_EQ(paste("mc1:/", kPastePsuOntoCard, "wait 2\npress cross"), -1);
  expectOnCard("mc1:/", save, true, "declined");
}

namespace {

// The card time as mymcplus shows it: the card keeps Japan time, mymcplus
// shows it in the PC's zone (UTC in these runs).
std::string shownByTool(const CardDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.min;
  tm.tm_sec = t.sec;
  const time_t utc = timegm(&tm) - 9 * 3600;
  std::tm out{};
  gmtime_r(&utc, &out);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &out);
  return text;
}

class SaveFormatsWitness : public SaveFormats {
 protected:
  void SetUp() override {
    tool_ = witness();
    if (tool_.empty()) GTEST_SKIP() << "mymcplus-run not found (set KX_MYMCPLUS to its path)";
    SaveFormats::SetUp();
  }
  Ran tool(const std::string& card, const std::string& args) {
    return runTool("TZ=UTC '" + tool_ + "' '" + dir_ + "/" + card + "' " + args);
  }
  // mymcplus's listing of the save holds every file with its size, and
  // (when `times`) its modification time; its bytes are the fixture's.
  void expectInTool(const std::string& card, const TestSave& save, bool times, const std::string& what) {
    const Ran listing = tool(card, "ls '" + save.name + "'");
    ASSERT_EQ(listing.status, 0) << what << ": " << listing.output;
    // Every file taken out in one run of the witness (each run starts an
    // interpreter).
    const std::string out = dir_ + "/extracted";
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    std::string names;
    for (const TestFile& f : save.files) {
      std::string line = std::to_string(f.data.size()) + " ";
      if (times) line += shownByTool(f.modified) + " ";
      EXPECT_NE(listing.output.find(line + f.name + "\n"), std::string::npos) << what << " " << f.name << "\n"
                                                                            << listing.output;
      names += " '" + f.name + "'";
    }
    const Ran r = runTool("cd '" + out + "' && TZ=UTC '" + tool_ + "' '" + dir_ + "/" + card + "' extract -d '" +
                          save.name + "'" + names);
    EXPECT_EQ(r.status, 0) << what << ": " << r.output;
    for (const TestFile& f : save.files)
      EXPECT_TRUE(readPc(out + "/" + f.name) == f.data) << what << " " << f.name << ": " << r.output;
    if (times) {
      const Ran r = tool(card, "ls");
      EXPECT_NE(r.output.find(shownByTool(save.modified) + " " + save.name), std::string::npos) << what << r.output;
    }
  }
  std::string tool_;
};

}  // namespace

// Fixtures made here from the formats' layouts: mymcplus imports each into
// its card, we unpack each onto ours, and both hold the same files, bytes
// and times.
TEST_F(SaveFormatsWitness, CodeBreakerPsvAndSharkPortFixturesReadAlikeByBoth) {
  const TestSave save = sampleSave();
  const struct {
    const char* file;
    Bytes data;
  } cases[] = {{"save.cbs", buildCodeBreaker(save)}, {"save.psv", buildPsv(save)}, {"save.sps", buildSharkPort(save)}};
  for (const auto& c : cases) {
    const std::string card = std::string(c.file) + ".ps2";
    ASSERT_EQ(tool(card, "format").status, 0);
    put(std::string("mass:/") + c.file, c.data);
    Ran r = tool(card, "import '" + dir_ + "/mass/" + c.file + "'");
    ASSERT_EQ(r.status, 0) << c.file << ": " << r.output;
    expectInTool(card, save, true, c.file);
    removeTree("mc1:/" + save.name);
    clip("mass:/", {c.file});
    ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << c.file << ": " << message_;
    expectOnCard("mc1:/", save, true, c.file);
  }
}

// A save packed by mymcplus as MAX (and as PSU) unpacks onto our card as
// the save mymcplus holds: names, sizes, bytes, and (PSU) times.
TEST_F(SaveFormatsWitness, MaxAndPsuExportedByTheToolUnpackAlike) {
  TestSave save = sampleSave("BESCES-60606", 70000);
  for (const TestFile& f : save.files) {
    put("mc0:/" + save.name + "/" + f.name, f.data);
    stamp("mc0:/" + save.name + "/" + f.name, f.created, f.modified, f.mode);
  }
  stamp("mc0:/" + save.name, save.created, save.modified, 0x8427);
  clip("mc0:/", {save.name});
  ASSERT_EQ(paste("mass:/", kPastePsuOffCard), 0) << message_;
  ASSERT_EQ(tool("card.ps2", "format").status, 0);
  Ran r = tool("card.ps2", "import '" + dir_ + "/mass/" + save.name + ".psu'");
  ASSERT_EQ(r.status, 0) << r.output;
  expectInTool("card.ps2", save, true, "original");
  const std::string out = dir_ + "/mass/exported";
  std::filesystem::create_directories(out);
  for (const char* flag : {"-m", "-p"}) {
    r = tool("card.ps2", std::string("export ") + flag + " -d '" + out + "' '" + save.name + "'");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  for (const char* file : {".max", ".psu"}) {
    const std::string name = save.name + file;
    ASSERT_TRUE(std::filesystem::exists(out + "/" + name)) << name;
    removeTree("mc1:/" + save.name);
    clip("mass:/exported/", {name});
    ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << name << ": " << message_;
    // MAX keeps no times: the card stamps the files itself.
    expectOnCard("mc1:/", save, std::string(file) == ".psu", name);
    char title[kTitleBytes + 1];
    EXPECT_EQ(readGameTitle("mass:/exported/", entryIn("mass:/exported/", name), title), 0) << name;
    EXPECT_STREQ(title, "Fixture Title") << name;
  }
}

// A PS1 save in a PSV: mymcplus reads it as a folder holding the save file
// of the same name, as our first-generation card keeps it.
TEST_F(SaveFormatsWitness, FirstGenerationPsvReadAlikeByBoth) {
  Bytes block = "SC" + Bytes(2, '\x11') + fixed("Old Game", 64);
  block.resize(16384, 'p');
  put("mass:/old.psv", buildPsvFirstGeneration("BESLES-00001GAME", block));
  ASSERT_EQ(tool("ps1.ps2", "format").status, 0);
  Ran r = tool("ps1.ps2", "import '" + dir_ + "/mass/old.psv'");
  ASSERT_EQ(r.status, 0) << r.output;
  r = tool("ps1.ps2", "ls BESLES-00001GAME");
  EXPECT_NE(r.output.find(" 16384 "), std::string::npos) << r.output;
  const std::string out = dir_ + "/extracted";
  tool("ps1.ps2", "extract -o '" + out + "' BESLES-00001GAME/BESLES-00001GAME");
  EXPECT_TRUE(readPc(out) == block);
  restart("mc1_type=1\n");
  clip("mass:/", {"old.psv"});
  ASSERT_EQ(paste("mc1:/", kPastePsuOntoCard), 0) << message_;
  EXPECT_TRUE(get("mc1:/BESLES-00001GAME/BESLES-00001GAME") == block);
}

// Memory is bounded by what a card can hold, not by what the records claim:
// the 2 GB PSV is refused before a byte is copied, and a title is read out
// of a 7 MB save without copying its other files. Run in a child so that its
// peak memory can be measured on its own.
TEST(SaveFormatMemory, RecordsSharingBytesAreSummedFirstAndTitlesCopyOnlyTheTitle) {
  const Bytes over = buildPsvSharingOneBlock();
  const Bytes big = buildPsv(sampleSave("BESCES-50505", 7u * 1024 * 1024));
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UnpackedSave save;
    const auto* o = reinterpret_cast<const uint8_t*>(over.data());
    if (readSaveFile(o, over.size(), "OVER4M.psv", save) != kSaveErrTooBig) _exit(1);
    if (readSaveFile(o, over.size(), "OVER4M.psv", save, true) != kSaveErrTooBig) _exit(2);
    char title[80];
    if (readSaveFile(reinterpret_cast<const uint8_t*>(big.data()), big.size(), "BIG.psv", save, true) != 0) _exit(3);
    if (!unpackedSaveTitle(save, title, sizeof title) || std::string(title) != "Fixture Title") _exit(4);
    if (save.files.size() != 3 || !save.files[1].data.empty()) _exit(5);
    _exit(0);
  }
  int status = 0;
  rusage used{};
  ASSERT_EQ(wait4(child, &status, 0, &used), child);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const long grewKb = used.ru_maxrss - before.ru_maxrss;
  std::printf("OVER4M.psv and a 7 MB title: peak %ld KiB above the parent's, %.3f s\n", grewKb, seconds);
  if (kPeakMemoryIsMeasurable) {
    EXPECT_LT(grewKb, 32 * 1024);
  }
  EXPECT_LT(seconds, 5.0);
}
