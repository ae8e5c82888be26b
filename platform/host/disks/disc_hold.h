// A disc the console puts in the drive for a while (an installed game being
// browsed), in place of the one console.cfg names.
#pragma once
#include <memory>

#include "platform/host/discs/disc_source.h"

namespace storage {
// Puts the disc in the drive until the next call (nullptr takes it out).
void discImageHold(std::unique_ptr<discs::SectorSource> sectors);
}  // namespace storage
