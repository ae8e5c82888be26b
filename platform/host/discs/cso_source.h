#pragma once
#include "platform/host/discs/disc_source.h"

namespace discs {
// CSO v1 (deflate), CSO v2 (deflate and lz4) and ZSO (lz4) files.
std::unique_ptr<SectorSource> openCsoFile(const std::string& path, std::string& why);
}
