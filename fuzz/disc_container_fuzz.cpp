// Any bytes as a compressed disc file (CSO, ZSO or CHD, as the first bytes
// say): opened, and its first sectors read one at a time and in runs. A
// sector either reads or fails; the same sector reads the same both ways,
// and what a failed run leaves is never more than asked.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/discs/disc_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kx_container_fuzz_" + std::to_string(getpid());
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  std::string why;
  auto disc = discs::openDiscFile(path, why);
  if (!disc) {
    if (why.empty()) abort();  // a refusal always says why
    return 0;
  }
  const uint64_t n = std::min<uint64_t>(disc->sectorCount(), 96);
  std::vector<uint8_t> one(discs::kSectorBytes), run(discs::kSectorBytes * 8 + 1, 0xA5);
  for (uint64_t lba = 0; lba < n; lba += 8) {
    const uint32_t count = (uint32_t)std::min<uint64_t>(8, n - lba);
    const bool runOk = disc->readSectors(lba, count, run.data()) == 0;
    if (run.back() != 0xA5) abort();
    for (uint32_t k = 0; k < count; ++k) {
      const bool ok = disc->readSectors(lba + k, 1, one.data()) == 0;
      if (runOk && (!ok || memcmp(one.data(), run.data() + k * discs::kSectorBytes, discs::kSectorBytes) != 0)) abort();
    }
  }
  // Past the end there is nothing.
  if (disc->readSectors(disc->sectorCount(), 1, one.data()) == 0) abort();
  return 0;
}
