// The memory-card service of the virtual console: the requests' checks and
// answers, with the work done by the slot's kind of card (card_kind.h).
#include "platform/mcserv.h"

#include <cstring>
#include <functional>

#include "platform/host/cards/card_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/iop_host.h"

using namespace storage;

namespace {
// seen marks per port that mcGetInfo has already reported the card; pending and result hold the
// last request's answer until mcSync takes it.
struct CardService {
  bool seen[2] = {false, false};
  bool pending = false;
  int result = 0;
};

CardService& service() {
  static CardService s;
  return s;
}

// Each request answers 0 at once and leaves its result for mcSync; a second request before the
// sync overwrites the first result.
int finish(int result) {
  service().pending = true;
  service().result = result;
  return 0;
}

// Like finish, but the error is also the call's own return value.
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
    // kFioErrIo is reported as an unformatted card; any code not listed becomes kMcErrInvalid.
    case kFioErrIo: return kMcUnformatted;
    default: return kMcErrInvalid;
  }
}

// Common checks; 0 or the error to give.
int checkRequest(int port, int slot) {
  // Order matters: a device that is not ready, or a port other than 0 or 1 or a slot other than 0,
  // is reported before the card itself is asked.
  if (!iopDeviceReady(IopDevice::MemoryCard)) return kMcErrNotReady;
  if ((port != 0 && port != 1) || slot != 0) return kMcErrInvalid;
  if (!cardPresent(port)) return kMcErrNoCard;
  if (!cardFormatted(port)) return kMcUnformatted;
  return 0;
}

// A request on a card path: the common checks, then the slot's kind does
// the work. What the call returns (its result waits for the sync call).
int pathRequest(int port, int slot, const char* path, const std::function<int(const CardKind&)>& work) {
  int r = checkRequest(port, slot);
  // Not-ready and invalid come back from the call as well as from the sync; a missing or
  // unformatted card comes back only from the sync, the call answering 0.
  if (r == kMcErrNotReady || r == kMcErrInvalid) return refuse(r);
  if (r < 0) return finish(r);
  if (!path) return finish(kMcErrInvalid);
  r = work(cardKindAt(port));
  // A successful call stores 0 whatever non-negative value the kind returned.
  return finish(r < 0 ? cardError(r) : 0);
}

// Glob with "*" and "?", as the card's directory table understands it.
bool matches(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  // "*" first tries matching nothing, then consumes one name character: "?A*" matches "XA" and
  // "XABC" but not "A".
  if (*pattern == '*') return matches(pattern + 1, name) || (*name && matches(pattern, name + 1));
  if (*name == '\0') return false;
  return (*pattern == '?' || *pattern == *name) && matches(pattern + 1, name + 1);
}

void fillRecord(CardFileInfo& rec, const CardEntry& e, const std::string& name) {
  // Zeroing keeps entryName NUL-padded when the name is shorter than the field; a name as long as
  // the field fills it with no terminator.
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

// Outputs are zeroed first, so any failure leaves them 0.
int mcGetInfo(int port, int slot, int* type, int* freeCount, int* formatted) {
  if (type) *type = 0;
  if (freeCount) *freeCount = 0;
  if (formatted) *formatted = 0;
  int r = checkRequest(port, slot);
  if (r == kMcErrNotReady || r == kMcErrInvalid) return refuse(r);
  // A missing or unformatted card clears seen, so the next formatted report answers kMcNewCard; an
  // unformatted card still reports its type.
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
  // The first successful call after that answers kMcNewCard, later ones kMcCardSeen.
  return finish(seen ? kMcCardSeen : kMcNewCard);
}

int mcGetDir(int port, int slot, const char* pattern, int maxCount, CardFileInfo* table) {
  int r = checkRequest(port, slot);
  if (r == kMcErrNotReady || r == kMcErrInvalid) return refuse(r);
  if (r < 0) return finish(r);
  // A null table is allowed only with maxCount 0 or less, when nothing is filled and the result is
  // 0.
  if (!pattern || (!table && maxCount > 0)) return refuse(kMcErrInvalid);
  std::string text = pattern;
  size_t cut = text.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? "" : text.substr(0, cut);
  std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
  if (last.empty()) last.assign(1, '*');
  std::vector<CardEntry> entries;
  r = cardKindAt(port).listing(port, folder, entries);
  if (r < 0) return finish(cardError(r));
  int count = 0;
  for (const CardEntry& e : entries) {
    // At most maxCount records; "." and ".." are listed entries too and match "*".
    if (count >= maxCount) break;
    if (!matches(last.c_str(), e.cardName.c_str())) continue;
    fillRecord(table[count++], e, e.cardName);
  }
  return finish(count);
}

int mcMkDir(int port, int slot, const char* path) {
  return pathRequest(port, slot, path, [&](const CardKind& k) { return k.makeFolder(port, path); });
}

int mcDelete(int port, int slot, const char* path) {
  return pathRequest(port, slot, path, [&](const CardKind& k) { return k.remove(port, path); });
}

int mcSetFileInfo(int port, int slot, const char* path, const CardFileInfo* info, unsigned flags) {
  // A null info is refused only when the common checks pass; otherwise pathRequest reports their
  // error and never calls the lambda, so *info is not read.
  if (checkRequest(port, slot) == 0 && !info) return refuse(kMcErrInvalid);
  return pathRequest(port, slot, path, [&](const CardKind& k) { return k.setInfo(port, path, *info, flags); });
}

int mcSync(int* result) {
  // With nothing pending the sync answers 0; otherwise it hands over the result once and clears
  // it, so a second sync answers 0.
  if (!service().pending) return 0;
  service().pending = false;
  if (result) *result = service().result;
  return 1;
}
