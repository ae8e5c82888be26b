// Any bytes as a folder card's index, read by the one-line reader and by the
// YAML library: whenever the one-line reader accepts, both give the same
// records, fields and order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/cards/cards.h"


namespace {
bool sameRecord(const storage::IndexRecord& a, const storage::IndexRecord& b) {
  return a.other == b.other && a.rawValue == b.rawValue && a.hasOrder == b.hasOrder && a.order == b.order &&
         a.hasCreated == b.hasCreated && a.created == b.created && a.hasModified == b.hasModified &&
         a.modified == b.modified;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  storage::FolderIndex fast;
  if (!storage::readFlowIndex(text, fast)) return 0;
  storage::FolderIndex slow;
  if (!storage::parseIndexWithLibrary(text, slow)) abort();
  if (fast.hasRoot != slow.hasRoot || fast.truncated != slow.truncated || !sameRecord(fast.root, slow.root))
    abort();
  if (fast.files.size() != slow.files.size()) abort();
  for (size_t i = 0; i < fast.files.size(); ++i)
    if (fast.files[i].first != slow.files[i].first || !sameRecord(fast.files[i].second, slow.files[i].second))
      abort();
  return 0;
}
