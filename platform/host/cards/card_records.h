// The memory card's on-card records, read and written only here: the
// 512-byte directory entry (the card image's folders and the folder card's
// meta files) and the superblock (the image's first page and the folder
// card's superblock file).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/card_types.h"

namespace storage {

constexpr size_t kCardEntryBytes = 512;
constexpr size_t kCardEntryName = 32;
constexpr uint16_t kCardEntryExists = 0x8000;
// An 8 MB card in 1 KiB clusters: the folder card, and an image of no card size.
constexpr uint32_t kCardClustersPerCard = 8192;

// A directory entry over its bytes (the bytes it does not name are kept).
struct ImageEntry {
  std::array<uint8_t, kCardEntryBytes> raw{};
  uint16_t mode() const;
  uint32_t length() const;
  uint32_t cluster() const;
  CardDateTime created() const;
  CardDateTime modified() const;
  uint32_t attr() const;
  std::string name() const;
  bool exists() const { return (mode() & kCardEntryExists) != 0; }
  bool folder() const { return (mode() & kCardAttrFolder) != 0; }
  void setMode(uint16_t v);
  void setLength(uint32_t v);
  void setCluster(uint32_t v);
  void setDirEntry(uint32_t v);
  void setCreated(const CardDateTime& t);
  void setModified(const CardDateTime& t);
  void setAttr(uint32_t v);
  void setName(const std::string& n);
};

// The same entry as the folder card keeps it in a meta file: no cluster, no
// reserved byte in the time stamps.
struct CardRawEntry {
  uint16_t mode = 0;
  uint32_t length = 0;
  CardDateTime created{};
  CardDateTime modified{};
  uint32_t attrWord = 0;
  char name[kCardEntryName + 1] = {};
};
void encodeRawEntry(const CardRawEntry& e, uint8_t out[kCardEntryBytes]);
// False unless the entry is live: the "exists" bit, exactly one of the kind
// bits and a name.
bool decodeRawEntry(const uint8_t in[kCardEntryBytes], CardRawEntry& e);

// The superblock's fields this program reads.
struct CardSuperblock {
  uint32_t clusters = 0;
  uint32_t allocOffset = 0;
  uint32_t allocEnd = 0;
  uint32_t rootCluster = 0;
  std::array<uint32_t, 32> ifc{};
  uint8_t type = 0;
};
constexpr size_t kCardSuperblockFields = 0x152;
// False when the bytes are no superblock of 512-byte pages in 2-page clusters.
bool decodeCardSuperblock(const uint8_t* sb, CardSuperblock& out);
// A fresh card of `clusters` 1 KiB clusters: one indirect cluster (8) before
// its FAT, the last two erase blocks kept as the card's backup blocks.
// Writes the first kCardSuperblockFields bytes; the rest is left as it is.
void encodeCardSuperblock(uint32_t clusters, uint8_t* sb);

}  // namespace storage
