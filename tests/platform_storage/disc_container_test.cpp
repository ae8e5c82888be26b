// Compressed disc images in the drive: an ISO made here, converted by the
// outside tools (chdman, maxcso), reads through the disc services file for
// file the same as the ISO's own tree.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/disc_witness.h"
#include "common/witness_tool.h"
#include "console_fixture.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/host/discs/disc_source.h"
#include "platform/host/files/storage_host.h"

namespace {

bool haveMaker() { return std::system("command -v genisoimage >/dev/null 2>&1") == 0; }

// Bytes that mix what each codec meets on a real disc: text, noise, runs of
// zeros, repeated blocks, slow waves (what flac takes well).
std::string contentOf(uint64_t seed, size_t size) {
  std::string s(size, '\0');
  // Multiplying spreads nearby seeds apart, and the +1 keeps seed 0 from starting the xorshift at
  // zero, where it would stay zero.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t at = 0; at < size;) {
    // One xorshift step (13, 7, 17); the new state picks both the run length and the kind of
    // bytes.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // A run is 1000 to 9999 bytes, clipped to what is left: with size 30000 and at 29500 the run
    // is at most 500.
    const size_t run = std::min<size_t>(size - at, 1000 + x % 9000);
    switch (x % 5) {
      case 0: for (size_t i = 0; i < run; ++i) s[at + i] = "the quick brown fox "[(i + x) % 20]; break;
      // The noise case advances x for every byte, so the next run's length and kind depend on how
      // long this run was.
      case 1: for (size_t i = 0; i < run; ++i) { x ^= x << 13, x ^= x >> 7, x ^= x << 17; s[at + i] = (char)x; } break;
      // Nothing to write, since s was built filled with zeros.
      case 2: break;  // zeros
      // A quadratic ramp, i*i/97, that wraps as a char: slow at first, faster later.
      case 3: for (size_t i = 0; i < run; ++i) s[at + i] = (char)(i * i / 97); break;
      // Alternating 40-byte blocks of 64 and 124.
      default: for (size_t i = 0; i < run; ++i) s[at + i] = (char)(64 + 60 * ((i / 40) % 2)); break;
    }
    at += run;
  }
  return s;
}

// The tree the ISO is made of: a boot file, a program, a few hundred
// files in nested folders, one file crossing many blocks and hunks.
struct Tree {
  // Keys stay sorted, so this map can be compared directly with the sorted listing built by
  // listAll.
  std::map<std::string, std::string> files;  // disc path ("DATA/D1/F3.BIN") -> bytes
};

Tree makeTree(size_t bigBytes) {
  Tree t;
  t.files["SYSTEM.CNF"] = "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\n";
  t.files["SLUS_200.01"] = contentOf(7, 30000);
  for (int d = 0; d < 10; ++d)
    for (int s = 0; s < 3; ++s)
      for (int f = 0; f < 10; ++f) {
        // 10 x 3 x 10 gives 300 files, named like DATA/D1/S2/F3.BIN.
        const std::string name = "DATA/D" + std::to_string(d) + "/S" + std::to_string(s) + "/F" + std::to_string(f) + ".BIN";
        const int k = d * 100 + s * 10 + f;
        // The size is k*37 % 9000, plus one byte unless k is a multiple of 7. For example, k=0
        // gives an empty file, k=1 gives 38 bytes and k=7 gives 259 bytes.
        t.files[name] = contentOf((uint64_t)k, (size_t)(k * 37 % 9000) + (k % 7 == 0 ? 0 : 1));
      }
  // SetUp passes 6 MiB, enough to span many blocks and hunks.
  t.files["BIG.BIN"] = contentOf(99, bigBytes);
  return t;
}

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Conversion {
  const char* name;
  const char* tool;     // chdman or maxcso
  // The test also fills {rawcue} and {raw1cue}, the cue sheets of the two raw images.
  const char* command;  // {tool} {iso} {cue} {out} filled in
  const char* file;
};

// Each entry runs the parameterized test once. createdvd entries pack the ISO itself, createcd
// entries pack a cue sheet (cooked, raw Mode 2 or raw Mode 1), and maxcso entries vary format and
// block size.
const Conversion kConversions[] = {
    {"ChdDefault", "chdman", "{tool} createdvd -f -i {iso} -o {out}", "disc.chd"},
    {"ChdLzma", "chdman", "{tool} createdvd -f -c lzma -i {iso} -o {out}", "disc.chd"},
    {"ChdZlib", "chdman", "{tool} createdvd -f -c zlib -i {iso} -o {out}", "disc.chd"},
    {"ChdHuff", "chdman", "{tool} createdvd -f -c huff -i {iso} -o {out}", "disc.chd"},
    {"ChdFlac", "chdman", "{tool} createdvd -f -c flac -i {iso} -o {out}", "disc.chd"},
    {"ChdZstd", "chdman", "{tool} createdvd -f -c zstd -i {iso} -o {out}", "disc.chd"},
    {"ChdUncompressed", "chdman", "{tool} createdvd -f -c none -i {iso} -o {out}", "disc.chd"},
    {"ChdCdDefault", "chdman", "{tool} createcd -f -i {cue} -o {out}", "cd.chd"},
    {"ChdCdLz", "chdman", "{tool} createcd -f -c cdlz -i {cue} -o {out}", "cd.chd"},
    {"ChdCdZl", "chdman", "{tool} createcd -f -c cdzl -i {cue} -o {out}", "cd.chd"},
    {"ChdCdZs", "chdman", "{tool} createcd -f -c cdzs -i {cue} -o {out}", "cd.chd"},
    {"ChdCdFl", "chdman", "{tool} createcd -f -c cdfl -i {cue} -o {out}", "cd.chd"},
    {"ChdCdRawMode2", "chdman", "{tool} createcd -f -i {rawcue} -o {out}", "raw.chd"},
    {"ChdCdRawMode1", "chdman", "{tool} createcd -f -i {raw1cue} -o {out}", "raw1.chd"},
    {"Cso1Block2048", "maxcso", "{tool} --quiet --format=cso1 --block=2048 {iso} -o {out}", "disc.cso"},
    {"Cso1Block16384", "maxcso", "{tool} --quiet --format=cso1 --block=16384 {iso} -o {out}", "disc.cso"},
    {"Cso2Block2048", "maxcso", "{tool} --quiet --format=cso2 --block=2048 {iso} -o {out}", "disc.cso"},
    {"Cso2Block16384", "maxcso", "{tool} --quiet --format=cso2 --block=16384 {iso} -o {out}", "disc.cso"},
    {"ZsoBlock2048", "maxcso", "{tool} --quiet --format=zso --block=2048 {iso} -o {out}", "disc.zso"},
    {"ZsoBlock16384", "maxcso", "{tool} --quiet --format=zso --block=16384 {iso} -o {out}", "disc.zso"},
};

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  // Each pass searches from the start of s, so the loop ends only once no copy of from remains.
  for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
}

// A raw image of the ISO, 2352 bytes a sector: sync, header, (Mode 2 Form
// 1: an 8-byte subheader), the 2048 bytes, EDC/ECC left zero (what chdman
// drops and makes again where zeros are the right parity).
void writeRaw(const std::string& iso, const std::string& out, int mode) {
  const std::string bytes = slurp(iso);
  std::ofstream o(out, std::ios::binary);
  std::string frame(2352, '\0');
  // One 2352-byte frame is written for each 2048-byte sector of the ISO.
  for (size_t lba = 0; lba * 2048 < bytes.size(); ++lba) {
    // The frame is reused, so it is cleared to keep the previous sector's data out of the zero
    // EDC/ECC area.
    std::fill(frame.begin(), frame.end(), '\0');
    // Bytes 0 and 11 stay zero and bytes 1 to 10 become 0xFF, which forms the 12-byte sync
    // pattern.
    for (int i = 1; i < 11; ++i) frame[(size_t)i] = (char)0xFF;
    // Addresses start 150 frames in. LBA 0 becomes 150, which is minute 0, second 2, frame 0.
    const size_t msf = lba + 150;
    // Packs two decimal digits into a byte, so 42 becomes 0x42.
    auto bcd = [](size_t v) { return (char)((v / 10) << 4 | v % 10); };
    frame[12] = bcd(msf / 4500), frame[13] = bcd(msf / 75 % 60), frame[14] = bcd(msf % 75), frame[15] = (char)mode;
    // Mode 2 data starts at 24, after the 8-byte subheader; Mode 1 data starts at 16, right after
    // the header.
    frame.replace(mode == 2 ? 24 : 16, 2048, bytes, lba * 2048, 2048);
    o.write(frame.data(), (std::streamsize)frame.size());
  }
}

struct DiscContainer : ConsoleFolder, ::testing::WithParamInterface<Conversion> {
  Tree tree;
  std::string tool;
  void SetUp() override {
    ConsoleFolder::SetUp();
    // Both the ISO maker and the conversion tool must be present, otherwise the test is skipped
    // rather than failed.
    if (!haveMaker()) GTEST_SKIP() << "genisoimage is not installed (scripts/deps.sh installs it)";
    tool = discWitness(GetParam().tool);
    if (tool.empty()) GTEST_SKIP() << discWitnessMissing(GetParam().tool);
    // 6u << 20 is 6 MiB for BIG.BIN.
    tree = makeTree(6u << 20);
    for (const auto& [name, bytes] : tree.files) put("tree/" + name, bytes);
    // Paths are single-quoted for the shell.
    ASSERT_EQ(runTool("genisoimage -quiet -o '" + path("disc.iso") + "' '" + path("tree") + "'").status, 0);
    // Seven sectors past a 16 KB boundary: a CSO's last block is short.
    const uintmax_t sectors = std::filesystem::file_size(path("disc.iso")) / 2048;
    // The size is made one less than a multiple of 8 sectors, with zero padding, and never
    // shrinks. For example, 1000 sectors become 1015, 1003 become 1015, and 1007 stay 1007.
    std::filesystem::resize_file(path("disc.iso"), (sectors / 8 * 8 + 7 + (sectors % 8 == 7 ? 0 : 8)) * 2048);
    // A cooked cue sheet for createcd, pointing at the ISO's 2048-byte sectors.
    std::ofstream(path("disc.cue")) << "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    writeRaw(path("disc.iso"), path("raw.bin"), 2);
    std::ofstream(path("raw.cue")) << "FILE \"raw.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    writeRaw(path("disc.iso"), path("raw1.bin"), 1);
    std::ofstream(path("raw1.cue")) << "FILE \"raw1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
  }
  std::string read(const std::string& p) {
    int fd = fioOpen(p.c_str(), kFioRead);
    // A failed open comes back as a string holding the error code, so comparisons fail and show
    // that code.
    if (fd < 0) return "<error " + std::to_string(fd) + ">";
    std::string out;
    std::vector<char> buf(70000);
    // Reads in 70000-byte chunks until fioRead returns zero or less; a negative return just ends
    // the data read so far.
    for (int n; (n = fioRead(fd, buf.data(), (int)buf.size())) > 0;) out.append(buf.data(), (size_t)n);
    fioClose(fd);
    return out;
  }
  // Every file and folder the drive lists, with its size.
  void listAll(const std::string& folder, std::map<std::string, uint64_t>& out) {
    // An empty folder opens the root, "cdfs:/".
    const int fd = fioDopen(("cdfs:/" + folder).c_str());
    // An ASSERT here only leaves this helper; the caller goes on with whatever was already listed.
    ASSERT_GE(fd, 0) << folder;
    FioDirent rec{};
    // Subfolders are collected and visited after fioDclose, so only one folder handle is open at a
    // time.
    std::vector<std::string> subs;
    while (fioDread(fd, &rec) == 1) {
      const std::string name = rec.name;
      if (name == "." || name == "..") continue;
      const std::string full = folder.empty() ? name : folder + "/" + name;
      // Folders are descended into but not recorded; out gets only files, keyed like the paths in
      // Tree.
      if (rec.stat.mode & kFioModeFolder) subs.push_back(full);
      else out[full] = rec.stat.size;
    }
    fioDclose(fd);
    for (const std::string& s : subs) listAll(s, out);
  }
};

}  // namespace

TEST_P(DiscContainer, EveryFileReadsAsOnTheIso) {
  const Conversion& c = GetParam();
  std::string cmd = c.command;
  // Every placeholder is replaced with a single-quoted path.
  replaceAll(cmd, "{tool}", "'" + tool + "'");
  replaceAll(cmd, "{iso}", "'" + path("disc.iso") + "'");
  replaceAll(cmd, "{cue}", "'" + path("disc.cue") + "'");
  replaceAll(cmd, "{rawcue}", "'" + path("raw.cue") + "'");
  replaceAll(cmd, "{raw1cue}", "'" + path("raw1.cue") + "'");
  replaceAll(cmd, "{out}", "'" + path(c.file) + "'");
  const Ran made = runTool(cmd);
  ASSERT_EQ(made.status, 0) << made.output;
  // A snapshot of the container, compared at the end to show that reading never changed it.
  const std::string before = slurp(path(c.file));
  boot(std::string("cdrom0 = ") + c.file + "\n");
  // Every conversion, the createcd ones included, must show up as a PS2 DVD.
  ASSERT_EQ(cdGetDiscType(), kCdTypePs2Dvd);
  EXPECT_EQ(storageHostDiscImage(), path(c.file));
  std::map<std::string, uint64_t> listed;
  listAll("", listed);
  std::map<std::string, uint64_t> want;
  for (const auto& [name, bytes] : tree.files) want[name] = bytes.size();
  // Map equality needs the same paths with the same sizes: no file missing and none extra.
  EXPECT_EQ(listed, want);
  size_t differ = 0;
  for (const auto& [name, bytes] : tree.files)
    if (read("cdfs:/" + name) != bytes && ++differ < 5) ADD_FAILURE() << name << " differs";
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(read("cdrom0:\\SYSTEM.CNF;1"), tree.files["SYSTEM.CNF"]);
  // Every sector, the padding after the last file too, as in the ISO.
  std::string why;
  // Opens the container directly at the sector level, below the file system; why holds the reason
  // on failure.
  auto sectors = discs::openDiscFile(path(c.file), why);
  ASSERT_TRUE(sectors) << why;
  const std::string iso = slurp(path("disc.iso"));
  // The count must match the padded ISO, so the trailing padding sectors are checked too.
  ASSERT_EQ(sectors->sectorCount(), iso.size() / 2048);
  std::vector<uint8_t> s(2048);
  size_t bad = 0;
  for (uint64_t lba = 0; lba < sectors->sectorCount(); ++lba)
    if (sectors->readSectors(lba, 1, s.data()) < 0 || memcmp(s.data(), iso.data() + lba * 2048, 2048) != 0)
      if (bad++ < 3) ADD_FAILURE() << "sector " << lba;
  EXPECT_EQ(bad, 0u);
  // The PC file is only read.
  EXPECT_TRUE(slurp(path(c.file)) == before);
}

// Instances are named from the name field, for example ChdZstd.
INSTANTIATE_TEST_SUITE_P(Witness, DiscContainer, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// One file of 300 MB crossing tens of thousands of hunks and blocks: mostly
// zeros (cheap to make and to pack) with islands of data every 10 MB,
// through chdman's default codecs and a CSO v1.
struct DiscContainerLarge : ConsoleFolder {};

TEST_F(DiscContainerLarge, Witness300MbFileReadsAsOnTheIso) {
  if (!haveMaker()) GTEST_SKIP() << "genisoimage is not installed";
  const std::string chdman = discWitness("chdman"), maxcso = discWitness("maxcso");
  // The skip message names chdman when it is missing, otherwise maxcso.
  if (chdman.empty() || maxcso.empty()) GTEST_SKIP() << discWitnessMissing(chdman.empty() ? "chdman" : "maxcso");
  // 300 MiB in total, with a 100000-byte island at the start of every 10 MiB, which makes 30
  // islands.
  const size_t size = 300u << 20, island = 10u << 20;
  makeFolder("tree");
  put("tree/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\n");
  {
    std::ofstream big(path("tree/BIG.BIN"), std::ios::binary);
    for (size_t at = 0; at < size; at += island) {
      // Seeking past the end leaves holes that read back as zeros.
      big.seekp((std::streamoff)at);
      const std::string data = contentOf(at / island, 100000);
      big.write(data.data(), (std::streamsize)data.size());
    }
  }
  // The last island ends well short of 300 MiB, so the file is extended to exactly that size with
  // zeros.
  std::filesystem::resize_file(path("tree/BIG.BIN"), size);
  ASSERT_EQ(runTool("genisoimage -quiet -o '" + path("disc.iso") + "' '" + path("tree") + "'").status, 0);
  const Ran chd = runTool("'" + chdman + "' createdvd -f -i '" + path("disc.iso") + "' -o '" + path("disc.chd") + "'");
  ASSERT_EQ(chd.status, 0) << chd.output;
  const Ran cso = runTool("'" + maxcso + "' --quiet --format=cso1 '" + path("disc.iso") + "' -o '" + path("disc.cso") + "'");
  ASSERT_EQ(cso.status, 0) << cso.output;
  // From here on only tree/BIG.BIN serves as the reference; the ISO is no longer needed.
  std::filesystem::remove(path("disc.iso"));
  for (const char* file : {"disc.chd", "disc.cso"}) {
    boot(std::string("cdrom0 = ") + file + "\n");
    std::ifstream want(path("tree/BIG.BIN"), std::ios::binary);
    const int fd = fioOpen("cdfs:/BIG.BIN", kFioRead);
    ASSERT_GE(fd, 0) << file;
    // 1 MiB chunks, so each count in differ stands for one megabyte that differs.
    std::vector<char> got(1u << 20), expected(got.size());
    size_t total = 0, differ = 0;
    for (int n; (n = fioRead(fd, got.data(), (int)got.size())) > 0; total += (size_t)n) {
      // The reference is read for the same n bytes, keeping both streams in step chunk by chunk.
      want.read(expected.data(), n);
      if (memcmp(got.data(), expected.data(), (size_t)n) != 0) ++differ;
    }
    fioClose(fd);
    // The byte total must be the whole file, so a short read fails even when every chunk that was
    // read matched.
    EXPECT_EQ(total, size) << file;
    EXPECT_EQ(differ, 0u) << file << ": megabytes that differ";
  }
}
