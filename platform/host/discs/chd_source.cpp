// A CHD as a disc: a DVD's hunks are its sectors in order; a CD's hunks are
// frames, and the disc is its first data track read in its user data.
#include "platform/host/discs/chd_source.h"

#include <cstdio>
#include <cstring>

#include "platform/host/discs/block_source.h"
#include "platform/host/discs/chd_file.h"

namespace discs {
namespace {

constexpr uint32_t kFrameBytes = 2448;

struct ChdDisc : BlockSource {
  ChdFile chd;
  bool cd = false;
  uint64_t firstFrame = 0;  // a CD's data track: its first sector, in frames
  uint64_t frames = 0;
  uint32_t dataAt = 0;      // where the 2048 user bytes start in a frame

  int decodeBlock(uint64_t index, uint8_t* out) override { return readHunk(chd, index, out); }
  uint64_t sourceOf(uint64_t index) override { return hunkSource(chd, index); }
  uint64_t sectorCount() const override { return cd ? frames : BlockSource::sectorCount(); }
  int readSectors(uint64_t lba, uint32_t count, uint8_t* out) override {
    if (!cd) return BlockSource::readSectors(lba, count, out);
    if (lba > frames || count > frames - lba) return -1;
    const uint32_t perHunk = chd.hunkBytes / kFrameBytes;
    for (uint32_t k = 0; k < count; ++k) {
      const uint64_t frame = firstFrame + lba + k;
      const uint8_t* hunk = blockAt(frame / perHunk);
      if (!hunk) return -1;
      memcpy(out + (size_t)k * kSectorBytes, hunk + (frame % perHunk) * kFrameBytes + dataAt, kSectorBytes);
    }
    return 0;
  }
};

// Where a track type keeps its 2048 bytes of user data in a frame; -1 for
// tracks that hold none (audio, form 2).
int userDataAt(const std::string& type) {
  if (type == "MODE1" || type == "MODE2_FORM1") return 0;
  if (type == "MODE1_RAW") return 16;
  if (type == "MODE2" || type == "MODE2_FORM_MIX") return 8;
  if (type == "MODE2_RAW") return 24;
  return -1;
}

// One track's text metadata: "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:1234
// PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0" (the older form stops at FRAMES).
bool readTrack(const std::string& text, std::string& type, uint64_t& frames, uint64_t& pregapFrames) {
  char typeText[32] = {}, pgType[32] = {};
  unsigned track = 0, count = 0, pregap = 0;
  const int n = sscanf(text.c_str(), "TRACK:%u TYPE:%31s SUBTYPE:%*s FRAMES:%u PREGAP:%u PGTYPE:%31s", &track,
                       typeText, &count, &pregap, pgType);
  if (n < 3) return false;
  type = typeText;
  frames = count;
  // A pregap kept in the file ("V" types) comes before the track's first sector.
  pregapFrames = (n >= 5 && pgType[0] == 'V') ? pregap : 0;
  return true;
}

}  // namespace

std::unique_ptr<SectorSource> openChdFile(const std::string& path, std::string& why) {
  auto s = std::make_unique<ChdDisc>();
  if (openChd(path, s->chd, why) < 0) return nullptr;
  s->blockBytes = s->chd.hunkBytes;
  s->blockCount = s->chd.hunkCount;
  s->discBytes = s->chd.logicalBytes;
  std::string track = chdMetadata(s->chd, fourCc("CHT2"));
  if (track.empty()) track = chdMetadata(s->chd, fourCc("CHTR"));
  if (track.empty()) {
    if (s->chd.unitBytes != kSectorBytes || s->chd.hunkBytes % kSectorBytes) {
      why = "is a CHD file that holds no disc the drive reads";
      return nullptr;
    }
    return s;
  }
  std::string type;
  uint64_t frames = 0, pregap = 0;
  const int at = readTrack(track, type, frames, pregap) ? userDataAt(type) : -1;
  if (at < 0 || s->chd.hunkBytes % kFrameBytes || frames <= pregap) {
    why = "is a CHD CD whose first track holds no data the drive reads";
    return nullptr;
  }
  s->cd = true;
  s->dataAt = (uint32_t)at;
  s->firstFrame = pregap;
  s->frames = frames - pregap;
  if ((s->firstFrame + s->frames) * kFrameBytes > s->chd.logicalBytes) {
    why = "is a damaged CHD file (its track runs past its end)";
    return nullptr;
  }
  return s;
}

}  // namespace discs
