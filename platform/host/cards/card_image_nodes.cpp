// The file and card services' operations on image cards: the same answers as
// folder cards give, over the card's own file system.
#include <algorithm>
#include <cstring>

#include "platform/host/cards/card_image.h"
#include "platform/host/cards/card_kind.h"
#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/mcserv.h"

namespace storage {

namespace {

// Callers test the returned pointer: it is null with kFioErrNoDevice when the slot has no usable
// image, and null with kFioErrIo when the image loaded but has no valid format. Each call goes
// through cardImage, so a file changed on the PC is read again here before any operation uses it.
CardImage* formattedImage(int port, int& error) {
  CardImage* c = cardImage(port);
  error = !c ? kFioErrNoDevice : !c->formatted ? kFioErrIo : 0;
  return error < 0 ? nullptr : c;
}

// Rejects the names that would break a path: empty, longer than kCardMaxName, "." or "..", or
// holding '/', '\\' or a NUL byte. For example "BASLUS" passes, while "a/b" and ".." fail.
bool validImageName(const std::string& n) {
  if (n.empty() || n.size() > kCardMaxName || n == "." || n == "..") return false;
  return std::none_of(n.begin(), n.end(), [](char ch) { return ch == '/' || ch == '\\' || ch == '\0'; });
}

// The folder's own record and its parent's, for "." and "..".
int dotsOf(const CardImage& c, const ImageLookup& at, ImageEntry& self, ImageEntry& parent) {
  int r = imageEntryAt(c, at.ref, self);
  if (r < 0) return r;
  // The root has no parent, so its ".." carries the root's own record again.
  return imageEntryAt(c, at.isRoot ? at.ref : at.parent, parent);
}

// The result of a change: a damaged card may have stopped it between the
// memory and the file, so the image is read again at the next request.
int changed(int port, int r) {
  // Only an I/O failure drops the loaded image, since only that can leave memory and file apart.
  // Answers such as not found or exists keep it, and the next cardImage call rereads the file only
  // after a drop.
  if (r == kFioErrIo) forgetCardImage(port);
  return r;
}

}  // namespace

// The caller gives the name so that "." and ".." can carry the records of the folder and its
// parent under those names.
CardEntry imageCardEntry(const ImageEntry& e, const std::string& name) {
  CardEntry out;
  out.cardName = name;
  out.folder = e.folder();
  out.size = e.length();
  out.created = e.created();
  out.modified = e.modified();
  out.mode = e.mode();
  out.attrWord = e.attr();
  return out;
}

// The kind is set before anything can fail, so a node whose card is missing or unformatted still
// dispatches to these operations and gets their errors.
int imageResolveNode(Node& node, std::string_view rel) {
  node.kind = &kCardImageKind;
  int r;
  CardImage* c = formattedImage(node.port, r);
  if (!c) return r;
  std::vector<std::string> names;
  if ((r = splitPath(rel, names)) < 0) return r;
  return imageResolve(*c, names, node.image);
}

int imageCardListing(int port, const ImageLookup& at, std::vector<CardEntry>& out) {
  // Cleared first, so every failure leaves the list empty.
  out.clear();
  int r;
  CardImage* c = formattedImage(port, r);
  if (!c) return r;
  // Order of answers: a missing path gives not found before a file gives not a folder.
  if (!at.exists) return kFioErrNotFound;
  if (!at.isRoot && !at.entry.folder()) return kFioErrNotFolder;
  ImageEntry self, parent;
  if ((r = dotsOf(*c, at, self, parent)) < 0) return r;
  std::vector<std::pair<ImageRef, ImageEntry>> list;
  if ((r = imageList(*c, at.ref, list)) < 0) return r;
  // "." and ".." always come first, then the entries in imageList's order.
  out.push_back(imageCardEntry(self, "."));
  out.push_back(imageCardEntry(parent, ".."));
  // A stored name that is empty or holds a separator would make a path to
  // the card's root or to another entry: such an entry is never offered, so
  // no change can be asked of it (its folder, not empty, is not removed either).
  for (const auto& [ref, e] : list)
    if (validImageName(e.name())) out.push_back(imageCardEntry(e, e.name()));
  return 0;
}

int imageListNode(Node& node, std::vector<DirItem>& items) {
  items.clear();
  std::vector<CardEntry> list;
  int r = imageCardListing(node.port, node.image, list);
  if (r < 0) return r;
  for (const CardEntry& e : list) items.push_back(dirItemOf(e, e.cardName));
  return 0;
}

int imageOpenNode(Node& node, int flags, OpenFile& out) {
  int r;
  CardImage* c = formattedImage(node.port, r);
  if (!c) return r;
  // The low two bits are the access mode. Any create, truncate or append flag also counts as
  // writing, even with read-only access.
  int access = flags & 3;
  bool writing = (access & kFioWrite) || (flags & (kFioCreate | kFioTruncate | kFioAppend));
  bool created = false;
  ImageLookup& at = node.image;
  if (!at.exists) {
    if (!(flags & kFioCreate)) return kFioErrNotFound;
    if (!validImageName(at.name)) return kFioErrInvalid;
    ImageRef made;
    if ((r = imageCreate(*c, at.parent, at.name, false, imageNow(), made)) < 0) return changed(node.port, r);
    at.exists = true;
    at.ref = made;
    // Reloads the new record into the lookup so later checks such as folder() and length see the
    // created file.
    if ((r = imageEntryAt(*c, made, at.entry)) < 0) return r;
    created = true;
  } else if (at.isRoot || at.entry.folder()) {
    return kFioErrIsFolder;
  }
  // A file created by this call is already empty, so it is not truncated again.
  if (writing && (flags & kFioTruncate) && !created && (r = imageTruncate(*c, at.ref)) < 0)
    return changed(node.port, r);
  out.node = node;
  out.flags = flags;
  out.pos = 0;
  // Set even with no write to come, so closing a created or truncated file still stamps its
  // modified time.
  out.wrote = created || (flags & kFioTruncate);
  return 0;
}

int imageReadOpen(OpenFile& f, void* buffer, int size) {
  if ((f.flags & 3) == kFioWrite) return kFioErrBadDescriptor;
  int r;
  CardImage* c = formattedImage(f.node.port, r);
  if (!c) return r;
  int n = imageRead(*c, f.node.image.ref, (uint64_t)f.pos, static_cast<uint8_t*>(buffer), (uint32_t)size);
  // The position moves only by a positive count; an error or 0 leaves it where it was.
  if (n > 0) f.pos += n;
  return n;
}

int imageWriteOpen(OpenFile& f, const void* buffer, int size) {
  if ((f.flags & 3) == kFioRead) return kFioErrBadDescriptor;
  int r;
  CardImage* c = formattedImage(f.node.port, r);
  if (!c) return r;
  if (f.flags & kFioAppend) {
    ImageEntry e;
    if ((r = imageEntryAt(*c, f.node.image.ref, e)) < 0) return r;
    // In append mode the position jumps to the current length before every write. Two handles
    // appending to one file therefore both land at its end.
    f.pos = e.length();
  }
  int n = changed(f.node.port, imageWrite(*c, f.node.image.ref, (uint64_t)f.pos,
                                          static_cast<const uint8_t*>(buffer), (uint32_t)size));
  if (n > 0) {
    f.pos += n;
    f.wrote = true;
  }
  return n;
}

int64_t imageSeekOpen(OpenFile& f, int64_t offset, int whence) {
  int r;
  CardImage* c = formattedImage(f.node.port, r);
  if (!c) return r;
  ImageEntry e;
  if ((r = imageEntryAt(*c, f.node.image.ref, e)) < 0) return r;
  // An unknown whence leaves base at -1 and is refused. For example, with length 100, kFioSeekEnd
  // and offset -10 give 90, while kFioSeekCur from 5 with -6 gives -1 and is refused.
  int64_t base = whence == kFioSeekSet ? 0 : whence == kFioSeekCur ? f.pos : whence == kFioSeekEnd ? e.length() : -1;
  if (base < 0) return kFioErrInvalid;
  int64_t to = base + offset;
  // The position must fit 32 bits. A seek past the end is allowed and changes nothing on the card.
  if (to < 0 || to > 0xFFFFFFFFll) return kFioErrInvalid;
  f.pos = to;
  return to;
}

int imageCloseOpen(OpenFile& f) {
  // Handles that never wrote leave the record alone. A record that cannot be read, no longer
  // exists or is shared gets no new time, and close still answers 0.
  if (!f.wrote) return 0;
  int r;
  CardImage* c = formattedImage(f.node.port, r);
  if (!c) return r;
  ImageEntry e;
  if (imageEntryAt(*c, f.node.image.ref, e) == 0 && e.exists() && !imageEntryShared(*c, f.node.image.ref)) {
    e.setModified(imageNow());
    return changed(f.node.port, imageStoreEntry(*c, f.node.image.ref, e));
  }
  return 0;
}

int imageRemoveNode(Node& node, bool folder) {
  int r;
  CardImage* c = formattedImage(node.port, r);
  if (!c) return r;
  const ImageLookup& at = node.image;
  if (!at.exists) return kFioErrNotFound;
  // The root can never be removed. Asking for it as a folder gives access denied; asking for it as
  // a file gives is a folder.
  if (at.isRoot) return folder ? kFioErrAccess : kFioErrIsFolder;
  if (folder && !at.entry.folder()) return kFioErrNotFolder;
  if (!folder && at.entry.folder()) return kFioErrIsFolder;
  return changed(node.port, imageRemove(*c, at.parent, at.ref));
}

// Picks the kind from the entry itself. A missing node passes false, and imageRemoveNode then
// answers not found.
int imageRemoveAny(Node& node) { return imageRemoveNode(node, node.image.exists && node.image.entry.folder()); }

int imageMakeFolderNode(Node& node) {
  int r;
  CardImage* c = formattedImage(node.port, r);
  if (!c) return r;
  if (node.image.exists) return kFioErrExists;
  if (!validImageName(node.image.name)) return kFioErrInvalid;
  ImageRef made;
  return changed(node.port, imageCreate(*c, node.image.parent, node.image.name, true, imageNow(), made));
}

int imageSetInfo(Node& node, const CardFileInfo& info, unsigned flags) {
  int r;
  CardImage* c = formattedImage(node.port, r);
  if (!c) return r;
  const ImageLookup& at = node.image;
  if (!at.exists) return kFioErrNotFound;
  // A shared record is refused as an I/O error, which also drops the loaded image so the file is
  // read again.
  if (imageEntryShared(*c, at.ref)) return changed(node.port, kFioErrIo);
  ImageEntry e = at.entry;
  // Each time is changed only when its flag is set and the value passes validCardTime; otherwise
  // the stored time stays.
  if ((flags & kMcInfoCreated) && validCardTime(info.created)) e.setCreated(info.created);
  if ((flags & kMcInfoModified) && validCardTime(info.modified)) e.setModified(info.modified);
  // For the root only the times are stored; attributes and name are ignored.
  if (at.isRoot) return changed(node.port, imageStoreEntry(*c, at.ref, e));
  if (flags & kMcInfoAttributes) {
    uint16_t kind = e.folder() ? kCardAttrFolder : kCardAttrFile;
    // The caller's attribute bits are kept except the file and folder bits, which always follow
    // the entry's real kind, and 0x8000 is forced on. Giving kCardAttrFile for a folder still
    // stores kCardAttrFolder.
    e.setMode((uint16_t)((info.attributes & ~(kCardAttrFolder | kCardAttrFile)) | kind | 0x8000));
  }
  if (flags & kMcInfoName) {
    const char* p = reinterpret_cast<const char*>(info.entryName);
    // Reads at most kCardMaxName bytes, so the name need not end in a NUL.
    std::string name(p, strnlen(p, kCardMaxName));
    if (!validImageName(name)) return kFioErrInvalid;
    if (name != e.name()) {
      std::vector<std::pair<ImageRef, ImageEntry>> list;
      if ((r = imageList(*c, at.parent, list)) < 0) return r;
      auto named = [&](const std::string& n) -> const std::pair<ImageRef, ImageEntry>* {
        for (const auto& item : list)
          if (item.second.name() == n) return &item;
        return nullptr;
      };
      if (named(name)) return kFioErrExists;
      // Only files are checked. The callback gives up to kCardMaxName bytes from the start of the
      // file named swapOwnerName(), or "" when that entry is missing, is a folder or reads
      // nothing.
      const std::string aside = e.folder() ? std::string() : replacedEntryName(e.name(), name, [&] {
        const auto* owner = named(swapOwnerName());
        uint8_t text[kCardMaxName] = {};
        const int n = owner && !owner->second.folder() ? imageRead(*c, owner->first, 0, text, sizeof text) : -1;
        return n > 0 ? std::string(reinterpret_cast<const char*>(text), (size_t)n) : std::string();
      });
      e.setName(name);
      // The file a replacement set aside: its new content takes its slot.
      const auto* replaced = aside.empty() ? nullptr : named(aside);
      if (replaced && !replaced->second.folder())
        return changed(node.port, imageTakeOver(*c, at.ref, replaced->first, e));
    }
  }
  return changed(node.port, imageStoreEntry(*c, at.ref, e));
}

int imageRenameNode(Node& from, Node& to) {
  // Renames stay in one folder on one card: a different port or parent folder is refused, and
  // nothing is moved between folders.
  if (from.port != to.port) return kFioErrInvalid;
  if (!from.image.exists) return kFioErrNotFound;
  if (from.image.isRoot || to.image.isRoot) return kFioErrAccess;
  if (to.image.exists) return kFioErrExists;
  if (from.image.parent.folder != to.image.parent.folder || from.image.parent.index != to.image.parent.index)
    return kFioErrInvalid;
  CardFileInfo info{};
  // The zero-filled info ends any shorter name with a NUL. Only the name flag is passed, so
  // imageSetInfo's name checks and replacement handling apply unchanged.
  memcpy(info.entryName, to.image.name.data(), std::min(to.image.name.size(), sizeof info.entryName));
  return imageSetInfo(from, info, kMcInfoName);
}

namespace {
int removeFileOnImage(Node& node) { return imageRemoveNode(node, false); }
int removeFolderOnImage(Node& node) { return imageRemoveNode(node, true); }
}  // namespace

// The file service's operations for nodes that imageResolveNode marked with this kind.
const DeviceKind kCardImageKind{
    .name = "card image",
    .cardAttributes = true,
    .open = imageOpenNode,
    .read = imageReadOpen,
    .write = imageWriteOpen,
    .seek = imageSeekOpen,
    .close = imageCloseOpen,
    .list = imageListNode,
    .remove = removeFileOnImage,
    .makeFolder = imageMakeFolderNode,
    .removeFolder = removeFolderOnImage,
    .rename = imageRenameNode,
};

// ---- the card service's calls ----

namespace {

// Asking for presence runs cardImage, which may reload or drop the image.
bool imageCardPresent(int port) { return cardImage(port) != nullptr; }

bool imageCardFormatted(int port) {
  CardImage* c = cardImage(port);
  return c && c->formatted;
}

// Every 8 MB card is a standard card, whatever its type byte says.
int imageCardType(int) { return kMcTypeStandard; }

int64_t imageCardFreeUnits(int port) {
  CardImage* c = cardImage(port);
  // A missing or unformatted card reports 0 free units.
  return c && c->formatted ? imageFreeClusters(*c) : 0;
}

int findOnImage(int port, std::string_view path, Node& node) {
  // Starts from an empty node so that nothing from an earlier lookup carries over.
  node = Node{};
  node.port = port;
  return imageResolveNode(node, path);
}

int listImageCard(int port, std::string_view folder, std::vector<CardEntry>& out) {
  Node node;
  int r = findOnImage(port, folder, node);
  if (r < 0) return r;
  // Here a path naming a file answers not found, not the not-a-folder error that imageCardListing
  // gives.
  if (!node.image.exists || (!node.image.isRoot && !node.image.entry.folder())) return kFioErrNotFound;
  return imageCardListing(port, node.image, out);
}

int makeImageCardFolder(int port, std::string_view path) {
  Node node;
  int r = findOnImage(port, path, node);
  if (r < 0) return r;
  if (node.image.exists) return kFioErrExists;
  return imageMakeFolderNode(node);
}

int removeImageCardEntry(int port, std::string_view path) {
  Node node;
  int r = findOnImage(port, path, node);
  if (r < 0) return r;
  if (!node.image.exists) return kFioErrNotFound;
  // The card service refuses the root as invalid, whereas the file service's remove answers access
  // denied or is a folder.
  if (node.image.isRoot) return kFioErrInvalid;
  return imageRemoveAny(node);
}

int setImageCardInfo(int port, std::string_view path, const CardFileInfo& info, unsigned flags) {
  Node node;
  int r = findOnImage(port, path, node);
  if (r < 0) return r;
  if (!node.image.exists) return kFioErrNotFound;
  return imageSetInfo(node, info, flags);
}

}  // namespace

// The card service's calls for a slot whose configured path is an image file, with resolve shared
// with the file service.
const CardKind kImageCard{
    .name = "card image",
    .present = imageCardPresent,
    .formatted = imageCardFormatted,
    .type = imageCardType,
    .freeUnits = imageCardFreeUnits,
    .resolve = imageResolveNode,
    .listing = listImageCard,
    .makeFolder = makeImageCardFolder,
    .remove = removeImageCardEntry,
    .setInfo = setImageCardInfo,
};

}  // namespace storage
