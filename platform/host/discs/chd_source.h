#pragma once
#include "platform/host/discs/disc_source.h"

namespace discs {
// CHD v5 files: a DVD's sectors, or a CD's data track in its 2048-byte user data.
std::unique_ptr<SectorSource> openChdFile(const std::string& path, std::string& why);
}
