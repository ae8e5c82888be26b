/*
 * Converts between the 1024-byte HDLoader game header and an HdlGame, at fixed little-endian
 * offsets. Decoding accepts only bytes that begin with the magic, and reads the zero-terminated
 * title and startup, the disc type, three single-byte settings and a table of 12-byte pieces.
 * Encoding zeroes the whole buffer before filling those offsets. Retitling rewrites only the title
 * field of bytes that were already read.
 */
#include "platform/host/disks/hdl_game_header.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace storage {

namespace {

constexpr uint32_t kHdlMagic = 0xDEADFEED;
constexpr uint16_t kHdlVersion = 1;
constexpr size_t kVersion = 0x06, kTitle = 0x08, kCompat = 0xA9, kDmaType = 0xAA, kDmaMode = 0xAB,
                 kStartup = 0xAC, kDiscType = 0xEC, kPieceCount = 0xF0, kPieces = 0xF4, kPieceBytes = 12;
static_assert(kTitle + kHdlTitleBytes < kCompat && kStartup + kHdlStartupBytes <= kDiscType);
// The piece table starts at 0xF4 (244), and 65 entries of 12 bytes take 780 bytes, so the table
// ends exactly at byte 1024.
static_assert(kPieces + kHdlMaxPieces * kPieceBytes <= kHdlHeaderSize);

std::string field(const uint8_t* p, size_t cap) {
  const char* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, cap));
}

// The size must be below cap so that a terminating zero stays inside the field: a 159-character
// title fits 160 bytes, but one of 160 characters does not. A string with an embedded zero is
// refused because decoding would cut it there.
bool fits(const std::string& s, size_t cap) { return s.size() < cap && s.find('\0') == std::string::npos; }

}  // namespace

bool decodeHdlHeader(const uint8_t h[kHdlHeaderSize], HdlGame& game) {
  if (loadLe32(h) != kHdlMagic) return false;
  game.title = field(h + kTitle, kHdlTitleBytes);
  game.startup = field(h + kStartup, kHdlStartupBytes);
  game.discType = loadLe32(h + kDiscType);
  game.compatFlags = h[kCompat];
  game.dmaType = h[kDmaType];
  game.dmaMode = h[kDmaMode];
  // The count is clamped so that a corrupt value cannot read past the 65-entry table.
  const size_t count = std::min<size_t>(loadLe32(h + kPieceCount), kHdlMaxPieces);
  game.pieces.clear();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = h + kPieces + kPieceBytes * i;
    game.pieces.push_back({loadLe32(e), loadLe32(e + 4), loadLe32(e + 8)});
  }
  return true;
}

bool encodeHdlHeader(const HdlGame& game, uint8_t h[kHdlHeaderSize]) {
  if (game.title.empty() || !fits(game.title, kHdlTitleBytes) || !fits(game.startup, kHdlStartupBytes) ||
      game.pieces.size() > kHdlMaxPieces)
    return false;
  memset(h, 0, kHdlHeaderSize);
  storeLe32(h, kHdlMagic);
  storeLe16(h + kVersion, kHdlVersion);
  memcpy(h + kTitle, game.title.data(), game.title.size());
  h[kCompat] = game.compatFlags;
  h[kDmaType] = game.dmaType;
  h[kDmaMode] = game.dmaMode;
  memcpy(h + kStartup, game.startup.data(), game.startup.size());
  storeLe32(h + kDiscType, game.discType);
  storeLe32(h + kPieceCount, (uint32_t)game.pieces.size());
  for (size_t i = 0; i < game.pieces.size(); ++i) {
    uint8_t* e = h + kPieces + kPieceBytes * i;
    storeLe32(e, game.pieces[i].discSector);
    storeLe32(e + 4, game.pieces[i].lba);
    storeLe32(e + 8, game.pieces[i].bytes);
  }
  return true;
}

bool retitleHdlHeader(uint8_t h[kHdlHeaderSize], const std::string& title) {
  if (title.empty() || !fits(title, kHdlTitleBytes)) return false;
  memset(h + kTitle, 0, kHdlTitleBytes);
  memcpy(h + kTitle, title.data(), title.size());
  return true;
}

}  // namespace storage
