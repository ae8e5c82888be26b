/*
 * Reads ELF headers straight from a byte buffer. readAt is the one bounds-checked field reader
 * that both functions use. elfHostMachine pulls the machine number. elfHostLoadSegments checks the
 * identification bytes, the type and the program-header table, then walks the loadable segments
 * twice: the first pass checks each one against the file and the caller's memory, and only the
 * second pass copies.
 */
#include "platform/host/elf_host.h"

#include <cstring>

namespace {
template <typename T>
bool readAt(const uint8_t* data, size_t size, uint64_t offset, T& out) {
  // Testing offset > size first keeps size - offset from wrapping. With size 20 and offset 18, a
  // uint16_t fits in the 2 bytes left but a uint32_t does not.
  if (offset > size || size - offset < sizeof(T)) return false;
  std::memcpy(&out, data + offset, sizeof(T));
  return true;
}
}  // namespace

int elfHostMachine(const uint8_t* data, size_t size) {
  uint16_t machine = 0;
  // Twenty bytes cover the two-byte machine field at offset 18, so the read below cannot fail.
  if (size < 20 || std::memcmp(data, "\x7F" "ELF", 4) != 0) return -1;
  readAt(data, size, 18, machine);
  return machine;
}

int elfHostLoadSegments(const uint8_t* data, size_t size, uint8_t* memory, size_t memorySize,
                        uint64_t* entry) {
  if (!data || size < 52 || std::memcmp(data, "\x7F" "ELF", 4) != 0) return -1;
  // Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit) and byte 5 the data encoding (1 for
  // little-endian).
  bool is64 = data[4] == 2;
  if ((data[4] != 1 && data[4] != 2) || data[5] != 1) return -1;  // little-endian only
  uint16_t type = 0;
  readAt(data, size, 16, type);
  // Type 2 is an executable; relocatable and shared objects are refused.
  if (type != 2) return -1;
  uint64_t e = 0, phoff = 0;
  uint16_t phentsize = 0, phnum = 0;
  if (is64) {
    if (!readAt(data, size, 24, e) || !readAt(data, size, 32, phoff) ||
        !readAt(data, size, 54, phentsize) || !readAt(data, size, 56, phnum))
      return -1;
  } else {
    uint32_t e32 = 0, ph32 = 0;
    if (!readAt(data, size, 24, e32) || !readAt(data, size, 28, ph32) ||
        !readAt(data, size, 42, phentsize) || !readAt(data, size, 44, phnum))
      return -1;
    e = e32;
    phoff = ph32;
  }
  size_t need = is64 ? 56 : 32;
  // The division keeps phnum * phentsize from overflowing. With size 1000, phoff 64 and phentsize
  // 56, 936 / 56 = 16, so up to 16 headers fit. Every header read in the loop below then lies
  // inside the file.
  if (phnum == 0 || phentsize < need || phoff > size || (size - phoff) / phentsize < phnum) return -1;
  // Check every segment first so a refused image leaves memory untouched.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint16_t i = 0; i < phnum; ++i) {
      uint64_t ph = phoff + (uint64_t)i * phentsize;
      uint32_t ptype = 0;
      uint64_t off = 0, vaddr = 0, filesz = 0, memsz = 0;
      readAt(data, size, ph, ptype);
      if (ptype != 1) continue;  // PT_LOAD
      if (is64) {
        readAt(data, size, ph + 8, off);
        readAt(data, size, ph + 16, vaddr);
        readAt(data, size, ph + 32, filesz);
        readAt(data, size, ph + 40, memsz);
      } else {
        uint32_t o = 0, v = 0, fs = 0, ms = 0;
        readAt(data, size, ph + 4, o);
        readAt(data, size, ph + 8, v);
        readAt(data, size, ph + 16, fs);
        readAt(data, size, ph + 20, ms);
        off = o, vaddr = v, filesz = fs, memsz = ms;
      }
      // vaddr > memorySize is tested before the subtraction so memorySize - vaddr cannot wrap; the
      // same order guards size - off.
      if (filesz > memsz || off > size || filesz > size - off || vaddr > memorySize ||
          memsz > memorySize - vaddr)
        return -1;
      if (pass == 1) {
        std::memcpy(memory + vaddr, data + off, filesz);
        // The bytes between the file size and the memory size of the segment are zeroed.
        std::memset(memory + vaddr + filesz, 0, memsz - filesz);
      }
    }
  }
  if (entry) *entry = e;
  return 0;
}
