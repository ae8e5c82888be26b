// The extended file service's operations on files inside the disk image's
// partitions: the same answers the folder disk gives, over the PFS in the
// partition. Each request mounts the file system afresh (another tool may
// have changed the image since).
#include <algorithm>
#include <cstring>

#include "platform/host/disks/pfs_blocks.h"
#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"

namespace storage {

namespace {

// The node's file system, or null with the error in r.
PfsVolume* mounted(const Node& node, int& r) { return imagePfs(node.partition, r); }

// The result of a change: the image's new state is the one mounted.
int changed(int r) {
  // Called whatever r holds, so the mount is marked changed after a failed step as well as after
  // one that succeeded.
  imagePfsChanged();
  return r;
}

// A folder always reports size 0, whatever its inode's size field says; the card mode is the
// default for its kind, not taken from the inode's mode.
DirItem itemOf(const std::string& name, const PfsInode& n) {
  DirItem d;
  d.name = name;
  d.folder = n.folder();
  d.size = d.folder ? 0 : n.size;
  d.created = n.created();
  d.modified = n.modified();
  d.cardMode = d.folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
  return d;
}

// True for write access, and also for any create, truncate or append flag even when the access
// mode alone is read.
bool writing(int flags) {
  return (flags & kFioWrite) || (flags & (kFioCreate | kFioTruncate | kFioAppend));
}

}  // namespace

// The kind is set first, so the node carries it even when resolving fails; over-long names are
// refused before the image is mounted.
int pfsImageResolveNode(Node& node, std::string_view rel) {
  node.kind = &kPfsImageKind;
  std::vector<std::string> names;
  int r = splitPath(rel, names);
  if (r < 0) return r;
  for (const std::string& n : names)
    if (n.size() > kPfsMaxName) return kFioErrNameTooLong;
  PfsVolume* v = mounted(node, r);
  // A partition with nothing mountable reads as no device, not as a missing path.
  if (!v) return r == kFioErrNotFound ? kFioErrNoDevice : r;
  return pfsResolve(*v, names, node.pfs);
}

int pfsImageListNode(Node& node, std::vector<DirItem>& items) {
  items.clear();
  if (!node.pfs.exists) return kFioErrNotFound;
  int r;
  PfsVolume* v = mounted(node, r);
  if (!v) return r;
  PfsInode dir;
  if ((r = pfsReadInode(*v, node.pfs.ref, dir)) < 0) return r;
  if (!dir.folder()) return kFioErrNotFolder;
  // pfsNext is the listing cursor: 0 for the first batch, kPfsListed once done, otherwise the
  // folder byte of the sector to resume from.
  const uint64_t from = node.pfsNext;
  if (from == kPfsListed) return 0;
  // "." and ".." first, as every device lists them.
  if (from == 0) {
    items.push_back(itemOf(".", dir));
    items.push_back(itemOf("..", dir));
  }
  // A batch of whole sectors at a time: neither the folder's claimed size
  // nor the number of its entries sets what is held in memory.
  constexpr size_t kBatch = 256;
  // resume stays kPfsListed when the walk reaches the folder's end, which marks the listing
  // finished; sector starts at UINT64_MAX so the first entry always opens a new sector.
  uint64_t resume = kPfsListed, sector = UINT64_MAX;
  r = pfs::eachEntry(*v, dir, [&](const PfsDirEntry& e) {
    // The batch limit is checked only when a new sector begins, so a sector's entries are never
    // split: with 256 items held, the next sector's first entry stops the walk and that sector's
    // byte becomes the resume point, so a batch may exceed kBatch by the rest of one sector.
    if (e.at != sector) {
      if (items.size() >= kBatch) {
        resume = e.at;
        return true;
      }
      sector = e.at;
    }
    if (e.name == "." || e.name == "..") return false;
    // A name no path can reach again is not offered.
    if (e.name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    PfsInode n;
    if (pfsReadInode(*v, e.ref, n) < 0) {
      // Listed so that it can be removed; it reads as an I/O error.
      DirItem d;
      d.name = e.name;
      d.folder = e.type == kPfsModeFolder;
      d.cardMode = d.folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
      items.push_back(std::move(d));
      return false;
    }
    items.push_back(itemOf(e.name, n));
    return false;
  }, from);
  // On a bad record the partial batch is dropped and pfsNext is left as it was.
  if (r < 0) {
    items.clear();
    return r;
  }
  node.pfsNext = resume;
  return 0;
}

// Returns how many items the new batch holds; 0 once the folder has been listed in full.
int pfsImageListMore(OpenFile& f) {
  if (f.node.pfsNext == kPfsListed) return 0;
  f.items.clear();
  f.next = 0;
  int r = pfsImageListNode(f.node, f.items);
  return r < 0 ? r : (int)f.items.size();
}

int pfsImageOpenNode(Node& node, int flags, OpenFile& out) {
  if (writing(flags) && node.readOnly) return kFioErrReadOnly;
  int r;
  PfsVolume* v = mounted(node, r);
  if (!v) return r;
  PfsLookup& at = node.pfs;
  bool created = false;
  // Reached before a create or truncate can change anything, even when the file already exists and
  // no change follows.
  if (flags & (kFioCreate | kFioTruncate)) mutationPoint();
  if (!at.exists) {
    if (!(flags & kFioCreate)) return kFioErrNotFound;
    PfsRef made;
    // The lookup is updated in place, so the copy into out.node below carries the new inode.
    if ((r = changed(pfsCreate(*v, at.parent, at.name, false, nowUnix(), made))) < 0) return r;
    at.exists = true;
    at.ref = made;
    at.mode = kPfsModeFile;
    created = true;
  } else if (at.isRoot || (at.mode & 0xF000) == kPfsModeFolder) {
    return kFioErrIsFolder;
  } else {
    PfsInode n;
    if ((r = pfsReadInode(*v, at.ref, n)) < 0) return r;
    // An empty file is not truncated, which spares a journalled step that would change nothing.
    if (writing(flags) && (flags & kFioTruncate) && n.size > 0 && (r = changed(pfsTruncate(*v, at.ref))) < 0) return r;
  }
  out.node = node;
  out.flags = flags;
  out.pos = 0;
  // Marks the file for a modified time and closed mark at close.
  out.wrote = created || (flags & kFioTruncate);
  return 0;
}

int pfsImageReadOpen(OpenFile& f, void* buffer, int size) {
  // The low two flag bits are the access mode; a write-only handle cannot read.
  if ((f.flags & 3) == kFioWrite) return kFioErrBadDescriptor;
  int r;
  PfsVolume* v = mounted(f.node, r);
  if (!v) return r;
  PfsInode n;
  if ((r = pfsReadInode(*v, f.node.pfs.ref, n)) < 0) return r;
  // A failed or end-of-file read leaves the position unchanged.
  int got = pfsReadFile(*v, n, (uint64_t)f.pos, buffer, (uint32_t)size);
  if (got > 0) f.pos += got;
  return got;
}

int pfsImageWriteOpen(OpenFile& f, const void* buffer, int size) {
  if ((f.flags & 3) == kFioRead) return kFioErrBadDescriptor;
  if (size == 0) return 0;
  int r;
  PfsVolume* v = mounted(f.node, r);
  if (!v) return r;
  // The size is read afresh on each write, since each request mounts the image anew and the file
  // may have grown meanwhile.
  if (f.flags & kFioAppend) {
    PfsInode n;
    if ((r = pfsReadInode(*v, f.node.pfs.ref, n)) < 0) return r;
    f.pos = (int64_t)n.size;
  }
  mutationPoint();
  int n = changed(pfsWriteFile(*v, f.node.pfs.ref, (uint64_t)f.pos, buffer, (uint32_t)size));
  if (n > 0) {
    f.pos += n;
    f.wrote = true;
  }
  return n;
}

int64_t pfsImageSeekOpen(OpenFile& f, int64_t offset, int whence) {
  int64_t size = 0;
  if (whence == kFioSeekEnd) {
    int r;
    PfsVolume* v = mounted(f.node, r);
    if (!v) return r;
    PfsInode n;
    if ((r = pfsReadInode(*v, f.node.pfs.ref, n)) < 0) return r;
    size = (int64_t)n.size;
  }
  // An unknown whence gives a base of -1 and so kFioErrInvalid.
  int64_t base = whence == kFioSeekSet ? 0 : whence == kFioSeekCur ? f.pos : whence == kFioSeekEnd ? size : -1;
  if (base < 0 || base + offset < 0) return kFioErrInvalid;
  return f.pos = base + offset;
}

int pfsImageCloseOpen(OpenFile& f) {
  // Only handles that created, truncated or wrote data, on a writable node, stamp anything at
  // close.
  if (!f.wrote || f.node.readOnly) return 0;
  int r;
  PfsVolume* v = mounted(f.node, r);
  if (!v) return r;
  // The clock is encoded in the 8-byte on-disk time form and copied into the CardDateTime that
  // pfsStamp takes.
  uint8_t stamp[8];
  apaTime(nowUnix(), stamp);
  CardDateTime now;
  memcpy(&now, stamp, sizeof now);
  // Created stays as it was (null); the modified time and the closed mark are set.
  return changed(pfsStamp(*v, f.node.pfs.ref, nullptr, &now, true));
}

int pfsImageRemoveNode(Node& node, bool folder) {
  if (!node.pfs.exists) return kFioErrNotFound;
  // The root cannot be removed: as a folder it is refused access, as a file it is reported to be a
  // folder.
  if (node.pfs.isRoot) return folder ? kFioErrAccess : kFioErrIsFolder;
  int r;
  PfsVolume* v = mounted(node, r);
  if (!v) return r;
  return changed(pfsRemove(*v, node.pfs.parent, node.pfs.name, folder, nowUnix()));
}

int pfsImageMakeFolderNode(Node& node) {
  if (node.pfs.exists) return kFioErrExists;
  int r;
  PfsVolume* v = mounted(node, r);
  if (!v) return r;
  PfsRef made;
  return changed(pfsCreate(*v, node.pfs.parent, node.pfs.name, true, nowUnix(), made));
}

int pfsImageRenameNode(Node& from, Node& to) {
  // A rename must stay inside one partition of one port.
  if (from.port != to.port || from.partition != to.partition) return kFioErrInvalid;
  if (from.pfs.isRoot || to.pfs.isRoot) return kFioErrAccess;
  if (!from.pfs.exists) return kFioErrNotFound;
  if (to.pfs.exists) return kFioErrExists;
  int r;
  PfsVolume* v = mounted(from, r);
  if (!v) return r;
  return changed(pfsRename(*v, from.pfs.parent, from.pfs.name, to.pfs.parent, to.pfs.name, nowUnix()));
}

namespace {
// These fit DeviceKind's one-argument remove slots to the shared remover.
int removeFileInImage(Node& node) { return pfsImageRemoveNode(node, false); }
int removeFolderInImage(Node& node) { return pfsImageRemoveNode(node, true); }
}  // namespace

// The operations the file service calls for a node whose kind is this one, which
// pfsImageResolveNode sets.
const DeviceKind kPfsImageKind{
    .name = "PFS in an image partition",
    .onHardDisk = true,
    .onMountPoint = true,
    .open = pfsImageOpenNode,
    .read = pfsImageReadOpen,
    .write = pfsImageWriteOpen,
    .seek = pfsImageSeekOpen,
    .close = pfsImageCloseOpen,
    .list = pfsImageListNode,
    .listMore = pfsImageListMore,
    .remove = removeFileInImage,
    .makeFolder = pfsImageMakeFolderNode,
    .removeFolder = removeFolderInImage,
    .rename = pfsImageRenameNode,
};

}  // namespace storage
