// A plain ISO file: the sectors as they lie in the file.
#include "platform/host/discs/iso_file_source.h"

#include "platform/host/discs/pc_file.h"

namespace discs {
namespace {

struct IsoFileSource : SectorSource {
  PcFile file;
  // A tail shorter than one sector is not counted, though the opener already refuses such files.
  uint64_t sectorCount() const override { return file.size / kSectorBytes; }
  int readSectors(uint64_t lba, uint32_t count, uint8_t* out) override {
    // The subtraction keeps lba + count from overflowing; count may equal sectorCount() - lba
    // exactly.
    if (lba > sectorCount() || count > sectorCount() - lba) return -1;
    return readPcFile(file, lba * kSectorBytes, out, (size_t)count * kSectorBytes);
  }
};

}  // namespace

std::unique_ptr<SectorSource> openIsoFile(const std::string& path, std::string& why) {
  auto s = std::make_unique<IsoFileSource>();
  if (openPcFile(path, s->file) < 0) {
    why = "cannot be opened";
    return nullptr;
  }
  // A file of fewer than 17 sectors cannot hold the volume descriptors, which start at sector 16.
  if (s->file.size < 17ull * kSectorBytes || s->file.size % kSectorBytes != 0) {
    why = "is not an ISO 9660 disc image";
    return nullptr;
  }
  return s;
}

}  // namespace discs
