// HDLoader games on the console's hard-disk image (console.cfg's hdd0):
// installed from a disc image file, written back out as an ISO, opened as a
// read-only disc, and the leftovers of a stopped install settled at start.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/discs/disc_source.h"
#include "platform/host/disks/hdl_install.h"

namespace storage {

struct GameInstall {
  std::string source;     // the disc image's PC path (ISO, CSO, ZSO, CHD)
  std::string title;      // empty: the startup file's name
  uint32_t discType = 0;  // 0: CD for a CHD CD, else DVD
  HdlProgress progress;
  // What became of it, for the user.
  std::string partition;
  std::string why;
  uint64_t needMb = 0, freeMb = 0;
};
int imageInstallGame(GameInstall& job);

// The game by title or partition name: its data pieces, the disc's size.
int imageGameDisc(const std::string& game, std::unique_ptr<discs::SectorSource>& out);
// The game written out as a plain ISO at a PC path: complete under its name
// or not there (a part file is renamed over it once synced).
int imageExtractGame(const std::string& game, const std::string& pcPath, const HdlProgress& progress,
                     std::string& why);

// At start: removes what an install a stopped run left (the names in
// `removed`); a game partition with no header that no install of ours
// marked stays, listed as damaged, for the user to remove.
int settleImageInstalls(std::vector<std::string>& removed);

}  // namespace storage
