// Damaged compressed discs are damaged discs: a block index or hunk map
// that lies, a block that decompresses to more or less than a block, a
// decompression bomb, a file cut short. The damaged sectors read as errors,
// the rest of the disc reads, nothing is written, and time and memory stay
// bounded whatever the file claims.
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/disc_witness.h"
#include "common/memory_bound.h"
#include "common/witness_tool.h"
#include "console_fixture.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/host/discs/chd_file.h"
#include "platform/host/disks/disc_image.h"

namespace {

using Bytes = std::string;

Bytes slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes deflateRaw(const Bytes& in) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()), '\0');
  z.next_in = (Bytef*)in.data();
  z.avail_in = (uInt)in.size();
  z.next_out = (Bytef*)out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// size zeros deflated, made a megabyte at a time (a bomb's source never
// sits whole in the test's memory).
Bytes deflateZeros(size_t size) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  const Bytes zeros(1u << 20, '\0');
  Bytes out;
  char buf[65536];
  for (size_t left = size;;) {
    const size_t n = std::min(left, zeros.size());
    z.next_in = (Bytef*)zeros.data();
    z.avail_in = (uInt)n;
    left -= n;
    do {
      z.next_out = (Bytef*)buf;
      z.avail_out = sizeof buf;
      deflate(&z, left ? Z_NO_FLUSH : Z_FINISH);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    if (!left) break;
  }
  deflateEnd(&z);
  return out;
}

void putLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + (size_t)i] = (char)(v >> (8 * i));
}

// A CSO v1 file, 2048-byte blocks, every block deflated; `alter` may swap
// a block's stored bytes.
Bytes makeCso(const Bytes& iso, const std::function<Bytes(size_t, const Bytes&)>& alter) {
  const size_t blocks = iso.size() / 2048;
  Bytes out(24 + 4 * (blocks + 1), '\0');
  memcpy(out.data(), "CISO", 4);
  putLe32(out, 4, 24);
  putLe32(out, 8, (uint32_t)iso.size());
  putLe32(out, 16, 2048);
  out[20] = 1;
  for (size_t b = 0; b < blocks; ++b) {
    putLe32(out, 24 + 4 * b, (uint32_t)out.size());
    out += alter(b, deflateRaw(iso.substr(b * 2048, 2048)));
  }
  putLe32(out, 24 + 4 * blocks, (uint32_t)out.size());
  return out;
}

// Bits most significant first, for a hunk map made again.
struct BitWriter {
  Bytes out;
  int used = 0;
  void put(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used % 8 == 0) out += '\0';
      if ((v >> i) & 1) out.back() = (char)(out.back() | (0x80 >> (used % 8)));
      ++used;
    }
  }
};

uint64_t be(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// The CHD's map, as the reader decoded it, coded again plainly (every
// type in 4 bits, no runs) and appended to the file with the header
// pointing at it; `crcFix` false keeps the old map's CRC.
Bytes withMap(const Bytes& chd, const std::vector<uint8_t>& map, bool crcRight = true) {
  const size_t hunks = map.size() / 12;
  BitWriter w;
  for (int c = 0; c < 16; ++c) w.put(4, 4);  // sixteen 4-bit codes: symbol c is c
  for (size_t h = 0; h < hunks; ++h) w.put(map[h * 12], 4);
  uint64_t first = ~0ull;
  for (size_t h = 0; h < hunks; ++h) {
    const uint8_t* e = &map[h * 12];
    if (e[0] <= 4) {
      if (first == ~0ull) first = be(e + 4, 6);
      if (e[0] < 4) w.put(be(e + 1, 3), 24);
      w.put(be(e + 10, 2), 16);
    } else {
      w.put(be(e + 4, 6), 32);
    }
  }
  Bytes out = chd;
  const uint64_t mapAt = out.size();
  uint16_t crc = discs::crc16(map.data(), map.size());
  if (!crcRight) crc ^= 0x5A5A;
  Bytes head(16, '\0');
  for (int i = 0; i < 4; ++i) head[(size_t)i] = (char)(w.out.size() >> (24 - 8 * i));
  for (int i = 0; i < 6; ++i) head[4 + (size_t)i] = (char)(first >> (40 - 8 * i));
  head[10] = (char)(crc >> 8), head[11] = (char)crc;
  head[12] = 24, head[13] = 32, head[14] = 32;
  out += head + w.out;
  for (int i = 0; i < 8; ++i) out[40 + (size_t)i] = (char)(mapAt >> (56 - 8 * i));
  return out;
}

void setBe(std::vector<uint8_t>& map, size_t at, int n, uint64_t v) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) map[at + (size_t)i] = (uint8_t)v;
}

struct DiscContainerHostile : ConsoleFolder {
  Bytes iso, big;
  uint32_t bigLsn = 0;
  void SetUp() override {
    ConsoleFolder::SetUp();
    if (std::system("command -v genisoimage >/dev/null 2>&1") != 0) GTEST_SKIP() << "genisoimage is not installed";
    for (size_t i = 0; i < 300000; ++i) big += (char)((i * 7 + i / 3000) % 251);
    put("tree/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\n");
    put("tree/ZBIG.BIN", big);
    ASSERT_EQ(runTool("genisoimage -quiet -o '" + path("disc.iso") + "' '" + path("tree") + "'").status, 0);
    std::filesystem::remove_all(path("tree"));
    iso = slurp(path("disc.iso"));
    storage::DiscImageFile* d = storage::discImageOpen(path("disc.iso"));
    ASSERT_TRUE(d);
    storage::DiscItem item;
    ASSERT_EQ(storage::discImageFindIn(d, {"ZBIG.BIN"}, item), 0);
    bigLsn = item.lsn;
    storage::discImageClose(d);
  }
  std::string read(const std::string& p) {
    int fd = fioOpen(p.c_str(), kFioRead);
    if (fd < 0) return "<error>";
    std::string out;
    std::vector<char> buf(65536);
    int n;
    while ((n = fioRead(fd, buf.data(), (int)buf.size())) > 0) out.append(buf.data(), (size_t)n);
    fioClose(fd);
    return n < 0 ? out + "<error>" : out;
  }
  std::map<std::string, uintmax_t> files() {
    std::map<std::string, uintmax_t> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename() != "console.cfg") out[e.path().string()] = e.file_size();
    return out;
  }
  // The damaged file in the drive: `bigReads` tells whether ZBIG.BIN should
  // still read whole; SYSTEM.CNF always does unless the disc is refused.
  void expectDamage(const char* what, const Bytes& bytes, const char* file, bool refused) {
    std::ofstream(path(file), std::ios::binary) << bytes;
    const auto before = files();
    const auto t0 = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    boot(std::string("cdrom0 = ") + file + "\n");
    const int type = cdGetDiscType();
    const std::string sys = read("cdfs:/SYSTEM.CNF"), got = read("cdfs:/ZBIG.BIN");
    const std::string warned = testing::internal::GetCapturedStderr();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (refused) {
      EXPECT_EQ(type, kCdTypeNone) << what;
      EXPECT_NE(warned.find(file), std::string::npos) << what << ": " << warned;
      EXPECT_NE(warned.find("the drive is empty"), std::string::npos) << what << ": " << warned;
    } else {
      EXPECT_EQ(type, kCdTypePs2Dvd) << what;
      EXPECT_EQ(sys.substr(0, 5), "BOOT2") << what;
      EXPECT_NE(got.find("<error>"), std::string::npos) << what << ": the damaged sector read";
      // What came before the damaged block is the file's own bytes.
      const std::string good = got.substr(0, got.find("<error>"));
      EXPECT_TRUE(big.compare(0, good.size(), good) == 0) << what;
    }
    EXPECT_LT(seconds, 2.0) << what;
    EXPECT_EQ(slurp(path(file)), bytes) << what << ": the image changed";
    EXPECT_EQ(files(), before) << what << ": something was written";
  }
};

long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

TEST_F(DiscContainerHostile, CsoBlocksThatLie) {
  const size_t target = bigLsn + 40;  // a block inside ZBIG.BIN
  auto swap = [&](Bytes packed) { return [=](size_t b, const Bytes& p) { return b == target ? packed : p; }; };
  const Bytes plain = makeCso(iso, [](size_t, const Bytes& p) { return p; });
  std::ofstream(path("ok.cso"), std::ios::binary) << plain;
  boot("cdrom0 = ok.cso\n");
  ASSERT_EQ(read("cdfs:/ZBIG.BIN"), big) << "the undamaged file";
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"decompresses to less than a block", makeCso(iso, swap(deflateRaw(Bytes(1000, 'x'))))});
  cases.push_back({"decompresses to more than a block", makeCso(iso, swap(deflateRaw(Bytes(4096, 'x'))))});
  cases.push_back({"a bomb of 256 MB", makeCso(iso, swap(deflateZeros(256u << 20)))});
  cases.push_back({"garbage for deflate", makeCso(iso, swap(Bytes(700, '\xFF')))});
  {
    Bytes b = plain;
    putLe32(b, 24 + 4 * (target + 1), (uint32_t)b.size() + 100000);  // its end past the file's
    cases.push_back({"an offset past the end", b});
  }
  {
    Bytes b = plain;
    putLe32(b, 24 + 4 * target, (uint32_t)(b.size() - 10));  // starts after the next block
    cases.push_back({"out of order", b});
  }
  {
    Bytes b = plain;
    putLe32(b, 24 + 4 * target, 8);  // inside the header and index
    cases.push_back({"overlapping the index", b});
  }
  {
    Bytes b = plain;
    putLe32(b, 24 + 4 * target, 0x80000000u | (uint32_t)(b.size() - 100));  // "plain", but 100 bytes
    cases.push_back({"a plain block shorter than a block", b});
  }
  const long rss0 = maxRssKb();
  for (const Case& c : cases) expectDamage(c.what, c.bytes, "bad.cso", false);
  // Cut short: the index is whole, the blocks past the cut are gone.
  Bytes cutShort = plain.substr(0, (size_t)((uint8_t)plain[24 + 4 * target] | (uint8_t)plain[25 + 4 * target] << 8 |
                                            (uint8_t)plain[26 + 4 * target] << 16));
  expectDamage("cut short", cutShort, "cut.cso", false);
  // A header claiming a disc of terabytes: its index cannot be in the file.
  Bytes huge = plain;
  putLe32(huge, 12, 0x100);
  expectDamage("a claimed size of a terabyte", huge, "huge.cso", true);
  Bytes block = plain;
  putLe32(block, 16, 1u << 30);
  expectDamage("a claimed block of a gigabyte", block, "block.cso", true);
  std::printf("CSO cases: peak memory +%ld KB\n", maxRssKb() - rss0);
  if (kPeakMemoryIsMeasurable) {
    EXPECT_LT(maxRssKb() - rss0, 48 * 1024);
  }
}

TEST_F(DiscContainerHostile, WitnessChdMapsThatLie) {
  const std::string chdman = discWitness("chdman");
  if (chdman.empty()) GTEST_SKIP() << discWitnessMissing("chdman");
  const Ran made =
      runTool("'" + chdman + "' createdvd -f -c zlib -i '" + path("disc.iso") + "' -o '" + path("made.chd") + "'");
  ASSERT_EQ(made.status, 0) << made.output;
  const Bytes chd = slurp(path("made.chd"));
  discs::ChdFile f;
  std::string why;
  ASSERT_EQ(discs::openChd(path("made.chd"), f, why), 0) << why;
  const std::vector<uint8_t> map = f.map;
  const size_t hunk = (size_t)bigLsn * 2048 / f.hunkBytes + 20;  // a hunk inside ZBIG.BIN
  ASSERT_LE(map[hunk * 12], 4) << "the target hunk is stored, not copied";
  // The map made again, undamaged, reads: the cases below differ from it in one thing.
  std::ofstream(path("again.chd"), std::ios::binary) << withMap(chd, map);
  boot("cdrom0 = again.chd\n");
  ASSERT_EQ(read("cdfs:/ZBIG.BIN"), big);
  struct Case {
    const char* what;
    Bytes bytes;
    bool refused;
  };
  std::vector<Case> cases;
  // A stored hunk turned into a copy leaves its bytes behind, and stored
  // hunks follow one another in the file: the hunk before it (a deflated
  // one, which ignores what follows its stream) takes them over.
  ASSERT_EQ(map[(hunk - 1) * 12], 0) << "the hunk before the target is deflated";
  ASSERT_LE(be(&map[(hunk - 1) * 12 + 1], 3) + be(&map[hunk * 12 + 1], 3), f.hunkBytes);
  auto changed = [&](const std::function<void(std::vector<uint8_t>&)>& edit) {
    std::vector<uint8_t> m = map;
    edit(m);
    if (m[hunk * 12] > 4) {
      setBe(m, (hunk - 1) * 12 + 1, 3, be(&map[(hunk - 1) * 12 + 1], 3) + be(&map[hunk * 12 + 1], 3));
      setBe(m, hunk * 12 + 1, 3, 0);  // a copy keeps no length or CRC of its own
      setBe(m, hunk * 12 + 10, 2, 0);
    }
    return withMap(chd, m);
  };
  cases.push_back({"a hunk copying itself", changed([&](auto& m) {
                     m[hunk * 12] = 5;
                     setBe(m, hunk * 12 + 4, 6, hunk);
                   }), false});
  cases.push_back({"a hunk copying a later one", changed([&](auto& m) {
                     m[hunk * 12] = 5;
                     setBe(m, hunk * 12 + 4, 6, hunk + 1);
                   }), false});
  cases.push_back({"a hunk from a parent there is none of", changed([&](auto& m) {
                     m[hunk * 12] = 6;
                     setBe(m, hunk * 12 + 4, 6, hunk);
                   }), false});
  cases.push_back({"the wrong CRC for one hunk", changed([&](auto& m) { m[hunk * 12 + 11] ^= 1; }), false});
  {
    // The hunk's bytes replaced, in place, by a stream of more, then of less.
    const uint64_t at = be(&map[hunk * 12 + 4], 6), length = be(&map[hunk * 12 + 1], 3);
    for (const auto& [what, size] : {std::pair<const char*, size_t>{"decompresses to more than a hunk", 16 * f.hunkBytes},
                                     {"decompresses to less than a hunk", f.hunkBytes / 2}}) {
      const Bytes packed = deflateRaw(Bytes(size, '\0'));
      ASSERT_LE(packed.size(), length);
      Bytes b = withMap(chd, map);
      b.replace((size_t)at, packed.size(), packed);
      cases.push_back({what, b, false});
    }
    Bytes b = withMap(chd, map);
    for (uint64_t i = 0; i < length; ++i) b[(size_t)(at + i)] = (char)(i * 13);
    cases.push_back({"garbage in a hunk", b, false});
  }
  {
    // The last stored hunk's length reaching into the map after it.
    size_t last = 0;
    for (size_t h = 0; h < map.size() / 12; ++h)
      if (map[h * 12] <= 4) last = h;
    Bytes b = chd.substr(0, (size_t)(be(&map[last * 12 + 4], 6) + be(&map[last * 12 + 1], 3)));
    std::vector<uint8_t> m = map;
    if (m[last * 12] < 4) setBe(m, last * 12 + 1, 3, be(&m[last * 12 + 1], 3) + 40);
    b = withMap(b, m);
    // ZBIG.BIN may not reach the last hunk: only check that the rest reads.
    std::ofstream(path("over.chd"), std::ios::binary) << b;
    boot("cdrom0 = over.chd\n");
    EXPECT_EQ(read("cdfs:/SYSTEM.CNF").substr(0, 5), "BOOT2");
    discs::ChdFile o;
    ASSERT_EQ(discs::openChd(path("over.chd"), o, why), 0) << why;
    std::vector<uint8_t> out(o.hunkBytes);
    EXPECT_LT(discs::readHunk(o, last, out.data()), 0) << "a hunk overlapping the map";
  }
  cases.push_back({"the map's CRC wrong", withMap(chd, map, false), true});
  cases.push_back({"cut short (the map is at the end)", chd.substr(0, chd.size() / 2), true});
  {
    Bytes b = chd;
    b[56] = 0x7F;  // hunk bytes: 2 GB
    cases.push_back({"a claimed hunk of 2 GB", b, true});
    b = chd;
    b[32] = 0x01;  // logical bytes: 2^56
    cases.push_back({"a claimed disc of 64 PB", b, true});
  }
  const long rss0 = maxRssKb();
  for (const Case& c : cases) expectDamage(c.what, c.bytes, "bad.chd", c.refused);
  std::printf("CHD cases: peak memory +%ld KB\n", maxRssKb() - rss0);
  if (kPeakMemoryIsMeasurable) {
    EXPECT_LT(maxRssKb() - rss0, 48 * 1024);
  }
}

TEST_F(DiscContainerHostile, OlderAndParentChdsAreRefusedByName) {
  Bytes v4(124, '\0');
  memcpy(v4.data(), "MComprHD", 8);
  v4[11] = 108, v4[15] = 4;
  std::ofstream(path("old.chd"), std::ios::binary) << v4;
  testing::internal::CaptureStderr();
  boot("cdrom0 = old.chd\n");
  EXPECT_EQ(cdGetDiscType(), kCdTypeNone);
  std::string warned = testing::internal::GetCapturedStderr();
  EXPECT_NE(warned.find("old.chd is a CHD file of version 4"), std::string::npos) << warned;
  Bytes child(124, '\0');
  memcpy(child.data(), "MComprHD", 8);
  child[11] = 124, child[15] = 5, child[110] = 1;  // a parent's SHA1
  std::ofstream(path("child.chd"), std::ios::binary) << child;
  testing::internal::CaptureStderr();
  boot("cdrom0 = child.chd\n");
  EXPECT_EQ(cdGetDiscType(), kCdTypeNone);
  warned = testing::internal::GetCapturedStderr();
  EXPECT_NE(warned.find("child.chd is a CHD file that needs its parent"), std::string::npos) << warned;
}
