// The folder card: a card slot kept as the emulator's folder, one PC file
// per card file, with the card's order, times and modes in its index and
// meta files (card_folder.cpp). A file's data is its PC file.
#include "platform/host/cards/card_kind.h"
#include "platform/host/files/device_kind.h"
#include "platform/host/files/pc_folder.h"

namespace storage {

namespace {

// The space check pcWrite gets, taken from whole free units of the slot.
int64_t cardSpaceLeft(const Node& n) { return cardFreeBytes(n.port); }

// pcBeginOpen's checks come first; a missing entry is created only with kFioCreate, and an
// existing folder or the root cannot be opened as a file.
int openOnCard(Node& node, int flags, OpenFile& out) {
  int r = pcBeginOpen(node, flags);
  if (r < 0) return r;
  bool created = false;
  if (!node.card.exists) {
    if (!(flags & kFioCreate)) return kFioErrNotFound;
    r = cardCreateFile(node.card);
    if (r < 0) return r;
    // The new entry, with the index record it was given.
    node.card.exists = true;
    // The PC name is what follows parentPc and its separator: parentPc "/cards/slot" and pcPath
    // "/cards/slot/SAVE" give "SAVE".
    node.card.entry.pcName = node.card.pcPath.substr(node.card.parentPc.size() + 1);
    // Marked as not yet taken from the index, so cardComplete fills times and order from the
    // record the create just wrote.
    node.card.entry.indexed = false;
    cardComplete(node.card);
    created = true;
  } else if (node.card.entry.folder || node.card.isRoot) {
    return kFioErrIsFolder;
  }
  return pcOpenFile(node, flags, out, false, created);
}

int writeOnCard(OpenFile& f, const void* buffer, int size) {
  // Besides the space check, pcWrite gets the unit a file grows by: 8192 bytes on a type 1 card,
  // else 1024, matching cardFreeBytes.
  return pcWrite(f, buffer, size, cardSpaceLeft, cardType(f.node.port) == 1 ? 8192 : kCardClusterBytes);
}

// The card's records say the file changed: a close that could not write
// them fails.
int closeOnCard(OpenFile& f) {
  // pcClose's error comes first; the touch's error is reported only when the close itself
  // succeeded, and only after a write.
  int r = pcClose(f, false);
  if (f.wrote) {
    const int touched = cardTouch(f.node.card);
    if (r == 0) r = touched;
  }
  return r;
}

// Gives "." from the folder's own record, ".." from its parent's (or the root's own at the root),
// then the entries in card order.
int listCard(Node& node, std::vector<DirItem>& items) {
  if (!node.card.exists) return kFioErrNotFound;
  if (!node.card.isRoot && !node.card.entry.folder) return kFioErrNotFolder;
  std::vector<CardEntry> list;
  int r = cardList(node.pcPath, list);
  if (r < 0) return r;
  CardEntry self = cardFolderSelf(node.pcPath, ".");
  items.push_back(dirItemOf(self, "."));
  CardEntry parent = node.card.isRoot ? self : cardFolderSelf(node.card.parentPc, "..");
  items.push_back(dirItemOf(parent, ".."));
  for (const CardEntry& e : list) items.push_back(dirItemOf(e, e.cardName));
  return 0;
}

int removeOnCard(Node& node) {
  if (!node.card.exists) return kFioErrNotFound;
  // Folders and the root go through removeFolderOnCard instead, which refuses the root with
  // kFioErrAccess.
  if (node.card.isRoot || node.card.entry.folder) return kFioErrIsFolder;
  return cardRemove(node.card);
}

int makeFolderOnCard(Node& node) {
  if (node.card.exists) return kFioErrExists;
  return cardMakeFolder(node.card);
}

int removeFolderOnCard(Node& node) {
  if (!node.card.exists) return kFioErrNotFound;
  if (node.card.isRoot) return kFioErrAccess;
  if (!node.card.entry.folder) return kFioErrNotFolder;
  return cardRemove(node.card);
}

int renameOnCard(Node& from, Node& to) {
  if (!from.card.exists) return kFioErrNotFound;
  if (to.card.exists) return kFioErrExists;
  // Only renames inside one folder: moving an entry to another folder is invalid.
  if (from.card.parentPc != to.card.parentPc) return kFioErrInvalid;
  return cardRename(from.card, to.card.cardName);
}

}  // namespace

const DeviceKind kFolderCardKind{
    .name = "folder card",
    .cardAttributes = true,
    .pcFiles = true,
    .open = openOnCard,
    .read = pcRead,
    .write = writeOnCard,
    .seek = pcSeek,
    .close = closeOnCard,
    .list = listCard,
    .remove = removeOnCard,
    .makeFolder = makeFolderOnCard,
    .removeFolder = removeFolderOnCard,
    .rename = renameOnCard,
};

// Sets the kind and root before resolving, and copies pcPath even when cardResolve fails or the
// entry is missing, so a create can use the fresh PC name.
int resolveFolderCard(Node& node, std::string_view rel) {
  node.kind = &kFolderCardKind;
  node.root = cardFolder(node.port);
  std::vector<std::string> names;
  int r = splitPath(rel, names);
  if (r < 0) return r;
  r = cardResolve(node.port, names, node.card);
  node.pcPath = node.card.pcPath;
  return r;
}

// ---- the card service's calls ----

namespace {

int findOnCard(int port, std::string_view path, CardLookup& at) {
  std::vector<std::string> names;
  int r = splitPath(path, names);
  return r < 0 ? r : cardResolve(port, names, at);
}

int listFolderCard(int port, std::string_view folder, std::vector<CardEntry>& out) {
  CardLookup at;
  int r = findOnCard(port, folder, at);
  if (r < 0) return r;
  // A path to a file and a missing path both answer kFioErrNotFound, which mcGetDir turns into a
  // not-found error.
  if (!at.exists || (!at.isRoot && !at.entry.folder)) return kFioErrNotFound;
  std::vector<CardEntry> list;
  r = cardList(at.pcPath, list);
  if (r < 0) return r;
  out.clear();
  out.push_back(cardFolderSelf(at.pcPath, "."));
  out.push_back(at.isRoot ? cardFolderSelf(at.pcPath, "..") : cardFolderSelf(at.parentPc, ".."));
  out.insert(out.end(), list.begin(), list.end());
  return 0;
}

int makeFolderCardFolder(int port, std::string_view path) {
  CardLookup at;
  int r = findOnCard(port, path, at);
  if (r < 0) return r;
  if (at.exists) return kFioErrExists;
  // A new folder holds "." and "..", which at two entries per cluster take one cluster, so one
  // free unit is required.
  if (folderCardFreeUnits(port) < 1) return kFioErrNoSpace;
  return cardMakeFolder(at);
}

int removeFolderCardEntry(int port, std::string_view path) {
  CardLookup at;
  int r = findOnCard(port, path, at);
  if (r < 0) return r;
  if (!at.exists) return kFioErrNotFound;
  // Unlike removeOnCard this takes files and folders alike; cardRemove refuses a folder that is
  // not empty.
  if (at.isRoot) return kFioErrInvalid;
  return cardRemove(at);
}

int setFolderCardInfo(int port, std::string_view path, const CardFileInfo& info, unsigned flags) {
  CardLookup at;
  int r = findOnCard(port, path, at);
  if (r < 0) return r;
  if (!at.exists) return kFioErrNotFound;
  return cardSetInfo(at, info, flags);
}

}  // namespace

// The slot-wide calls of a folder card; cardKindAt answers it for any slot no registered kind
// claims.
const CardKind kFolderCard{
    .name = "folder card",
    .present = folderCardPresent,
    .formatted = folderCardFormatted,
    .type = folderCardType,
    .freeUnits = folderCardFreeUnits,
    .resolve = resolveFolderCard,
    .listing = listFolderCard,
    .makeFolder = makeFolderCardFolder,
    .remove = removeFolderCardEntry,
    .setInfo = setFolderCardInfo,
};

}  // namespace storage
