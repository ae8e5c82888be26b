// Any bytes as a PFS partition from its superblock on (a 128 MB main
// partition with a 128 MB sub; what the bytes do not cover reads as zeros):
// the file system is mounted, its tree walked and every file read, then
// changes are tried on a copy. Nothing may be read or written outside the
// partition, no walk may hang, and the partition must still mount after.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/pfs_image.h"

using namespace storage;

namespace {
constexpr size_t kMaxPrefix = 4u << 20;
constexpr uint32_t kStart = 0x40000, kLength = 0x40000, kSubStart = 0x80000, kSubLength = 0x40000;

void walk(PfsVolume& v, PfsRef dir, int depth, int& budget) {
  if (depth > 8 || budget <= 0) return;
  PfsInode d;
  if (pfsReadInode(v, dir, d) < 0 || !d.folder()) return;
  std::vector<PfsDirEntry> list;
  if (pfsReadDir(v, d, list) < 0) return;
  static std::vector<uint8_t> buf(256 * 1024);
  for (const PfsDirEntry& e : list) {
    if (--budget <= 0) return;
    if (e.name == "." || e.name == "..") continue;
    PfsInode n;
    if (pfsReadInode(v, e.ref, n) < 0) continue;
    if (n.folder())
      walk(v, e.ref, depth + 1, budget);
    else
      pfsReadFile(v, n, 0, buf.data(), (uint32_t)buf.size());
  }
}

bool outsideUnchanged(const MemorySectors& before, const MemorySectors& after) {
  for (const auto& [lba, data] : after) {
    bool inside = (lba >= kStart + 0x2000 && lba < kStart + kLength) || (lba >= kSubStart + 2 && lba < kSubStart + kSubLength);
    if (inside) continue;
    auto it = before.find(lba);
    if (it == before.end() || it->second != data) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxPrefix) return 0;
  MemorySectors base;
  for (size_t off = 0; off < size; off += 512) {
    auto& s = base[kStart + 0x2000 + off / 512];
    s.fill(0);
    memcpy(s.data(), data + off, std::min<size_t>(512, size - off));
  }
  HddImage img;
  img.memory = &base;
  img.sectors = 0x100000;
  img.writable = true;
  const std::vector<PfsSpan> spans{{kStart, kLength}, {kSubStart, kSubLength}};
  PfsVolume v;
  if (pfsMount(img, spans, v) < 0) return 0;
  int budget = 2000;
  walk(v, v.root, 0, budget);

  MemorySectors copy = base;
  HddImage c = img;
  c.memory = &copy;
  PfsVolume w;
  if (pfsMount(c, spans, w) < 0) abort();  // mounted once, it mounts again
  PfsRef file, dir;
  std::vector<uint8_t> bytes(20000, 0x5A);
  if (pfsCreate(w, w.root, "FUZZ.BIN", false, 0, file) == 0) pfsWriteFile(w, file, 0, bytes.data(), (uint32_t)bytes.size());
  pfsCreate(w, w.root, "FUZZDIR", true, 0, dir);
  std::vector<std::string> names{"FUZZ.BIN"};
  PfsLookup at;
  if (pfsResolve(w, names, at) == 0 && at.exists) pfsRename(w, w.root, "FUZZ.BIN", w.root, "RENAMED.BIN", 0);
  PfsInode root;
  std::vector<PfsDirEntry> list;
  if (pfsReadInode(w, w.root, root) == 0 && pfsReadDir(w, root, list) == 0)
    for (const PfsDirEntry& e : list)
      if (e.name != "." && e.name != "..") {
        pfsRemove(w, w.root, e.name, e.type == kPfsModeFolder, 0);
        break;
      }
  if (!outsideUnchanged(base, copy)) abort();
  PfsVolume again;
  if (pfsMount(c, spans, again) < 0) abort();
  budget = 2000;
  walk(again, again.root, 0, budget);
  return 0;
}
