// Which kind of card each slot holds, decided here and nowhere else; the
// slot-wide questions of the card services go through it.
#include <algorithm>
#include <vector>

#include "platform/host/cards/card_kind.h"
#include "platform/host/cards/cards.h"

namespace storage {

namespace {

struct Claim {
  const CardKind* kind;
  CardKindClaim claims;
};

std::vector<Claim>& claims() {
  // The image kind is in the table from the start; kinds registered later are appended after it
  // and so are asked before it.
  static std::vector<Claim> table = {{&kImageCard, cardIsImage}};
  return table;
}

}  // namespace

const CardKind& cardKindAt(int port) {
  const std::vector<Claim>& table = claims();
  // Walked from the end, so the most recently registered claim wins; a slot that no claim accepts
  // is a folder card.
  for (auto it = table.rbegin(); it != table.rend(); ++it)
    if (it->claims(port)) return *it->kind;
  return kFolderCard;
}

void registerCardKind(const CardKind& kind, CardKindClaim claims_) {
  // Registering a kind again drops its earlier claim first, so a kind appears once and moves to
  // the end, ahead of all others.
  forgetCardKind(kind);
  claims().push_back(Claim{&kind, claims_});
}

void forgetCardKind(const CardKind& kind) {
  std::vector<Claim>& table = claims();
  table.erase(std::remove_if(table.begin(), table.end(), [&](const Claim& c) { return c.kind == &kind; }),
              table.end());
}

bool cardPresent(int port) { return cardKindAt(port).present(port); }
bool cardFormatted(int port) { return cardKindAt(port).formatted(port); }
int cardType(int port) { return cardKindAt(port).type(port); }
int64_t cardFreeUnits(int port) { return cardKindAt(port).freeUnits(port); }

int64_t cardFreeBytes(int port) {
  // Example: 3 free units on a type 1 card give 3 * 8192 = 24576 bytes; on any other type 3 * 1024
  // = 3072.
  return cardFreeUnits(port) * (cardType(port) == 1 ? 8192 : kCardClusterBytes);
}

}  // namespace storage
