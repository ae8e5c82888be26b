// Any bytes as a memory card's folder index: parsed, written back and parsed
// again to the same records. The emulator never writes anchors or aliases,
// and aliases nested in each other would make a walk of the index take
// exponential time: an index with any is never taken, by either reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/cards/cards.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  storage::FolderIndex index;
  if (!storage::parseIndex(text, index)) return 0;
  if (storage::indexHasAnchorsOrAliases(text)) abort();
  storage::FolderIndex back;
  if (!storage::parseIndex(storage::formatIndex(index), back)) abort();
  if (back.files.size() != index.files.size()) abort();
  for (size_t i = 0; i < index.files.size(); ++i)
    if (back.files[i].first != index.files[i].first) abort();
  return 0;
}
