// One warning line on stderr per distinct key until the next reset: a
// damaged file of the console folder is named once, not on every look.
#include <cstdio>
#include <set>
#include <string>

#include "platform/host/files/storage_paths.h"


namespace storage {

namespace {
std::set<std::string>& warned() {
  static std::set<std::string> s;
  return s;
}
}  // namespace

void warnOnce(const std::string& key, const std::string& message) {
  if (!warned().insert(key).second) return;
  fprintf(stderr, "kestrelux: warning: %s\n", message.c_str());
}

void resetWarnings() { warned().clear(); }

}  // namespace storage
