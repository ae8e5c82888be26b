// ISO 9660 folders read over any sector source: the volume descriptor's root
// and the records of one folder, each checked before it is believed.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host/discs/disc_source.h"

namespace discs {

struct IsoRecord {
  std::string name;  // as recorded: "SYSTEM.CNF;1", or its Rock Ridge name
  bool folder = false;
  uint32_t lsn = 0;
  uint32_t size = 0;
  struct tm modified {};  // the PC's local time, as the disc's own zone says
};

// No folder on a disc holds more; a damaged one claiming more is cut there.
constexpr size_t kMaxIsoFolderRecords = 4096;
// No real folder comes near; a damaged record could claim gigabytes.
constexpr uint32_t kMaxIsoFolderBytes = 1u << 20;

// The root folder's record from the primary volume descriptor.
int readIsoRoot(SectorSource& disc, IsoRecord& root);
// A folder's records, without "." and "..": negative when its extent lies
// past the disc, is larger than any folder, or a record does not lie inside
// its sector or does not hold its name.
int readIsoFolder(SectorSource& disc, const IsoRecord& folder, std::vector<IsoRecord>& out);

}  // namespace discs
