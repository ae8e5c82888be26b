// Any bytes as an input script: refused with a line number or parsed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/input/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ScriptStep> steps;
  std::string error;
  parseScript(std::string(reinterpret_cast<const char*>(data), size), "fuzz", steps, error);
  return 0;
}
