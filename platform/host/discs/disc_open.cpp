// Which container a disc file is, told by its first bytes.
#include <cstring>

#include "platform/host/discs/chd_source.h"
#include "platform/host/discs/cso_source.h"
#include "platform/host/discs/iso_file_source.h"
#include "platform/host/discs/pc_file.h"

namespace discs {

// The file's first eight bytes pick the container; a file shorter than eight bytes leaves head all
// zeros, so no magic matches and it falls through to the ISO opener, which refuses it by size.
std::unique_ptr<SectorSource> openDiscFile(const std::string& path, std::string& why) {
  uint8_t head[8] = {};
  {
    // This descriptor is scoped so it closes before the chosen opener opens the path again on its
    // own.
    PcFile f;
    if (openPcFile(path, f) < 0) {
      why = "cannot be opened";
      return nullptr;
    }
    if (f.size >= sizeof head && readPcFile(f, 0, head, sizeof head) < 0) {
      why = "cannot be read";
      return nullptr;
    }
  }
  if (!memcmp(head, "CISO", 4) || !memcmp(head, "ZISO", 4)) return openCsoFile(path, why);
  if (!memcmp(head, "MComprHD", 8)) return openChdFile(path, why);
  return openIsoFile(path, why);
}

}  // namespace discs
