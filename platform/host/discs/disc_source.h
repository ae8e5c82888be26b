// A disc as a run of 2048-byte sectors, whatever holds it: a plain ISO file,
// a CSO/ZSO file, a CHD (DVD or a CD's data track), or any other reader. The
// ISO 9660 reading sits on top and never sees the container.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace discs {

constexpr uint32_t kSectorBytes = 2048;

struct SectorSource {
  virtual ~SectorSource() = default;
  // Whole sectors on the disc.
  virtual uint64_t sectorCount() const = 0;
  // `count` sectors from `lba` into out (count * 2048 bytes): 0, or a
  // negative error when any of them cannot be had (a damaged block reads as
  // an error, never as made-up bytes).
  virtual int readSectors(uint64_t lba, uint32_t count, uint8_t* out) = 0;
};

// The PC file at `path` as a disc, its container told by its content (never
// by its name). nullptr, with `why` saying what is wrong in words for the
// user, when it is none this reader knows or is damaged past opening.
std::unique_ptr<SectorSource> openDiscFile(const std::string& path, std::string& why);

}  // namespace discs
