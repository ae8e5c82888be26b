// The console's executable format: checks an ELF image and places its
// loadable segments in memory. Used by the hand-off, the loader and the
// console's own program loading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies each loadable segment of a 32- or 64-bit little-endian executable
// (type 2) to its address in `memory` and zero-fills it to its memory size.
// Refuses (-1, memory untouched) anything that is not an executable or whose
// headers point outside the file or outside memory.
// elfMachine answers the ELF machine number, or -1 for a non-ELF image.
namespace elfdetail {
template <typename T>
bool readAt(const uint8_t* data, size_t size, uint64_t offset, T& out) {
  if (offset > size || size - offset < sizeof(T)) return false;
  std::memcpy(&out, data + offset, sizeof(T));
  return true;
}
}  // namespace elfdetail

inline int elfMachine(const uint8_t* data, size_t size) {
  uint16_t machine = 0;
  if (size < 20 || std::memcmp(data, "\x7F" "ELF", 4) != 0) return -1;
  elfdetail::readAt(data, size, 18, machine);
  return machine;
}

inline int elfLoadSegments(const uint8_t* data, size_t size, uint8_t* memory, size_t memorySize,
                        uint64_t* entry) {
  if (!data || size < 52 || std::memcmp(data, "\x7F" "ELF", 4) != 0) return -1;
  bool is64 = data[4] == 2;
  if ((data[4] != 1 && data[4] != 2) || data[5] != 1) return -1;  // little-endian only
  uint16_t type = 0;
  elfdetail::readAt(data, size, 16, type);
  if (type != 2) return -1;
  uint64_t e = 0, phoff = 0;
  uint16_t phentsize = 0, phnum = 0;
  if (is64) {
    if (!elfdetail::readAt(data, size, 24, e) || !elfdetail::readAt(data, size, 32, phoff) ||
        !elfdetail::readAt(data, size, 54, phentsize) || !elfdetail::readAt(data, size, 56, phnum))
      return -1;
  } else {
    uint32_t e32 = 0, ph32 = 0;
    if (!elfdetail::readAt(data, size, 24, e32) || !elfdetail::readAt(data, size, 28, ph32) ||
        !elfdetail::readAt(data, size, 42, phentsize) || !elfdetail::readAt(data, size, 44, phnum))
      return -1;
    e = e32;
    phoff = ph32;
  }
  size_t need = is64 ? 56 : 32;
  if (phnum == 0 || phentsize < need || phoff > size || (size - phoff) / phentsize < phnum) return -1;
  // Check every segment first so a refused image leaves memory untouched.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint16_t i = 0; i < phnum; ++i) {
      uint64_t ph = phoff + (uint64_t)i * phentsize;
      uint32_t ptype = 0;
      uint64_t off = 0, vaddr = 0, filesz = 0, memsz = 0;
      elfdetail::readAt(data, size, ph, ptype);
      if (ptype != 1) continue;  // PT_LOAD
      if (is64) {
        elfdetail::readAt(data, size, ph + 8, off);
        elfdetail::readAt(data, size, ph + 16, vaddr);
        elfdetail::readAt(data, size, ph + 32, filesz);
        elfdetail::readAt(data, size, ph + 40, memsz);
      } else {
        uint32_t o = 0, v = 0, fs = 0, ms = 0;
        elfdetail::readAt(data, size, ph + 4, o);
        elfdetail::readAt(data, size, ph + 8, v);
        elfdetail::readAt(data, size, ph + 16, fs);
        elfdetail::readAt(data, size, ph + 20, ms);
        off = o, vaddr = v, filesz = fs, memsz = ms;
      }
      if (filesz > memsz || off > size || filesz > size - off || vaddr > memorySize ||
          memsz > memorySize - vaddr)
        return -1;
      if (pass == 1) {
        std::memcpy(memory + vaddr, data + off, filesz);
        std::memset(memory + vaddr + filesz, 0, memsz - filesz);
      }
    }
  }
  if (entry) *entry = e;
  return 0;
}
