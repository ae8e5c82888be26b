// HDLoader games on the folder disk: a game partition's folder holds the
// disc as game.iso and the game header as hdloader_header.bin, written last;
// while an install is under way the folder also holds its record.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/host/discs/disc_source.h"
#include "platform/host/disks/hdl_install.h"

namespace storage {

struct GameInstall;
int folderInstallGame(GameInstall& job, discs::SectorSource& disc, const HdlGame& game, uint64_t bytes);
int folderGameDisc(const std::string& game, std::unique_ptr<discs::SectorSource>& out);
int folderSettleInstalls(std::vector<std::string>& removed);

}  // namespace storage
