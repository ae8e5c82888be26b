// A disc kept as an image file (ISO 9660): read-only files found in the
// image's folders (disc_image.cpp reads them).
#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"

namespace storage {

namespace {

int openOnDisc(Node& node, int flags, OpenFile& out) {
  // The low two bits carry the access mode; any write access, or create, truncate or append, is
  // refused.
  const int access = flags & 3;
  const bool writing = (access & kFioWrite) || (flags & (kFioCreate | kFioTruncate | kFioAppend));
  if (writing) return kFioErrReadOnly;
  if (node.disc.folder) return kFioErrIsFolder;
  out.node = node;
  out.flags = flags;
  return 0;
}

int readOnDisc(OpenFile& f, void* buffer, int size) {
  int n = discImageRead(f.node.disc, (uint64_t)f.pos, buffer, (uint32_t)size);
  // Only a positive count moves the position; end of file and errors leave it.
  if (n > 0) f.pos += n;
  return n;
}

int64_t seekOnDisc(OpenFile& f, int64_t offset, int whence) {
  // An unknown whence gives base -1 and is refused, as is a negative result; seeking past the end
  // is allowed and reads there return 0.
  int64_t base = whence == kFioSeekSet ? 0 : whence == kFioSeekCur ? f.pos
               : whence == kFioSeekEnd ? (int64_t)f.node.disc.size : -1;
  if (base < 0 || base + offset < 0) return kFioErrInvalid;
  return f.pos = base + offset;
}

int listDisc(Node& node, std::vector<DirItem>& items) {
  if (!node.disc.folder) return kFioErrNotFolder;
  std::vector<DiscItem> list;
  int r = discImageList(node.disc, list);
  if (r < 0) return r;
  // discImageList drops "." and "..", so both are made here, dated like the folder itself.
  for (const char* dot : {".", ".."}) {
    DirItem d;
    d.name = dot;
    d.folder = true;
    d.cardMode = kCardDefaultFolderMode;
    d.created = d.modified = node.disc.modified;
    items.push_back(std::move(d));
  }
  for (const DiscItem& e : list) {
    DirItem d;
    d.name = e.name;
    d.folder = e.folder;
    d.size = e.size;
    d.created = d.modified = e.modified;
    d.cardMode = e.folder ? kCardDefaultFolderMode : kCardDefaultFileMode;
    items.push_back(std::move(d));
  }
  return 0;
}

}  // namespace

// Only open, read, seek and list are given: the disc is read-only.
const DeviceKind kDiscImageKind{
    .name = "disc image",
    .open = openOnDisc,
    .read = readOnDisc,
    .seek = seekOnDisc,
    .list = listDisc,
};

int resolveDiscImage(Node& node, const std::vector<std::string>& names) {
  // The node takes the disc image kind and no root folder before the lookup; on an error the kind
  // stays set.
  node.kind = &kDiscImageKind;
  node.root.clear();
  // The path is looked up from the root of the disc now in the drive, the held one if any.
  return discImageFind(names, node.disc);
}

}  // namespace storage
