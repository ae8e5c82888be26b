// A CHD v5 file: its header, its hunk map (compressed or not) and the
// hunks themselves, each decompressed on its own and checked against the
// CRC16 the map keeps for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/discs/pc_file.h"

namespace discs {

constexpr uint32_t kChdHeaderBytes = 124;

// Four-character codec names as the header keeps them.
constexpr uint32_t fourCc(const char (&s)[5]) {
  return (uint32_t)(uint8_t)s[0] << 24 | (uint32_t)(uint8_t)s[1] << 16 | (uint32_t)(uint8_t)s[2] << 8 | (uint8_t)s[3];
}

struct ChdFile {
  PcFile file;
  uint32_t codecs[4] = {};
  uint64_t logicalBytes = 0;
  uint64_t mapOffset = 0;
  uint64_t metaOffset = 0;
  uint32_t hunkBytes = 0;
  uint32_t unitBytes = 0;
  uint64_t hunkCount = 0;
  // Twelve bytes a hunk: how it is kept, its stored length (24 bits), its
  // offset or source (48 bits), the CRC16 of its bytes.
  std::vector<uint8_t> map;
  // The file's stretches that hold no hunk data: the header and the map.
  uint64_t mapEnd = 0;
  std::vector<uint8_t> packed;  // one stored hunk, reused
};

// Opens path as a CHD v5 and reads its map: 0, or negative with `why` in
// words for the user.
int openChd(const std::string& path, ChdFile& chd, std::string& why);
// Hunk `index` decompressed into out (hunkBytes): 0, or negative when it
// is damaged.
int readHunk(ChdFile& chd, uint64_t index, uint8_t* out);
// The hunk whose bytes hunk `index` holds: the end of its chain of copies,
// or `index` itself when the chain is damaged (readHunk then fails).
uint64_t hunkSource(const ChdFile& chd, uint64_t index);
// The metadata entry with `tag` (the first of them): its bytes, or "" when
// there is none.
std::string chdMetadata(const ChdFile& chd, uint32_t tag);

uint16_t crc16(const uint8_t* data, size_t size);

}  // namespace discs
