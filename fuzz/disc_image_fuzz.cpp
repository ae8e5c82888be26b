// Any bytes as an ISO 9660 disc image: opened, every folder listed and every
// file read, as the disc service does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/disks/disc_image.h"

using namespace storage;

namespace {

// Folders that hold themselves make the tree endless: the walk is bounded.
int gVisits = 0;

void walk(DiscImageFile* disc, const DiscItem& folder, int depth) {
  if (depth > 8 || ++gVisits > 2000) return;
  std::vector<DiscItem> list;
  if (discImageListIn(disc, folder, list) < 0) return;
  char buf[4096];
  for (const DiscItem& d : list) {
    if (d.folder) {
      walk(disc, d, depth + 1);
    } else {
      for (uint64_t pos = 0; pos < 1u << 16; pos += sizeof buf)
        if (discImageReadIn(disc, d, pos, buf, sizeof buf) <= 0) break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kx_disc_fuzz_" + std::to_string(getpid()) + ".iso";
  // Whole sectors, at least the volume descriptors' worth.
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(std::max<size_t>(18 * 2048, (bytes.size() + 2047) / 2048 * 2048));
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  DiscImageFile* disc = discImageOpen(path);
  if (disc) {
    DiscItem root;
    if (discImageFindIn(disc, {}, root) == 0) {
      gVisits = 0;
      walk(disc, root, 0);
    }
    DiscItem item;
    discImageFindIn(disc, {"DATA", "MOVIE.PSS"}, item);
    discImageClose(disc);
  }
  return 0;
}
