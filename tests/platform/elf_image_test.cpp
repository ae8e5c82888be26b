// ELF images: only executables whose segments lie inside the file and inside
// memory are placed, and a refused image leaves memory untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/elf_image.h"

namespace {
// Each field is copied unchanged into one program header: file offset, load address, bytes read
// from the file, and bytes the segment spans in memory.
struct Seg {
  uint32_t offset, vaddr, filesz, memsz;
};

// A 32-bit little-endian executable with the given loadable segments and
// `payload` bytes after the headers.
std::string elf32(const std::vector<Seg>& segs, size_t payload, int type = 2) {
  // The image is a 52-byte header, then 32 bytes per program header, then the payload. With one
  // segment and 8 payload bytes it is 52 + 32 + 8 = 92 bytes, and the payload starts at 84, which
  // is why most segments below use offset 84.
  std::string e(52 + 32 * segs.size() + payload, '\0');
  // Fields are written little-endian to match byte 5 of the header.
  auto put16 = [&](size_t at, unsigned v) { e[at] = (char)v, e[at + 1] = (char)(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) e[at + i] = (char)(v >> (8 * i));
  };
  // Magic bytes, class 1 (32-bit) and data encoding 1 (little-endian).
  e[0] = 0x7F, e[1] = 'E', e[2] = 'L', e[3] = 'F', e[4] = 1, e[5] = 1;
  // The object type: 2 for an executable, while the "relocatable" case passes 1.
  put16(16, (unsigned)type);
  // The machine field, which elfMachine reads back in the first test.
  put16(18, 8);
  // The entry address, which the first test expects to be returned.
  put32(24, 0x1000);
  // The program headers start right after the 52-byte header.
  put32(28, 52);
  put16(42, 32);
  put16(44, (unsigned)segs.size());
  for (size_t i = 0; i < segs.size(); ++i) {
    size_t ph = 52 + 32 * i;
    // Type 1 marks a loadable segment.
    put32(ph, 1);
    put32(ph + 4, segs[i].offset);
    put32(ph + 8, segs[i].vaddr);
    put32(ph + 16, segs[i].filesz);
    put32(ph + 20, segs[i].memsz);
  }
  // The payload is filled with 0xAB so that copied bytes differ both from zero fill and from the
  // 0xEE the tests put in memory.
  for (size_t i = 52 + 32 * segs.size(); i < e.size(); ++i) e[i] = (char)0xAB;
  return e;
}
}  // namespace

TEST(ElfImage, PlacesSegmentsAndZeroFills) {
  std::vector<uint8_t> mem(0x4000, 0xEE);
  // 8 bytes come from the file and 16 are spanned in memory, so [0x100, 0x108) gets 0xAB, [0x108,
  // 0x110) is zeroed, and 0x110 keeps 0xEE.
  std::string e = elf32({{84, 0x100, 8, 16}}, 8);
  uint64_t entry = 0;
  ASSERT_EQ(elfLoadSegments((const uint8_t*)e.data(), e.size(), mem.data(), mem.size(), &entry), 0);
  EXPECT_EQ(entry, 0x1000u);
  EXPECT_EQ(mem[0x100], 0xAB);
  EXPECT_EQ(mem[0x107], 0xAB);
  EXPECT_EQ(mem[0x108], 0);
  EXPECT_EQ(mem[0x10F], 0);
  EXPECT_EQ(mem[0x110], 0xEE);
  EXPECT_EQ(elfMachine((const uint8_t*)e.data(), e.size()), 8);
}

TEST(ElfImage, RefusesWhatWouldReachOutside) {
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"empty", ""},
      {"truncated header", elf32({{84, 0x100, 8, 8}}, 8).substr(0, 40)},
      {"relocatable", elf32({{84, 0x100, 8, 8}}, 8, 1)},
      {"segment past the file", elf32({{84, 0x100, 64, 64}}, 8)},
      {"offset past the file", elf32({{0xFFFFFFF0u, 0x100, 32, 32}}, 8)},
      {"segment past memory", elf32({{84, 0x3FF8, 8, 16}}, 8)},
      {"address past memory", elf32({{84, 0xFFFFFFF0u, 8, 8}}, 8)},
      {"file size over memory size", elf32({{84, 0x100, 8, 4}}, 8)},
      {"headers past the file", elf32({{84, 0x100, 8, 8}}, 0).substr(0, 60)},
      {"not ELF", std::string(100, 'x')},
  };
  // Each case gets fresh memory, so a count of 0xEE equal to the size proves that no byte was
  // written. For example, "segment past memory" would end at 0x3FF8 + 16 = 0x4008.
  for (const Case& c : cases) {
    std::vector<uint8_t> mem(0x4000, 0xEE);
    uint64_t entry = 0;
    EXPECT_EQ(elfLoadSegments((const uint8_t*)c.image.data(), c.image.size(), mem.data(), mem.size(),
                              &entry),
              -1)
        << c.what;
    EXPECT_EQ(std::count(mem.begin(), mem.end(), 0xEE), (long)mem.size()) << c.what;
  }
}

TEST(ElfImage, SecondBadSegmentLeavesTheFirstUnplaced) {
  std::vector<uint8_t> mem(0x4000, 0xEE);
  // Offset 116 is the payload start after two program headers. The second segment's 0x5000 lies
  // past the 0x4000 bytes of memory.
  std::string e = elf32({{116, 0x100, 4, 4}, {116, 0x5000, 4, 4}}, 8);
  EXPECT_EQ(elfLoadSegments((const uint8_t*)e.data(), e.size(), mem.data(), mem.size(), nullptr), -1);
  // The first segment stays unplaced, so every segment is checked before any is copied.
  EXPECT_EQ(mem[0x100], 0xEE);
}

TEST(ElfImage, ASegmentMayEndExactlyAtTheEndOfMemoryButNotOneBytePast) {
  // Memory of 0x4000 bytes: [0x3FF0, 0x4000) fits, [0x3FF1, 0x4001) does not.
  std::vector<uint8_t> mem(0x4000, 0xEE);
  // 0x3FF0 + 16 ends exactly at 0x4000.
  std::string fits = elf32({{84, 0x3FF0, 8, 16}}, 8);
  ASSERT_EQ(elfLoadSegments((const uint8_t*)fits.data(), fits.size(), mem.data(), mem.size(), nullptr), 0);
  EXPECT_EQ(mem[0x3FF0], 0xAB);
  EXPECT_EQ(mem[0x3FFF], 0);
  std::vector<uint8_t> fresh(0x4000, 0xEE);
  // 0x3FF1 + 16 is 0x4001, one byte too far.
  std::string past = elf32({{84, 0x3FF1, 8, 16}}, 8);
  EXPECT_EQ(elfLoadSegments((const uint8_t*)past.data(), past.size(), fresh.data(), fresh.size(), nullptr), -1);
  EXPECT_EQ(std::count(fresh.begin(), fresh.end(), 0xEE), (long)fresh.size());
  // The same at the file's end: a segment reading its last byte loads, one more does not.
  std::string lastByte = elf32({{84, 0x100, 8, 8}}, 8);
  EXPECT_EQ(elfLoadSegments((const uint8_t*)lastByte.data(), lastByte.size(), mem.data(), mem.size(), nullptr), 0);
  // 85 + 8 = 93 reads one byte past the 92-byte file.
  std::string oneMore = elf32({{85, 0x100, 8, 8}}, 8);
  EXPECT_EQ(elfLoadSegments((const uint8_t*)oneMore.data(), oneMore.size(), mem.data(), mem.size(), nullptr), -1);
}
