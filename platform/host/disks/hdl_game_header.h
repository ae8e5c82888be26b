// The HDLoader game header: 1024 bytes that the PC injector puts 0x808
// sectors into a game partition and the console's loaders read. The folder
// disk keeps the same bytes in a file of the partition's folder; both read
// and write them only here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace storage {

constexpr size_t kHdlHeaderSize = 1024;
constexpr uint32_t kHdlDvd = 0x14;
constexpr uint32_t kHdlCd = 0x12;
// The title field as the injector's rename clears it; a title keeps its
// terminating zero inside it.
constexpr size_t kHdlTitleBytes = 160;
constexpr size_t kHdlStartupBytes = 60;
constexpr size_t kHdlMaxPieces = 65;

// One run of the game's data: where it sits in the disc image (2048-byte
// sectors), its first sector on the disk and its length in bytes.
struct HdlPiece {
  uint32_t discSector = 0;
  uint32_t lba = 0;
  uint32_t bytes = 0;
};
struct HdlGame {
  std::string title;
  std::string startup;
  uint32_t discType = 0;  // kHdlDvd, kHdlCd
  uint8_t compatFlags = 0;
  uint8_t dmaType = 0x40;
  uint8_t dmaMode = 4;
  std::vector<HdlPiece> pieces;
};

// False when the bytes are not a game header. A piece count past the
// table's room reads as that many pieces.
bool decodeHdlHeader(const uint8_t h[kHdlHeaderSize], HdlGame& game);
// A fresh header; false when the title (empty or too long), the startup
// name or the pieces do not fit.
bool encodeHdlHeader(const HdlGame& game, uint8_t h[kHdlHeaderSize]);
// The title of an existing header, the rest left as it is; false when the
// title is empty or does not fit.
bool retitleHdlHeader(uint8_t h[kHdlHeaderSize], const std::string& title);

}  // namespace storage
