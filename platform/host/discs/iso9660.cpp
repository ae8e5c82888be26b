#include "platform/bytes.h"
#include "platform/host/discs/iso9660.h"

#include <cstring>

namespace discs {
namespace {

constexpr uint32_t kFirstDescriptor = 16;
// Past this many descriptors without a primary one, the disc is no ISO 9660 disc.
constexpr uint32_t kMaxDescriptors = 32;


// Recorded as the disc's local time with its offset from UTC in quarter
// hours; shown in the PC's own zone.
struct tm timeOf(const uint8_t* d) {
  struct tm t {};
  t.tm_year = d[0];
  t.tm_mon = d[1] ? d[1] - 1 : 0;
  t.tm_mday = d[2] ? d[2] : 1;
  t.tm_hour = d[3];
  t.tm_min = d[4];
  t.tm_sec = d[5];
  const int offsetQuarters = (int8_t)d[6];
  time_t utc = timegm(&t) - (time_t)offsetQuarters * 15 * 60;
  struct tm local {};
  if (!localtime_r(&utc, &local)) return t;
  return local;
}

// A Rock Ridge name ("NM" entries in the record's system use area, after
// the name and its padding byte), "" when the record has none. Names kept
// in a continuation area elsewhere on the disc are not followed.
std::string rockRidgeName(const uint8_t* r) {
  const uint32_t end = r[0];
  uint32_t at = 33u + r[32] + (r[32] % 2 == 0 ? 1 : 0);
  std::string name;
  bool more = false;
  while (at + 4 <= end) {
    const uint32_t length = r[at + 2];
    if (length < 4 || at + length > end) break;
    if (r[at] == 'S' && r[at + 1] == 'T') break;
    if (r[at] == 'N' && r[at + 1] == 'M' && length >= 5) {
      const uint8_t flags = r[at + 4];
      // "." and ".." forms, and the host name, are not a file's name.
      if (!(flags & 0x26)) name.append(reinterpret_cast<const char*>(r + at + 5), length - 5);
      more = flags & 0x01;
      if (!more) break;
    }
    at += length;
  }
  return name;
}

IsoRecord recordOf(const uint8_t* r) {
  IsoRecord e;
  e.lsn = loadLe32(r + 2);
  e.size = loadLe32(r + 10);
  e.folder = (r[25] & 0x02) != 0;
  e.modified = timeOf(r + 18);
  e.name = rockRidgeName(r);
  if (e.name.empty()) e.name.assign(reinterpret_cast<const char*>(r + 33), r[32]);
  return e;
}

}  // namespace

int readIsoRoot(SectorSource& disc, IsoRecord& root) {
  uint8_t sector[kSectorBytes];
  for (uint32_t k = 0; k < kMaxDescriptors; ++k) {
    if (disc.readSectors(kFirstDescriptor + k, 1, sector) < 0) return -1;
    if (memcmp(sector + 1, "CD001", 5) != 0) return -1;
    if (sector[0] == 255) return -1;  // the set's terminator, and no primary descriptor
    if (sector[0] != 1) continue;
    const uint8_t* r = sector + 156;
    if (r[0] < 34 || r[32] != 1) return -1;
    root = recordOf(r);
    root.name = std::string(1, '/');
    root.folder = true;
    return 0;
  }
  return -1;
}

int readIsoFolder(SectorSource& disc, const IsoRecord& folder, std::vector<IsoRecord>& out) {
  out.clear();
  if (folder.size > kMaxIsoFolderBytes) return -1;
  const uint32_t sectors = (folder.size + kSectorBytes - 1) / kSectorBytes;
  if ((uint64_t)folder.lsn + sectors > disc.sectorCount()) return -1;
  uint8_t sector[kSectorBytes];
  for (uint32_t k = 0; k < sectors; ++k) {
    if (disc.readSectors(folder.lsn + k, 1, sector) < 0) return -1;
    for (uint32_t at = 0; at < kSectorBytes;) {
      const uint32_t length = sector[at];
      if (length == 0) break;  // the rest of the sector is padding
      if (length < 33 || at + length > kSectorBytes || 33u + sector[at + 32] > length) return -1;
      const uint8_t* r = sector + at;
      at += length;
      const uint8_t nameLength = r[32];
      // "." and ".." are one byte, 0 and 1.
      if (nameLength == 0 || (nameLength == 1 && r[33] <= 1)) continue;
      if (out.size() < kMaxIsoFolderRecords) out.push_back(recordOf(r));
    }
  }
  return 0;
}

}  // namespace discs
