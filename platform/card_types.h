// The memory-card service's directory record, which the browser also uses for
// every other device and the save-transfer formats store byte for byte. The
// layout is fixed and little-endian.
#pragma once
#include <cstdint>

#include "platform/bytes.h"

// A card time stamp: the console's clock (Japan time) as the card keeps it.
struct CardDateTime {
  uint8_t reserved;
  uint8_t sec;
  uint8_t min;
  uint8_t hour;
  uint8_t day;
  uint8_t month;
  uint16_t year;
};
static_assert(sizeof(CardDateTime) == 8);

struct CardFileInfo {
  CardDateTime created;
  CardDateTime modified;
  uint32_t size;        // bytes for a file; the number of entries for a folder
  uint16_t attributes;  // 0x0020 folder, 0x0010 file, plus the card's other bits
  uint16_t reserved1;
  uint32_t reserved2;
  uint32_t reserved3;
  uint8_t entryName[32];  // not necessarily terminated
};
static_assert(sizeof(CardFileInfo) == 64);

// The attribute words that stand in for entries of devices without card
// attributes, and that a card gives to ordinary folders and files.
constexpr uint16_t kCardFolderAttributes = 0x8427;
constexpr uint16_t kCardFileAttributes = 0x8497;
constexpr uint16_t kCardAttrFolder = 0x0020;
constexpr uint16_t kCardAttrFile = 0x0010;

// The card's 8-byte time stamp, as the card, the save-transfer files and the
// folder card's meta files all store it (platform/bytes.h for the fields).
inline void storeCardTime(uint8_t* p, const CardDateTime& t) {
  p[0] = t.reserved;
  p[1] = t.sec;
  p[2] = t.min;
  p[3] = t.hour;
  p[4] = t.day;
  p[5] = t.month;
  storeLe16(p + 6, t.year);
}
inline CardDateTime loadCardTime(const uint8_t* p) {
  return CardDateTime{p[0], p[1], p[2], p[3], p[4], p[5], loadLe16(p + 6)};
}
