// Little-endian fields of the on-disk and on-card records (card, folder-card
// meta files, save-transfer files, APA, PFS, game headers): stored the same
// whatever the machine, read and written only through these.
#pragma once
#include <cstdint>

inline uint16_t loadLe16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t loadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t loadLe64(const uint8_t* p) { return loadLe32(p) | (uint64_t)loadLe32(p + 4) << 32; }
inline void storeLe16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void storeLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
inline void storeLe64(uint8_t* p, uint64_t v) {
  storeLe32(p, (uint32_t)v);
  storeLe32(p + 4, (uint32_t)(v >> 32));
}
