// The partitions a freshly formatted disk holds, in disk order: the disk's
// own record first, then the system's file systems. The folder disk and the
// image format the same list.
#pragma once
#include <cstdint>

#include "platform/filexio.h"

namespace storage {

struct SystemPartition {
  const char* name;
  uint32_t type;
  uint32_t sizeMb;
};
constexpr SystemPartition kSystemPartitions[] = {
    {"__mbr", kHddTypeDisk, 128},           {"__net", kHddTypeFileSystem, 128},
    {"__system", kHddTypeFileSystem, 256},  {"__sysconf", kHddTypeFileSystem, 512},
    {"__common", kHddTypeFileSystem, 1024}, {"__boot", kHddTypeFileSystem, 512},
};
constexpr const char* kDiskRecordName = "__mbr";

}  // namespace storage
