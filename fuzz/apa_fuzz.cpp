// Any bytes as the first megabytes of an 8 GB hard-disk image (the rest
// reads as zeros): the APA table is scanned, every game header and file
// system's free space read, and each change tried on a copy. Nothing may be
// read or written outside the image, no walk may hang, and after a change
// that succeeded the table must read back without new damage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/disks/apa_image.h"

using namespace storage;

namespace {
constexpr size_t kMaxPrefix = 8u << 20;

size_t damagedCount(const ApaTable& t) {
  size_t n = 0;
  for (const ApaEntry& e : t.entries) n += e.damaged;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxPrefix) return 0;
  MemorySectors base;
  for (size_t off = 0; off < size; off += 512) {
    auto& s = base[off / 512];
    s.fill(0);
    memcpy(s.data(), data + off, std::min<size_t>(512, size - off));
  }
  HddImage img;
  img.memory = &base;
  img.sectors = (8ull << 30) / 512;
  img.writable = true;
  ApaTable t;
  if (apaScan(img, t) < 0 || !t.formatted) return 0;
  for (const ApaEntry& e : t.entries) {
    if (e.sub || e.damaged) continue;
    HdlGame g;
    if (e.type == 0x1337) hdlRead(img, e.start, g);
    std::vector<PfsSpan> spans{PfsSpan{e.start, e.length}};
    for (uint32_t s : e.subStarts)
      for (const ApaEntry& x : t.entries)
        if (x.start == s) spans.push_back(PfsSpan{x.start, x.length});
    uint32_t zone;
    uint64_t freeZones;
    pfsFreeZones(img, spans, zone, freeZones);
  }
  std::string first = t.entries.size() > 1 ? t.entries[1].name : "+X";
  for (int op = 0; op < 4; ++op) {
    MemorySectors copy = base;
    HddImage c = img;
    c.memory = &copy;
    ApaTable before;
    apaScan(c, before);
    int r = op == 0   ? apaCreate(c, "+FUZZ", 256, 0x100, 0)
            : op == 1 ? apaRemove(c, first)
            : op == 2 ? apaRename(c, first, "+RENAMED", 0)
                      : apaExpand(c, first, 128);
    ApaTable after;
    if (apaScan(c, after) < 0) abort();
    if (r >= 0 && (!after.formatted || damagedCount(after) > damagedCount(before))) abort();
    // The journal is never left with work in it.
    uint8_t journal[512];
    sectorRead(c, 8, 1, journal);
    if (journal[4] | journal[5] | journal[6] | journal[7]) abort();
  }
  return 0;
}
