// Which kind of hard disk the console has, decided here and nowhere else.
#include <algorithm>
#include <vector>

#include "platform/host/disks/disk_kind.h"

namespace storage {

namespace {

struct Claim {
  const DiskKind* kind;
  DiskKindClaim claims;
};

std::vector<Claim>& claims() {
  // Starts with the image kind, claimed when hddIsImage is true; kinds registered later are asked
  // first.
  static std::vector<Claim> table = {{&kImageDisk, hddIsImage}};
  return table;
}

}  // namespace

const DiskKind& diskKind() {
  const std::vector<Claim>& table = claims();
  // Searches newest first; the folder disk needs no claim and is the fallback.
  for (auto it = table.rbegin(); it != table.rend(); ++it)
    if (it->claims()) return *it->kind;
  return kFolderDisk;
}

void registerDiskKind(const DiskKind& kind, DiskKindClaim claims_) {
  // Dropped first, so a kind appears only once and registering it again makes it the first asked.
  forgetDiskKind(kind);
  claims().push_back(Claim{&kind, claims_});
}

void forgetDiskKind(const DiskKind& kind) {
  std::vector<Claim>& table = claims();
  table.erase(std::remove_if(table.begin(), table.end(), [&](const Claim& c) { return c.kind == &kind; }),
              table.end());
}

// Each call asks the claims afresh, so a configuration change picks the matching kind.
Disk loadDisk() { return diskKind().load(); }

}  // namespace storage
