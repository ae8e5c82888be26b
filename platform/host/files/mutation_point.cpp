// The kill and fault hooks every change of the storage devices passes
// (mutation_point.h): a kill at the Nth change, and one write, sync, rename
// or close that fails.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"

namespace storage {

namespace {
long long gMutations = 0;
// Armed only by the command line (--test-kill-at), never by the environment:
// a variable left set in a user's shell must not kill the program.
long long gKillAt = 0;
bool gKillCount = false;
void reportMutations() { std::fprintf(stderr, "kx-mutation-points %lld\n", gMutations); }

// The one-shot fault: counts per kind since the console's reset, and the
// fault console.cfg asks for ("" kind when none).
constexpr const char* kChangeNames[] = {"other", "write", "sync", "rename", "close"};
long long gChanges[5] = {};
long long gCounted = 0;  // writes, syncs, renames and closes together
bool gFaultDone = false;
bool gCountAtExit = false;

void reportChanges() {
  std::fprintf(stderr, "kx-fault-points write %lld sync %lld rename %lld close %lld any %lld\n", gChanges[1],
               gChanges[2], gChanges[3], gChanges[4], gCounted);
}

// "KIND N ERROR"; false when the value asks for no fault.
bool parseFault(const std::string& v, std::string& kind, long long& at, int& error) {
  char name[16] = {};
  long long n = 0, e = 0;
  if (std::sscanf(v.c_str(), "%15s %lld %lld", name, &n, &e) != 3 || n <= 0 || e >= 0 || e < -1000) return false;
  kind = name;
  at = n;
  error = (int)e;
  return true;
}

int faultFor(Change kind) {
  if (kind == Change::Other) return 0;
  ++gChanges[(int)kind];
  ++gCounted;
  const std::string v = hostConfig("fail_once");
  if (v.empty()) return 0;
  if (v == "count") {
    if (!gCountAtExit) std::atexit(reportChanges);
    gCountAtExit = true;
    return 0;
  }
  std::string name;
  long long at = 0;
  int error = 0;
  if (gFaultDone || !parseFault(v, name, at, error)) return 0;
  const bool hit = name == "any" ? gCounted == at : name == kChangeNames[(int)kind] && gChanges[(int)kind] == at;
  if (!hit) return 0;
  gFaultDone = true;
  return error;
}
}  // namespace

void armKillPoint(const char* value) {
  if (std::strcmp(value, "count") == 0) {
    if (!gKillCount) std::atexit(reportMutations);
    gKillCount = true;
    return;
  }
  gKillAt = std::strtoll(value, nullptr, 10);
}

long long killPointsPassed() { return gMutations; }

int mutationPoint(Change kind) {
  // A close or a sync changes no name and no byte a kill could stop half-way:
  // no kill point (the kill points stay those the kill tests count).
  if (kind != Change::Close && kind != Change::Sync) {
    ++gMutations;
    if (gKillAt > 0 && gMutations == gKillAt) ::kill(::getpid(), SIGKILL);
  }
  return faultFor(kind);
}

void resetFaultCounts() {
  for (long long& n : gChanges) n = 0;
  gCounted = 0;
  gFaultDone = false;
}

}  // namespace storage
