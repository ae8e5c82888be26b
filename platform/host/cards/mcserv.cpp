// The memory-card service of the virtual console, over the folder cards.
#include "platform/mcserv.h"

#include <cstring>
#include <functional>

#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/iop_host.h"

using namespace storage;

namespace {
struct CardService {
  bool seen[2] = {false, false};
  bool pending = false;
  int result = 0;
};

CardService& service() {
  static CardService s;
  return s;
}

int finish(int result) {
  service().pending = true;
  service().result = result;
  return 0;
}

int refuse(int error) {
  finish(error);
  return error;
}

int cardError(int fioError) {
  switch (fioError) {
    case kFioErrExists: return kMcErrExists;
    case kFioErrNotFound:
    case kFioErrNotFolder: return kMcErrNotFound;
    case kFioErrNotEmpty: return kMcErrNotEmpty;
    case kFioErrNoSpace: return kMcErrNoSpace;
    case kFioErrNoDevice: return kMcErrNoCard;
    case kFioErrIo: return kMcUnformatted;
    default: return kMcErrInvalid;
  }
}

// Common checks; 0 or the error to give.
int checkRequest(int port, int slot) {
  if (!iopDeviceReady(IopDevice::MemoryCard)) return kMcErrNotReady;
  if ((port != 0 && port != 1) || slot != 0) return kMcErrInvalid;
  if (!cardPresent(port)) return kMcErrNoCard;
  if (!cardFormatted(port)) return kMcUnformatted;
  return 0;
}

// An image card's entry at path, as a node.
int imageLookup(int port, const char* path, Node& node) {
  if (!path) return kMcErrInvalid;
  node = Node{};
  node.port = port;
  int r = imageResolveNode(node, path);
  return r < 0 ? cardError(r) : 0;
}

// The requests on image cards: the same checks, then the card's own file system.
int imageRequest(int port, const char* path, const std::function<int(Node&)>& work) {
  Node node;
  int r = imageLookup(port, path, node);
  if (r < 0) return finish(r);
  r = work(node);
  return finish(r);
}

int lookup(int port, const char* path, CardLookup& at) {
  if (!path) return kMcErrInvalid;
  std::vector<std::string> names;
  int r = splitPath(path, names);
  if (r < 0) return kMcErrInvalid;
  r = cardResolve(port, names, at);
  return r < 0 ? cardError(r) : 0;
}

// Opens a request on a card path: the common checks, then the path's place
// on the card. False when the request has already ended; `answer` is then
// what the call returns (its result waits for the sync call).
bool beginPathRequest(int port, int slot, const char* path, CardLookup& at, int& answer) {
  int r = checkRequest(port, slot);
  if (r == kMcErrNotReady || r == kMcErrInvalid) {
    answer = refuse(r);
    return false;
  }
  if (r >= 0) r = lookup(port, path, at);
  if (r < 0) {
    answer = finish(r);
    return false;
  }
  return true;
}

// Glob with "*" and "?", as the card's directory table understands it.
bool matches(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') return matches(pattern + 1, name) || (*name && matches(pattern, name + 1));
  if (*name == '\0') return false;
  return (*pattern == '?' || *pattern == *name) && matches(pattern + 1, name + 1);
}

void fillRecord(CardFileInfo& rec, const CardEntry& e, const std::string& name) {
  memset(&rec, 0, sizeof rec);
  rec.created = e.created;
  rec.modified = e.modified;
  rec.size = e.size;
  rec.attributes = e.mode;
  rec.reserved2 = e.attrWord;
  memcpy(rec.entryName, name.data(), std::min(name.size(), sizeof rec.entryName));
}
}  // namespace

void storage::resetCardService() { service() = CardService{}; }

int mcInit() {
  service() = CardService{};
  return 0;
}

int mcGetInfo(int port, int slot, int* type, int* freeCount, int* formatted) {
  if (type) *type = 0;
  if (freeCount) *freeCount = 0;
  if (formatted) *formatted = 0;
  int r = checkRequest(port, slot);
  if (r == kMcErrNotReady || r == kMcErrInvalid) return refuse(r);
  if (r == kMcErrNoCard) {
    service().seen[port] = false;
    return finish(r);
  }
  if (type) *type = cardType(port);
  if (r == kMcUnformatted) {
    service().seen[port] = false;
    return finish(r);
  }
  if (freeCount) *freeCount = (int)cardFreeUnits(port);
  if (formatted) *formatted = 1;
  bool seen = service().seen[port];
  service().seen[port] = true;
  return finish(seen ? kMcCardSeen : kMcNewCard);
}

int mcGetDir(int port, int slot, const char* pattern, int maxCount, CardFileInfo* table) {
  int r = checkRequest(port, slot);
  if (r == kMcErrNotReady || r == kMcErrInvalid) return refuse(r);
  if (r < 0) return finish(r);
  if (!pattern || (!table && maxCount > 0)) return refuse(kMcErrInvalid);
  std::string text = pattern;
  size_t cut = text.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? "" : text.substr(0, cut);
  std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
  if (last.empty()) last.assign(1, '*');
  if (cardIsImage(port)) {
    Node node;
    r = imageLookup(port, folder.c_str(), node);
    if (r < 0) return finish(r);
    if (!node.image.exists || (!node.image.isRoot && !node.image.entry.folder())) return finish(kMcErrNotFound);
    std::vector<CardEntry> entries;
    r = imageCardListing(port, node.image, entries);
    if (r < 0) return finish(cardError(r));
    int count = 0;
    for (const CardEntry& e : entries) {
      if (count >= maxCount) break;
      if (!matches(last.c_str(), e.cardName.c_str())) continue;
      fillRecord(table[count++], e, e.cardName);
    }
    return finish(count);
  }
  CardLookup at;
  r = lookup(port, folder.c_str(), at);
  if (r < 0) return finish(r);
  if (!at.exists) return finish(kMcErrNotFound);
  if (!at.isRoot && !at.entry.folder) return finish(kMcErrNotFound);
  std::vector<CardEntry> list;
  r = cardList(at.pcPath, list);
  if (r < 0) return finish(cardError(r));
  std::vector<std::pair<CardEntry, std::string>> all;
  all.emplace_back(cardFolderSelf(at.pcPath, "."), ".");
  all.emplace_back(at.isRoot ? cardFolderSelf(at.pcPath, "..") : cardFolderSelf(at.parentPc, ".."), "..");
  for (const CardEntry& e : list) all.emplace_back(e, e.cardName);
  int count = 0;
  for (const auto& [e, name] : all) {
    if (count >= maxCount) break;
    if (!matches(last.c_str(), name.c_str())) continue;
    fillRecord(table[count++], e, name);
  }
  return finish(count);
}

int mcMkDir(int port, int slot, const char* path) {
  int c = checkRequest(port, slot);
  if (c == 0 && cardIsImage(port))
    return imageRequest(port, path, [](Node& n) {
      if (n.image.exists) return kMcErrExists;
      int r = imageMakeFolderNode(n);
      return r < 0 ? cardError(r) : 0;
    });
  CardLookup at;
  int answer = 0;
  if (!beginPathRequest(port, slot, path, at, answer)) return answer;
  if (at.exists) return finish(kMcErrExists);
  if (cardFreeUnits(port) < 1) return finish(kMcErrNoSpace);
  int r = cardMakeFolder(at);
  return finish(r < 0 ? cardError(r) : 0);
}

int mcDelete(int port, int slot, const char* path) {
  int c = checkRequest(port, slot);
  if (c == 0 && cardIsImage(port))
    return imageRequest(port, path, [](Node& n) {
      if (!n.image.exists) return kMcErrNotFound;
      if (n.image.isRoot) return kMcErrInvalid;
      int r = imageRemoveAny(n);
      return r < 0 ? cardError(r) : 0;
    });
  CardLookup at;
  int answer = 0;
  if (!beginPathRequest(port, slot, path, at, answer)) return answer;
  if (!at.exists) return finish(kMcErrNotFound);
  if (at.isRoot) return finish(kMcErrInvalid);
  int r = cardRemove(at);
  return finish(r < 0 ? cardError(r) : 0);
}

int mcSetFileInfo(int port, int slot, const char* path, const CardFileInfo* info, unsigned flags) {
  int c = checkRequest(port, slot);
  if (c == 0 && cardIsImage(port)) {
    if (!info) return refuse(kMcErrInvalid);
    return imageRequest(port, path, [&](Node& n) {
      if (!n.image.exists) return kMcErrNotFound;
      int r = imageSetInfo(n, *info, flags);
      return r < 0 ? cardError(r) : 0;
    });
  }
  CardLookup at;
  int answer = 0;
  if (!beginPathRequest(port, slot, path, at, answer)) return answer;
  if (!info) return refuse(kMcErrInvalid);
  if (!at.exists) return finish(kMcErrNotFound);
  int r = cardSetInfo(at, *info, flags);
  return finish(r < 0 ? cardError(r) : 0);
}

int mcSync(int* result) {
  if (!service().pending) return 0;
  service().pending = false;
  if (result) *result = service().result;
  return 1;
}
