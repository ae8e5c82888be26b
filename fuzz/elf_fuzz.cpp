// Any bytes as a program image: placed only inside memory, or refused.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> memory(1 << 20);
  uint64_t entry = 0;
  elfLoadSegments(data, size, memory.data(), memory.size(), &entry);
  return 0;
}
