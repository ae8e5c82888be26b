// Any bytes as a PFS partition from its superblock on (a 128 MB main
// partition with a 128 MB sub; what the bytes do not cover reads as zeros):
// the file system is mounted, its tree walked and every file read, then
// changes are tried on a copy: a file written, a folder made, a rename, a
// file of the root (picked by the last byte) written over, one folder of the
// root deleted as the browser deletes and another copied as its paste
// copies, and a removal. Nothing may be read or written outside the
// partition, no walk may hang, the partition must still mount after, and no
// change may touch a file but its own: the new names, the file written over,
// the deleted tree (what a second name or a folder naming its own path
// would do).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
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

using Tree = std::map<std::string, std::string>;

std::vector<std::string> namesOf(const std::string& path) {
  std::vector<std::string> names;
  for (size_t p = 0, e; p < path.size(); p = e + 1) {
    e = path.find('/', p);
    if (e == std::string::npos) e = path.size();
    names.push_back(path.substr(p, e - p));
  }
  return names;
}

// What our reader sees, path -> contents (at most 64 KB of each), without
// `skip` and what lies below it; a folder met twice is not entered again.
bool ours(const std::string& path) {
  return path == "FUZZCOPY" || path == "FUZZ.BIN" || path == "RENAMED.BIN" || path == "FUZZDIR";
}

void snapshot(PfsVolume& v, PfsRef dir, const std::string& prefix, const std::string& skip, int depth,
              std::set<std::pair<uint16_t, uint32_t>>& seen, int& budget, Tree& out) {
  if (depth > 8 || !seen.insert({dir.sub, dir.zone}).second) return;
  PfsInode d;
  std::vector<PfsDirEntry> list;
  if (pfsReadInode(v, dir, d) < 0 || !d.folder() || pfsReadDir(v, d, list) < 0) {
    out[prefix] = "<unreadable folder>";
    return;
  }
  for (const PfsDirEntry& e : list) {
    const std::string path = prefix + e.name;
    if (e.name == "." || e.name == ".." || path == skip || ours(path)) continue;
    if (--budget <= 0) return;
    PfsInode n;
    if (pfsReadInode(v, e.ref, n) < 0) {
      out[path] = "<unreadable>";
    } else if (n.folder()) {
      out[path + "/"] = "";
      snapshot(v, e.ref, path + "/", skip, depth + 1, seen, budget, out);
    } else {
      std::string data((size_t)std::min<uint64_t>(n.size, 65536), '\0');
      out[path] = pfsReadFile(v, n, 0, data.data(), (uint32_t)data.size()) < 0 ? "<unreadable>" : data;
    }
  }
}

Tree treeOutside(HddImage& img, const std::vector<PfsSpan>& spans, const std::string& skip) {
  PfsVolume v;
  Tree out;
  if (pfsMount(img, spans, v) < 0) return {{"", "<no file system>"}};
  std::set<std::pair<uint16_t, uint32_t>> seen;
  int budget = 500;
  snapshot(v, v.root, "", skip, 0, seen, budget, out);
  return out;
}

// Children first, by path, as the browser deletes.
int deleteTree(PfsVolume& v, const std::string& path, int depth, int& budget) {
  if (depth > 8 || --budget <= 0) return -1;
  PfsLookup at;
  if (pfsResolve(v, namesOf(path), at) < 0 || !at.exists) return -1;
  const bool folder = (at.mode & 0xF000) == kPfsModeFolder;
  if (folder) {
    PfsInode d;
    std::vector<PfsDirEntry> list;
    if (pfsReadInode(v, at.ref, d) < 0 || pfsReadDir(v, d, list) < 0) return -1;
    for (const PfsDirEntry& e : list)
      if (e.name != "." && e.name != ".." && deleteTree(v, path + "/" + e.name, depth + 1, budget) < 0) return -1;
  }
  return pfsRemove(v, at.parent, at.name, folder, 0);
}

// The folder made, then its children; anything unreadable stops it.
int copyTree(PfsVolume& v, const std::string& from, const std::string& to, int depth, int& budget) {
  if (depth > 8 || --budget <= 0) return -1;
  PfsLookup at, dest;
  if (pfsResolve(v, namesOf(from), at) < 0 || !at.exists || pfsResolve(v, namesOf(to), dest) < 0) return -1;
  PfsInode n;
  if (pfsReadInode(v, at.ref, n) < 0) return -1;
  PfsRef made;
  if (!n.folder()) {
    std::string data((size_t)std::min<uint64_t>(n.size, 65536), '\0');
    if (pfsReadFile(v, n, 0, data.data(), (uint32_t)data.size()) < 0) return -1;
    if (pfsCreate(v, dest.parent, dest.name, false, 0, made) < 0) return -1;
    return pfsWriteFile(v, made, 0, data.data(), (uint32_t)data.size()) < 0 ? -1 : 0;
  }
  std::vector<PfsDirEntry> list;
  if (pfsReadDir(v, n, list) < 0 || pfsCreate(v, dest.parent, dest.name, true, 0, made) < 0) return -1;
  for (const PfsDirEntry& e : list)
    if (e.name != "." && e.name != ".." && copyTree(v, from + "/" + e.name, to + "/" + e.name, depth + 1, budget) < 0)
      return -1;
  return 0;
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
  const Tree beforeNew = treeOutside(c, spans, "");
  if (pfsCreate(w, w.root, "FUZZ.BIN", false, 0, file) == 0) pfsWriteFile(w, file, 0, bytes.data(), (uint32_t)bytes.size());
  pfsCreate(w, w.root, "FUZZDIR", true, 0, dir);
  std::vector<std::string> names{"FUZZ.BIN"};
  PfsLookup at;
  if (pfsResolve(w, names, at) == 0 && at.exists) pfsRename(w, w.root, "FUZZ.BIN", w.root, "RENAMED.BIN", 0);
  if (treeOutside(c, spans, "") != beforeNew) abort();
  PfsInode root;
  std::vector<PfsDirEntry> list;
  if (pfsReadInode(w, w.root, root) == 0 && pfsReadDir(w, root, list) == 0) {
    // One file of the root written over, past its end too: only it changes.
    std::vector<std::string> files;
    for (const PfsDirEntry& e : list)
      if (e.type != kPfsModeFolder && !ours(e.name) && !e.name.empty() && e.name.find('/') == std::string::npos &&
          e.name != "." && e.name != "..")
        files.push_back(e.name);
    if (!files.empty()) {
      const std::string target = files[data[size - 1] % files.size()];
      const Tree before = treeOutside(c, spans, target);
      PfsLookup t;
      if (pfsResolve(w, {target}, t) == 0 && t.exists) pfsWriteFile(w, t.ref, 100, bytes.data(), 5000);
      if (treeOutside(c, spans, target) != before) abort();
    }
  }
  if (pfsReadInode(w, w.root, root) == 0 && pfsReadDir(w, root, list) == 0) {
    // One folder of the root deleted, another copied: whatever they hold,
    // nothing outside the deleted one changes.
    std::vector<std::string> folders;
    for (const PfsDirEntry& e : list)
      if (e.name != "." && e.name != ".." && e.type == kPfsModeFolder && e.name.find('/') == std::string::npos &&
          !e.name.empty())
        folders.push_back(e.name);
    if (!folders.empty()) {
      const std::string victim = folders[data[size - 1] % folders.size()];
      const std::string copied = folders[(data[size - 1] / 7u) % folders.size()];
      const Tree before = treeOutside(c, spans, victim);
      int budget = 300;
      deleteTree(w, victim, 0, budget);
      if (treeOutside(c, spans, victim) != before) abort();
      const Tree beforeCopy = treeOutside(c, spans, victim);
      budget = 300;
      copyTree(w, copied, "FUZZCOPY", 0, budget);
      if (treeOutside(c, spans, victim) != beforeCopy) abort();
    }
  }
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
