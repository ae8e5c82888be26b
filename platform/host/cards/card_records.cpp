/*
 * Reads and writes the card's 512-byte directory entries and the leading fields of its superblock
 * at fixed little-endian byte offsets. ImageEntry wraps an entry's bytes with one getter and
 * setter per field, and each setter writes only its own field, so bytes it does not name stay as
 * loaded. encodeRawEntry and decodeRawEntry go between those bytes and CardRawEntry, the form
 * without a cluster. decodeCardSuperblock and encodeCardSuperblock do the same for the superblock.
 */
#include "platform/host/cards/card_records.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace storage {

namespace {

// Byte offsets inside one entry; the name field starts at 0x40 and runs 32 bytes, and the
// static_assert keeps it within the 512-byte entry.
constexpr size_t kMode = 0x00, kLength = 0x04, kCreated = 0x08, kCluster = 0x10, kDirEntry = 0x14,
                 kModified = 0x18, kAttr = 0x20, kName = 0x40;
static_assert(kName + kCardEntryName <= kCardEntryBytes);

constexpr char kMagic[] = "Sony PS2 Memory Card Format ";
constexpr char kVersion[] = "1.2.0.0";
// Superblock offsets: the 32 ifc words run from 0x50 to 0xD0, the bad-block words from 0xD0 to
// kType, and kFlags at 0x151 is the last byte written, which is why kCardSuperblockFields is
// 0x152.
constexpr size_t kVersionAt = 0x1C, kVersionBytes = 12, kPageBytes = 0x28, kPagesPerCluster = 0x2A,
                 kPagesPerBlock = 0x2C, kClusters = 0x30, kAllocOffset = 0x34, kAllocEnd = 0x38, kRoot = 0x3C,
                 kBackup1 = 0x40, kBackup2 = 0x44, kIfc = 0x50, kBadBlocks = 0xD0, kType = 0x150, kFlags = 0x151;
constexpr uint16_t kPageData = 512;
// 1024 / 4 = 256 words per cluster, used below to size the FAT area from the cluster count.
constexpr uint32_t kPerCluster = 1024 / 4;  // FAT words in a cluster

}  // namespace

uint16_t ImageEntry::mode() const { return loadLe16(&raw[kMode]); }
uint32_t ImageEntry::length() const { return loadLe32(&raw[kLength]); }
uint32_t ImageEntry::cluster() const { return loadLe32(&raw[kCluster]); }
uint32_t ImageEntry::attr() const { return loadLe32(&raw[kAttr]); }
CardDateTime ImageEntry::created() const { return loadCardTime(&raw[kCreated]); }
CardDateTime ImageEntry::modified() const { return loadCardTime(&raw[kModified]); }
std::string ImageEntry::name() const {
  const char* p = reinterpret_cast<const char*>(&raw[kName]);
  // strnlen stops at 32 bytes, so a name filling the whole field with no NUL still ends at the
  // field's end.
  return std::string(p, strnlen(p, kCardEntryName));
}
void ImageEntry::setMode(uint16_t v) { storeLe16(&raw[kMode], v); }
void ImageEntry::setLength(uint32_t v) { storeLe32(&raw[kLength], v); }
void ImageEntry::setCluster(uint32_t v) { storeLe32(&raw[kCluster], v); }
void ImageEntry::setDirEntry(uint32_t v) { storeLe32(&raw[kDirEntry], v); }
void ImageEntry::setAttr(uint32_t v) { storeLe32(&raw[kAttr], v); }
void ImageEntry::setCreated(const CardDateTime& t) { storeCardTime(&raw[kCreated], t); }
void ImageEntry::setModified(const CardDateTime& t) { storeCardTime(&raw[kModified], t); }
void ImageEntry::setName(const std::string& n) {
  // The field is cleared first so a shorter name leaves no bytes of an older one; a name over 32
  // bytes is cut to 32 and then has no NUL.
  memset(&raw[kName], 0, kCardEntryName);
  memcpy(&raw[kName], n.data(), std::min(n.size(), kCardEntryName));
}

void encodeRawEntry(const CardRawEntry& e, uint8_t out[kCardEntryBytes]) {
  // Starts from an all-zero entry, so the cluster, the dirEntry word and every byte no setter
  // names are written as zero.
  ImageEntry entry;
  CardDateTime created = e.created, modified = e.modified;
  created.reserved = modified.reserved = 0;
  entry.setMode(e.mode);
  entry.setLength(e.length);
  entry.setCreated(created);
  entry.setModified(modified);
  entry.setAttr(e.attrWord);
  entry.setName(std::string(e.name, strnlen(e.name, kCardEntryName)));
  memcpy(out, entry.raw.data(), kCardEntryBytes);
}

bool decodeRawEntry(const uint8_t in[kCardEntryBytes], CardRawEntry& e) {
  ImageEntry entry;
  memcpy(entry.raw.data(), in, kCardEntryBytes);
  e = CardRawEntry{};
  e.mode = entry.mode();
  e.length = entry.length();
  e.created = entry.created();
  e.modified = entry.modified();
  e.created.reserved = e.modified.reserved = 0;
  e.attrWord = entry.attr();
  // The name is copied as raw bytes and terminated at index 32, so it ends at its first NUL or
  // after all 32 bytes.
  memcpy(e.name, in + kName, kCardEntryName);
  e.name[kCardEntryName] = '\0';
  const bool folder = (e.mode & kCardAttrFolder) != 0, file = (e.mode & kCardAttrFile) != 0;
  // e is filled even when this returns false.
  return (e.mode & kCardEntryExists) != 0 && folder != file && e.name[0] != '\0';
}

bool decodeCardSuperblock(const uint8_t* sb, CardSuperblock& out) {
  if (memcmp(sb, kMagic, sizeof kMagic - 1) != 0) return false;
  // Only the magic prefix (without its NUL), the 512-byte page and the 2-page cluster are checked;
  // the other fields are taken as they stand.
  if (loadLe16(sb + kPageBytes) != kPageData || loadLe16(sb + kPagesPerCluster) != 2) return false;
  out.clusters = loadLe32(sb + kClusters);
  out.allocOffset = loadLe32(sb + kAllocOffset);
  out.allocEnd = loadLe32(sb + kAllocEnd);
  out.rootCluster = loadLe32(sb + kRoot);
  for (size_t i = 0; i < out.ifc.size(); ++i) out.ifc[i] = loadLe32(sb + kIfc + 4 * i);
  out.type = sb[kType];
  return true;
}

void encodeCardSuperblock(uint32_t clusters, uint8_t* sb) {
  // Example: 8192 clusters give 1024 erase blocks, allocOffset 9 + 8192 / 256 = 41, allocEnd 8192
  // - 41 - 16 = 8135 (kCardDefaultAllocEnd), and backup blocks 1023 and 1022.
  const uint32_t eraseBlocks = clusters / 8;  // 16 pages of 512 bytes each
  const uint32_t allocOffset = 9 + clusters / kPerCluster;
  memcpy(sb, kMagic, sizeof kMagic - 1);
  // The version field is zeroed over its 12 bytes before the 7-character text goes in, so it stays
  // NUL-padded.
  memset(sb + kVersionAt, 0, kVersionBytes);
  memcpy(sb + kVersionAt, kVersion, sizeof kVersion - 1);
  storeLe16(sb + kPageBytes, kPageData);
  storeLe16(sb + kPagesPerCluster, 2);
  storeLe16(sb + kPagesPerBlock, 16);
  storeLe16(sb + kPagesPerBlock + 2, 0xFF00);
  storeLe32(sb + kClusters, clusters);
  storeLe32(sb + kAllocOffset, allocOffset);
  storeLe32(sb + kAllocEnd, clusters - allocOffset - 16);
  storeLe32(sb + kRoot, 0);
  storeLe32(sb + kBackup1, eraseBlocks - 1);
  storeLe32(sb + kBackup2, eraseBlocks - 2);
  // The gap after the second backup word and the whole ifc table are zeroed before ifc[0] is set,
  // so a reused buffer leaves nothing behind there.
  memset(sb + kBackup2 + 4, 0, kIfc - (kBackup2 + 4));
  memset(sb + kIfc, 0, kBadBlocks - kIfc);
  storeLe32(sb + kIfc, 8);
  for (size_t i = kBadBlocks; i < kType; i += 4) storeLe32(sb + i, 0xFFFFFFFF);
  sb[kType] = 2;
  sb[kFlags] = 0x2B;
}

}  // namespace storage
