// The program replaces a card file by writing "X.~KXN", renaming X aside to
// "X.~KXO" and renaming "X.~KXN" to X (a name too long for a suffix uses the
// folder's "~KXSWAP" set, its own name in "~KXSWAP.~KXT"). To a card each of
// those is an ordinary rename, so the file would come back as a new entry at
// the end of its folder; games that check the order of their save's files
// would then refuse it. The card recognises the last rename and lets the new
// file take the set-aside one's place.
#include "platform/host/cards/cards.h"
#include "platform/replace_names.h"

namespace storage {

namespace {
static_assert(kReplaceCardNameLength == kCardMaxName);

bool endsWith(const std::string& s, const char* suffix) {
  const std::string_view tail(suffix);
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

std::string replacedEntryName(const std::string& from, const std::string& to,
                              const std::function<std::string()>& swapOwner) {
  if (to.empty() || endsWith(to, kReplaceNewSuffix) || endsWith(to, kReplaceAsideSuffix)) return "";
  if (from == to + kReplaceNewSuffix) return to + kReplaceAsideSuffix;
  if (from == std::string(kReplaceSwapStem) + kReplaceNewSuffix && to.size() + kReplaceSuffixLength > kCardMaxName &&
      swapOwner() == to)
    return std::string(kReplaceSwapStem) + kReplaceAsideSuffix;
  return "";
}

std::string swapOwnerName() { return std::string(kReplaceSwapStem) + kReplaceNameSuffix; }

}  // namespace storage
