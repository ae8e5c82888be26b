// Any bytes as an ISO 9660 disc image: opened, every folder listed and every
// file copied out, as the disc service and a paste off the disc do: each file
// is read whole twice, in the paste's large chunks and in small odd ones,
// and both copies must be the same bytes, never more than the file's size,
// and the file must be found again by its path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/disks/disc_image.h"

using namespace storage;

namespace {

// Folders that hold themselves make the tree endless: the walk is bounded.
int gVisits = 0;

constexpr uint64_t kMaxCopy = 1u << 16;

// Up to kMaxCopy bytes of a file in chunks of `chunk`; stops at the first
// read that gives nothing.
std::string copyOut(DiscImageFile* disc, const DiscItem& d, uint32_t chunk) {
  std::string out;
  std::vector<char> buf(chunk);
  const uint64_t want = std::min<uint64_t>(d.size, kMaxCopy);
  while (out.size() < want) {
    const uint32_t n = (uint32_t)std::min<uint64_t>(chunk, want - out.size());
    const int got = discImageReadIn(disc, d, out.size(), buf.data(), n);
    if (got <= 0) break;
    if ((uint32_t)got > n) abort();
    out.append(buf.data(), (size_t)got);
  }
  return out;
}

void walk(DiscImageFile* disc, const DiscItem& folder, std::vector<std::string>& path, int depth) {
  if (depth > 8 || ++gVisits > 2000) return;
  std::vector<DiscItem> list;
  if (discImageListIn(disc, folder, list) < 0) return;
  for (const DiscItem& d : list) {
    path.push_back(d.name);
    if (d.folder) {
      walk(disc, d, path, depth + 1);
    } else {
      const std::string big = copyOut(disc, d, 125000), small = copyOut(disc, d, 777);
      if (big != small || big.size() > d.size) abort();
      // Past the end there is nothing.
      char c;
      if (discImageReadIn(disc, d, d.size, &c, 1) > 0) abort();
      DiscItem again;
      if (discImageFindIn(disc, path, again) == 0 && !again.folder && again.lsn == d.lsn && again.size == d.size &&
          copyOut(disc, again, 4096) != big)
        abort();
    }
    path.pop_back();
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
      std::vector<std::string> path;
      walk(disc, root, path, 0);
    }
    DiscItem item;
    discImageFindIn(disc, {"DATA", "MOVIE.PSS"}, item);
    discImageClose(disc);
  }
  return 0;
}
