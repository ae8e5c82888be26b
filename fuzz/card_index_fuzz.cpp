// Any bytes as a memory card's folder index: parsed, written back and parsed
// again to the same records. The emulator never writes anchors or aliases,
// and aliases nested in each other would make a walk of the index take
// exponential time: an index with any is never taken, by either reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "platform/host/files/storage_vfs.h"

namespace {

// Anchors and aliases as the YAML library's own events show them.
class Marks : public YAML::EventHandler {
 public:
  bool found = false;
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t a) override { found |= a != 0; }
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override { found = true; }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t a, const std::string&) override {
    found |= a != 0;
  }
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t a, YAML::EmitterStyle::value) override {
    found |= a != 0;
  }
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t a, YAML::EmitterStyle::value) override {
    found |= a != 0;
  }
  void OnMapEnd() override {}
  void OnAnchor(const YAML::Mark&, const std::string&) override { found = true; }
};

// True when the library reads anchors or aliases in the text; false as well
// when it cannot read it at all.
bool hasMarks(const std::string& text) {
  try {
    std::istringstream in(text);
    YAML::Parser parser(in);
    Marks marks;
    parser.HandleNextDocument(marks);  // the one document an index is
    return marks.found;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  storage::FolderIndex index;
  if (!storage::parseIndex(text, index)) return 0;
  if (text.find_first_of("&*") != std::string::npos && hasMarks(text)) abort();
  storage::FolderIndex back;
  if (!storage::parseIndex(storage::formatIndex(index), back)) abort();
  if (back.files.size() != index.files.size()) abort();
  for (size_t i = 0; i < index.files.size(); ++i)
    if (back.files[i].first != index.files[i].first) abort();
  return 0;
}
