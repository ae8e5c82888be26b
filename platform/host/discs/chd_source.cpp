#include "platform/host/discs/chd_source.h"

namespace discs {
std::unique_ptr<SectorSource> openChdFile(const std::string& path, std::string& why) {
  why = "is a CHD file, which is not read yet";
  return nullptr;
}
}  // namespace discs
