// HDLoader games made, read back and settled on a hard-disk image: a disc
// (any sector source) installed as a game partition the way the PC injector
// lays one out, a game's data pieces read back as a disc, and the leftovers
// of an install that was stopped removed at the next start.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/discs/disc_source.h"
#include "platform/host/disks/apa_image.h"

namespace storage {

constexpr uint16_t kApaTypeGame = 0x1337;

// What a disc says about itself: its startup file (SYSTEM.CNF's BOOT2, as
// "SLUS_123.45"), its size and, for a dual-layer DVD, where layer 1 starts.
struct HdlDisc {
  std::string startup;
  uint64_t bytes = 0;
  uint32_t discType = kHdlDvd;
  uint32_t layerBreak = 0;
};
int hdlReadDisc(discs::SectorSource& disc, HdlDisc& out);

// The partition name of a game: "PP." + "SLUS-12345" + ".." + the title
// upper-cased with every other character "_", cut to 31 characters.
std::string hdlPartitionName(const std::string& startup, const std::string& title);

// Where a game of discBytes goes: 128 MB chunks, the first free ones first,
// merged into aligned power-of-two pieces. kFioErrNoSpace (with the sizes
// filled in for the user) when it does not fit.
struct HdlPlace {
  std::vector<PfsSpan> pieces;
  uint64_t needMb = 0;
  uint64_t freeMb = 0;
};
int hdlPlan(const ApaTable& t, uint64_t discBytes, HdlPlace& out);

// Told after each block with the bytes done; false stops the install there.
using HdlProgress = std::function<bool(uint64_t done, uint64_t total)>;
constexpr int kHdlCancelled = -125;

// Installs the disc as a game: the partitions, the data, the attribute
// area, and last (after the data is synced) the game header that makes the
// partition a game to every reader. Until then the header's place holds a
// record that this install is under way, so that the next start removes
// what a stopped one left. A failure or a cancel removes the partitions it
// made. The partition's name in `partition`; the game's pieces are the
// install's own (any given are ignored).
int hdlInstall(HddImage& img, discs::SectorSource& disc, const HdlGame& game, uint32_t layerBreak, int64_t now,
               const HdlProgress& progress, std::string& partition);

// The pieces of a game's data in disc order, checked against its partitions.
int hdlPieces(const HddImage& img, const ApaTable& t, const ApaEntry& main, std::vector<HdlPiece>& out);

// A game's data as a read-only disc; the image stays open while it lives.
std::unique_ptr<discs::SectorSource> hdlGameDisc(HddImage img, std::vector<HdlPiece> pieces);

// Removes the partitions of every install a stopped run left (the record in
// the header's place); a game partition without a header and without that
// record is someone else's and stays (listed as damaged). The names removed.
int hdlSettle(HddImage& img, std::vector<std::string>& removed);

}  // namespace storage
