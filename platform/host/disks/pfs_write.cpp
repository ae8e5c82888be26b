// Changing a PFS file system: inodes and their run lists, folder records,
// file data. Each change collects the blocks it alters and commits them as
// one journalled step; file data goes to its zones before that step.
#include <algorithm>

#include "platform/fileio.h"
#include "platform/host/disks/pfs_blocks.h"

namespace storage {

using namespace pfs;

namespace {


uint64_t zonesHeld(const PfsInode& n) {
  uint64_t z = 0;
  for (const PfsRun& r : n.runs) z += r.count;
  return z;
}

// A failed change leaves nothing of itself behind.
int dropped(PfsVolume& v, int r) {
  v.dropStep();
  return r;
}

// One zone for a descriptor or an inode: near `near` in `sub`, else in any
// sub with room.
int takeZone(PfsVolume& v, uint16_t sub, uint32_t near, uint32_t prefer, PfsRun& out) {
  int r = findFree(v, sub, near, prefer, out);
  for (uint16_t s = 0; r == kFioErrNoSpace && s <= v.numSubs; ++s)
    if (s != sub) r = findFree(v, s, 0, prefer, out);
  if (r < 0) return r;
  out.count = 1;
  return markZones(v, out, true);
}

// Writes the inode and its descriptor blocks from n.runs, taking or giving
// back descriptor zones as the list needs.
int storeInode(PfsVolume& v, PfsInode& n) {
  const size_t runs = n.runs.size();
  const size_t inInode = kInodeSlots - 1;
  const size_t perSegi = kSegiSlots - 1;
  size_t segisNeeded = runs <= inInode ? 0 : (runs - inInode + perSegi - 1) / perSegi;
  int r;
  while (n.segis.size() < segisNeeded) {
    PfsRun z;
    const PfsRef& last = n.segis.empty() ? n.self : n.segis.back();
    if ((r = takeZone(v, last.sub, last.zone, 1, z)) < 0) return r;
    n.segis.push_back(PfsRef{z.zone, z.sub});
  }
  while (n.segis.size() > segisNeeded) {
    if ((r = markZones(v, PfsRun{n.segis.back().zone, n.segis.back().sub, 1}, false)) < 0) return r;
    n.segis.pop_back();
  }
  auto runOf = [](const PfsRef& ref) { return PfsRun{ref.zone, ref.sub, 1}; };
  uint8_t* in = n.raw.data();
  memset(in + kData, 0, 8 * kInodeSlots);
  putRun(in + kData, runOf(n.self));
  for (size_t i = 0; i < std::min(runs, inInode); ++i) putRun(in + kData + 8 * (i + 1), n.runs[i]);
  putRun(in + kNextSeg, n.segis.empty() ? PfsRun{} : runOf(n.segis.front()));
  putRun(in + kLastSeg, runOf(n.segis.empty() ? n.self : n.segis.back()));
  storeLe32(in + kNumBlocks, (uint32_t)(1 + zonesHeld(n) + n.segis.size()));
  storeLe32(in + kNumData, (uint32_t)(1 + runs + n.segis.size()));
  storeLe32(in + kNumSegdesc, (uint32_t)(1 + n.segis.size()));
  storeLe64(in + kSize, n.size);
  storeLe16(in + kAttr, n.attr);
  storeLe16(in + kMode, n.mode);
  sealBlock(n.raw);
  putBlock(v, n.self.sub, n.self.zone * v.zoneSectors, n.raw);
  for (size_t k = 0; k < n.segis.size(); ++k) {
    PfsBlock s{};
    uint8_t* p = s.data();
    storeLe32(p + 4, kSegiMagic);
    putRun(p + kInodeBlock, runOf(n.self));
    putRun(p + kNextSeg, k + 1 < n.segis.size() ? runOf(n.segis[k + 1]) : PfsRun{});
    putRun(p + kLastSeg, runOf(k == 0 ? n.self : n.segis[k - 1]));
    putRun(p + kData, runOf(n.segis[k]));
    size_t first = inInode + k * perSegi;
    for (size_t i = 0; i < perSegi && first + i < runs; ++i) putRun(p + kData + 8 * (i + 1), n.runs[first + i]);
    sealBlock(s);
    putBlock(v, n.segis[k].sub, n.segis[k].zone * v.zoneSectors, s);
  }
  return 0;
}

// Adds `extra` zones at the end of the inode's list: the last run grows
// while the zones after it are free, else a new run starts from there (or
// in another sub-partition when this one is full).
int growRuns(PfsVolume& v, PfsInode& n, uint64_t extra) {
  int r;
  while (extra > 0) {
    if (!n.runs.empty()) {
      PfsRun& last = n.runs.back();
      uint32_t grown = 0;
      const uint32_t next = last.zone + last.count;
      while (grown < extra && last.count + grown < 0xFFFF && (uint64_t)next + grown < zonesIn(v, last.sub) &&
             next >= firstDataZone(v, last.sub)) {
        bool used;
        if ((r = zoneUsed(v, last.sub, next + grown, used)) < 0) return r;
        if (used) break;
        ++grown;
      }
      if (grown) grown = zonesWithoutDescriptor(v, last.sub, next, grown);
      if (grown && (r = markZones(v, PfsRun{next, last.sub, (uint16_t)grown}, true)) < 0) return r;
      last.count = (uint16_t)(last.count + grown);
      extra -= grown;
      if (extra == 0) break;
    }
    uint16_t sub = n.runs.empty() ? n.self.sub : n.runs.back().sub;
    uint32_t from = n.runs.empty() ? n.self.zone + 1 : n.runs.back().zone + n.runs.back().count;
    uint32_t want = (uint32_t)std::min<uint64_t>(extra, 0xFFFF);
    PfsRun got;
    r = findFree(v, sub, from, want, got);
    for (uint16_t s = 0; r == kFioErrNoSpace && s <= v.numSubs; ++s)
      if (s != sub) r = findFree(v, s, 0, want, got);
    if (r < 0) return r;
    if ((r = markZones(v, got, true)) < 0) return r;
    n.runs.push_back(got);
    extra -= got.count;
  }
  return 0;
}

// A 512-byte folder block of a folder's data, inside the 1 KiB block that
// holds it.
struct DirBlock {
  uint16_t sub = 0;
  uint32_t sector = 0;  // of the 1 KiB block
  uint32_t half = 0;
  PfsBlock b{};
  uint8_t* p() { return b.data() + half * kSectorBytes; }
};

int loadDirBlock(PfsVolume& v, const PfsInode& d, uint64_t at, DirBlock& out) {
  uint64_t zone = at / v.zoneSize;
  for (const PfsRun& run : d.runs) {
    if (zone < run.count) {
      uint64_t s = ((uint64_t)run.zone + zone) * v.zoneSectors + (at % v.zoneSize) / kSectorBytes;
      out.sub = run.sub;
      out.sector = (uint32_t)s & ~1u;
      out.half = (uint32_t)s & 1u;
      return getBlock(v, out.sub, out.sector, out.b);
    }
    zone -= run.count;
  }
  return kFioErrIo;
}

void stampFolder(PfsInode& d, int64_t now) {
  apaTime(now, d.raw.data() + kMtime);
  apaTime(now, d.raw.data() + kAtime);
}

// A record for `name` in the folder: in the slack of a record, an empty
// record, or a new block at the end.
int addEntry(PfsVolume& v, PfsRef dirRef, const std::string& name, PfsRef target, uint16_t type, int64_t now) {
  PfsInode d;
  int r = pfsReadInode(v, dirRef, d);
  if (r < 0) return r;
  const uint32_t need = recordLength(name.size());
  // One pass: the name must not be there yet, and the first block with room
  // for it takes it.
  uint64_t fitAt = UINT64_MAX;
  bool exists = false;
  r = eachRecord(v, d, [&](const uint8_t* rec, uint8_t nameLen, uint64_t at) {
    uint32_t len = recordSpan(rec);
    bool empty = loadLe32(rec) == 0 && nameLen == 0;
    if (loadLe32(rec) != 0 && nameLen == name.size() && memcmp(rec + 8, name.data(), name.size()) == 0) return exists = true;
    if (fitAt == UINT64_MAX && len >= (empty ? 0 : recordLength(nameLen)) + need) fitAt = at;
    return false;
  });
  if (r < 0) return r;
  if (exists) return kFioErrExists;
  for (uint64_t at = fitAt; at < d.size; at = d.size) {
    DirBlock blk;
    if ((r = loadDirBlock(v, d, at, blk)) < 0) return r;
    r = eachBlockRecord(blk.p(), [&](uint8_t* rec, uint32_t, uint32_t len) {
      bool empty = loadLe32(rec) == 0 && rec[5] == 0;
      uint32_t used = empty ? 0 : recordLength(rec[5]);
      if (len < used + need) return false;
      if (empty) {
        putRecord(rec, target, name, (uint16_t)(type | len));
      } else {
        storeLe16(rec + 6, (uint16_t)((loadLe16(rec + 6) & 0xF000) | used));
        memset(rec + used, 0, len - used);
        putRecord(rec + used, target, name, (uint16_t)(type | (len - used)));
      }
      return true;
    });
    if (r < 0) return r;
    if (r == 1) {
      putBlock(v, blk.sub, blk.sector, blk.b);
      stampFolder(d, now);
      return storeInode(v, d);
    }
  }
  // A new block; a new zone when the folder's zones are full.
  if (d.size + kSectorBytes > zonesHeld(d) * v.zoneSize && (r = growRuns(v, d, 1)) < 0) return r;
  DirBlock blk;
  if ((r = loadDirBlock(v, d, d.size, blk)) < 0) return r;
  memset(blk.p(), 0, kSectorBytes);
  putRecord(blk.p(), target, name, (uint16_t)(type | kSectorBytes));
  putBlock(v, blk.sub, blk.sector, blk.b);
  d.size += kSectorBytes;
  stampFolder(d, now);
  return storeInode(v, d);
}

// Takes the record of `name` out: its length goes to the record before it
// in the same block, or it stays as an empty record when it is the first.
int removeEntry(PfsVolume& v, PfsRef dirRef, const std::string& name, int64_t now) {
  PfsInode d;
  int r = pfsReadInode(v, dirRef, d);
  if (r < 0) return r;
  uint64_t found = UINT64_MAX;
  r = eachRecord(v, d, [&](const uint8_t* rec, uint8_t nameLen, uint64_t at) {
    if (loadLe32(rec) == 0 || nameLen != name.size() || memcmp(rec + 8, name.data(), name.size()) != 0) return false;
    found = at;
    return true;
  });
  if (r < 0) return r;
  for (uint64_t at = found; at < d.size; at = d.size) {
    DirBlock blk;
    if ((r = loadDirBlock(v, d, at, blk)) < 0) return r;
    uint8_t* p = blk.p();
    uint32_t prev = UINT32_MAX;
    r = eachBlockRecord(p, [&](uint8_t* rec, uint32_t off, uint32_t len) {
      if (loadLe32(rec) == 0 || rec[5] != name.size() || memcmp(rec + 8, name.data(), name.size()) != 0) {
        prev = off;
        return false;
      }
      if (prev != UINT32_MAX) {
        uint8_t* pr = p + prev;
        storeLe16(pr + 6, (uint16_t)((loadLe16(pr + 6) & 0xF000) | (recordSpan(pr) + len)));
        memset(rec, 0, len);
      } else {
        memset(rec, 0, len);
        storeLe16(rec + 6, (uint16_t)len);
      }
      return true;
    });
    if (r < 0) return r;
    if (r == 1) {
      putBlock(v, blk.sub, blk.sector, blk.b);
      stampFolder(d, now);
      return storeInode(v, d);
    }
  }
  return kFioErrNotFound;
}

int findEntry(PfsVolume& v, PfsRef dirRef, const std::string& name, PfsDirEntry& out) {
  PfsInode d;
  int r = pfsReadInode(v, dirRef, d);
  if (r < 0) return r;
  if (!d.folder()) return kFioErrNotFolder;
  if (name == "." || name == "..") return kFioErrNotFound;
  return pfsFindEntry(v, d, name, out);
}

// The ".." record of a folder: where it hangs.
int findEntryDotDot(PfsVolume& v, PfsRef dirRef, PfsDirEntry& out) {
  PfsInode d;
  int r = pfsReadInode(v, dirRef, d);
  if (r < 0) return r;
  if (!d.folder()) return kFioErrIo;
  r = pfsFindEntry(v, d, "..", out);
  return r == kFioErrNotFound ? kFioErrIo : r;
}

bool validName(const std::string& n) {
  if (n.empty() || n.size() > kPfsMaxName || n == "." || n == "..") return false;
  return n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

// Frees every zone an inode holds: its own, its runs and descriptor blocks.
int freeInode(PfsVolume& v, const PfsInode& n) {
  int r = markZones(v, PfsRun{n.self.zone, n.self.sub, 1}, false);
  for (const PfsRun& run : n.runs)
    if (r >= 0) r = markZones(v, run, false);
  for (const PfsRef& s : n.segis)
    if (r >= 0) r = markZones(v, PfsRun{s.zone, s.sub, 1}, false);
  return r;
}

// The sub-partition for a new folder; the parent's cursor moves on by one
// whichever sub it goes to.
int folderSub(PfsVolume& v, PfsInode& parent, uint16_t& sub) {
  std::vector<uint64_t> freeZones, zones;
  int r = freeBySub(v, freeZones);
  if (r < 0) return r;
  for (uint16_t s = 0; s <= v.numSubs; ++s) zones.push_back(zonesIn(v, s));
  uint32_t cursor = loadLe32(parent.raw.data() + kSubpart);
  sub = pickFolderSub(cursor, freeZones, zones);
  storeLe32(parent.raw.data() + kSubpart, (uint32_t)((cursor + 1ull) % (v.numSubs + 1)));
  return 0;
}

}  // namespace

int pfsCreate(PfsVolume& v, PfsRef parentRef, const std::string& name, bool folder, int64_t now, PfsRef& made) {
  if (!validName(name)) return kFioErrInvalid;
  PfsInode parent;
  int r = learnHeld(v);
  if (r >= 0) r = aliased(v, parentRef) ? kFioErrIo : pfsReadInode(v, parentRef, parent);
  if (r < 0) return r;
  if (!parent.folder()) return kFioErrNotFolder;
  // The name is looked for where the entry is added (one pass over the
  // folder); a step that finds it there is dropped whole.
  uint16_t sub = parentRef.sub;
  if (folder && v.numSubs > 0) {
    if ((r = folderSub(v, parent, sub)) < 0 || (r = storeInode(v, parent)) < 0) return dropped(v, r);
  }
  PfsRun self;
  if ((r = takeZone(v, sub, sub == parentRef.sub ? parentRef.zone : 0, 2, self)) < 0) return dropped(v, r);
  PfsInode n;
  n.self = PfsRef{self.zone, self.sub};
  uint8_t* in = n.raw.data();
  storeLe32(in + 4, kSegdMagic);
  putRun(in + kInodeBlock, self);
  n.mode = folder ? (uint16_t)(kPfsModeFolder | 0x1FF) : (uint16_t)(kPfsModeFile | 0x1B6);
  n.attr = folder ? kAttrFolder : kAttrClosed;
  storeLe16(in + kUid, 0xFFFF);
  storeLe16(in + kGid, 0xFFFF);
  for (size_t off : {kAtime, kCtime, kMtime}) apaTime(now, in + off);
  storeLe32(in + kSubpart, self.sub);
  if (folder) {
    PfsRun data;
    if ((r = takeZone(v, self.sub, self.zone + 1, 1, data)) < 0) return dropped(v, r);
    n.runs.push_back(data);
    n.size = kSectorBytes;
    PfsBlock b{};
    putRecord(b.data(), n.self, ".", 0x1000 | 12);
    putRecord(b.data() + 12, parentRef, "..", 0x1000 | 500);
    putBlock(v, data.sub, data.zone * v.zoneSectors, b);
  } else {
    // The attribute area: one empty entry spanning it.
    PfsBlock attrs{};
    storeLe16(attrs.data() + 2, 0x0400);
    putBlock(v, self.sub, self.zone * v.zoneSectors + 2, attrs);
  }
  if ((r = storeInode(v, n)) < 0) return dropped(v, r);
  if ((r = addEntry(v, parentRef, name, n.self, folder ? kPfsModeFolder : kPfsModeFile, now)) < 0) return dropped(v, r);
  v.adds = true;
  v.addsTo = {parentRef.sub, parentRef.zone * v.zoneSectors};
  if ((r = commit(v)) < 0) return r;
  made = n.self;
  return 0;
}

int pfsWriteFile(PfsVolume& v, PfsRef ref, uint64_t offset, const void* data, uint32_t size) {
  PfsInode n;
  int r = learnHeld(v);
  if (r >= 0) r = aliased(v, ref) ? kFioErrIo : pfsReadInode(v, ref, n);
  if (r < 0) return r;
  if (n.folder()) return kFioErrIsFolder;
  if (size == 0) return 0;
  if (offset > n.size) {
    // The gap reads as zeros, never as what the zones held before.
    static const std::vector<uint8_t> zeros(64 * 1024, 0);
    for (uint64_t at = n.size; at < offset;) {
      uint32_t chunk = (uint32_t)std::min<uint64_t>(zeros.size(), offset - at);
      if ((r = pfsWriteFile(v, ref, at, zeros.data(), chunk)) < 0) return r;
      at += chunk;
    }
    if ((r = pfsReadInode(v, ref, n)) < 0) return r;
  }
  const uint64_t end = offset + size;
  const uint64_t need = (end + v.zoneSize - 1) / v.zoneSize;
  const uint64_t have = zonesHeld(n);
  if (need > have && (r = growRuns(v, n, need - have)) < 0) return dropped(v, r);

  const uint8_t* in = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  uint8_t sector[kSectorBytes];
  while (done < size) {
    uint64_t at = offset + done;
    uint64_t zone = at / v.zoneSize;
    const PfsRun* run = nullptr;
    for (const PfsRun& rn : n.runs) {
      if (zone < rn.count) {
        run = &rn;
        break;
      }
      zone -= rn.count;
    }
    if (!run) return dropped(v, kFioErrIo);
    uint32_t s = (uint32_t)(((uint64_t)run->zone + zone) * v.zoneSectors + (at % v.zoneSize) / kSectorBytes);
    uint32_t left = (run->zone + run->count) * v.zoneSectors - s;
    uint32_t within = (uint32_t)(at % kSectorBytes);
    if (within || size - done < kSectorBytes) {
      uint32_t take = std::min<uint32_t>(kSectorBytes - within, size - done);
      // Bytes of the sector past the end of the file are not kept.
      if (at - within < n.size) {
        if ((r = readSectors(v, run->sub, s, 1, sector)) < 0) return dropped(v, r);
      } else {
        memset(sector, 0, sizeof sector);
      }
      memcpy(sector + within, in + done, take);
      if ((r = writeSectors(v, run->sub, s, 1, sector)) < 0) return dropped(v, r);
      done += take;
      continue;
    }
    uint32_t whole = std::min<uint32_t>((size - done) / kSectorBytes, left);
    if ((r = writeSectors(v, run->sub, s, whole, in + done)) < 0) return dropped(v, r);
    done += whole * kSectorBytes;
  }
  bool grew = end > n.size || need > have;
  n.size = std::max(n.size, end);
  if (!grew) return (int)size;
  if ((r = storeInode(v, n)) < 0) return dropped(v, r);
  if ((r = commit(v)) < 0) return r;
  return (int)size;
}

int pfsTruncate(PfsVolume& v, PfsRef ref) {
  PfsInode n;
  int r = learnHeld(v);
  if (r >= 0) r = aliased(v, ref) ? kFioErrIo : pfsReadInode(v, ref, n);
  if (r < 0) return r;
  if (n.folder()) return kFioErrIsFolder;
  for (const PfsRun& run : n.runs)
    if ((r = markZones(v, run, false)) < 0) return dropped(v, r);
  n.runs.clear();
  n.size = 0;
  PfsBlock attrs{};
  storeLe16(attrs.data() + 2, 0x0400);
  putBlock(v, ref.sub, ref.zone * v.zoneSectors + 2, attrs);
  if ((r = storeInode(v, n)) < 0) return dropped(v, r);
  return commit(v);
}

int pfsRemove(PfsVolume& v, PfsRef parent, const std::string& name, bool folder, int64_t now) {
  PfsDirEntry e;
  int r = learnHeld(v);
  if (r >= 0) r = aliased(v, parent) ? kFioErrIo : findEntry(v, parent, name, e);
  if (r < 0) return r;
  if (e.ref == v.root) return kFioErrAccess;
  // The zones of an inode reached by another name are that name's too.
  if (aliased(v, e.ref)) return kFioErrIo;
  PfsInode n;
  bool readable = pfsReadInode(v, e.ref, n) == 0;
  bool isFolder = readable ? n.folder() : e.type == kPfsModeFolder;
  if (isFolder != folder) return folder ? kFioErrNotFolder : kFioErrIsFolder;
  if (readable && isFolder) {
    r = eachEntry(v, n, [](const PfsDirEntry& c) { return c.name != "." && c.name != ".."; });
    if (r < 0) return r;
    if (r == 1) return kFioErrNotEmpty;
  }
  if ((r = removeEntry(v, parent, name, now)) < 0) return dropped(v, r);
  // An inode that does not read right keeps its zones: they may be anyone's.
  if (readable && (r = freeInode(v, n)) < 0) return dropped(v, r);
  return commit(v);
}

int pfsRename(PfsVolume& v, PfsRef fromParent, const std::string& fromName, PfsRef toParent, const std::string& toName,
              int64_t now) {
  if (!validName(toName)) return kFioErrInvalid;
  PfsDirEntry e, clash;
  int r = learnHeld(v);
  if (r >= 0) r = aliased(v, fromParent) || aliased(v, toParent) ? kFioErrIo : findEntry(v, fromParent, fromName, e);
  if (r < 0) return r;
  if (aliased(v, e.ref)) return kFioErrIo;
  if ((r = findEntry(v, toParent, toName, clash)) == 0) return kFioErrExists;
  if (r != kFioErrNotFound) return r;
  PfsInode n;
  if ((r = pfsReadInode(v, e.ref, n)) < 0) return r;
  if (n.folder() && !(fromParent == toParent)) {
    // Never into itself: walk up from the new parent to the root.
    PfsRef at = toParent;
    for (int depth = 0; !(at == v.root); ++depth) {
      if (at == e.ref || depth > 4096) return kFioErrInvalid;
      PfsDirEntry up;
      if ((r = findEntryDotDot(v, at, up)) < 0) return r;
      at = up.ref;
    }
  }
  uint16_t type = n.folder() ? kPfsModeFolder : kPfsModeFile;
  if ((r = addEntry(v, toParent, toName, e.ref, type, now)) < 0) return dropped(v, r);
  if ((r = removeEntry(v, fromParent, fromName, now)) < 0) return dropped(v, r);
  if (n.folder() && !(fromParent == toParent)) {
    // The moved folder's ".." names its new parent.
    DirBlock blk;
    if ((r = loadDirBlock(v, n, 0, blk)) < 0) return dropped(v, r);
    const int found = eachBlockRecord(blk.p(), [&](uint8_t* rec, uint32_t, uint32_t) {
      if (rec[5] != 2 || memcmp(rec + kRecordHead, "..", 2) != 0) return false;
      storeLe32(rec, toParent.zone);
      rec[4] = (uint8_t)toParent.sub;
      return true;
    });
    if (found != 1) return dropped(v, kFioErrIo);
    putBlock(v, blk.sub, blk.sector, blk.b);
  }
  return commit(v);
}

int pfsStamp(PfsVolume& v, PfsRef ref, const CardDateTime* created, const CardDateTime* modified, bool closed) {
  PfsInode n;
  int r = learnHeld(v);
  if (r >= 0) r = aliased(v, ref) ? kFioErrIo : pfsReadInode(v, ref, n);
  if (r < 0) return r;
  if (created) memcpy(n.raw.data() + kCtime, created, 8);
  if (modified) {
    memcpy(n.raw.data() + kMtime, modified, 8);
    memcpy(n.raw.data() + kAtime, modified, 8);
  }
  if (closed) n.attr |= kAttrClosed;
  if ((r = storeInode(v, n)) < 0) return dropped(v, r);
  return commit(v);
}

}  // namespace storage
