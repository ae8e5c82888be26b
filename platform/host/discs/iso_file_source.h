/*
 * Declares the opener for images kept uncompressed, sector by sector.
 */
#pragma once
#include "platform/host/discs/disc_source.h"

namespace discs {
std::unique_ptr<SectorSource> openIsoFile(const std::string& path, std::string& why);
}
