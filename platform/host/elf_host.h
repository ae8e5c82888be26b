// ELF images on the PC side: the IOP's executable-loading service and the
// kernel's program start read them.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies each loadable segment of a 32- or 64-bit little-endian executable to
// its address in `memory` and zero-fills it to its memory size. Refuses (-1)
// anything that is not an executable or whose headers point outside the file
// or outside memory.
int elfHostLoadSegments(const uint8_t* data, size_t size, uint8_t* memory, size_t memorySize,
                        uint64_t* entry);
// The ELF machine number (62 for x86-64), or -1 when it is not an ELF file.
int elfHostMachine(const uint8_t* data, size_t size);
