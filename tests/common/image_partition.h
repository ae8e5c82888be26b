// A file system inside a partition of a hard-disk image file, opened with
// the library itself: for tests that make such images or check what the
// program left in them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/pfs_image.h"

struct ImagePartition {
  storage::HddImage img;
  storage::PfsVolume vol;
  ImagePartition() = default;
  ImagePartition(const ImagePartition&) = delete;
  ImagePartition& operator=(const ImagePartition&) = delete;
  ~ImagePartition();
  // 0, or a negative value when the image, its table or the partition's
  // file system cannot be read.
  int open(const std::string& imagePath, const std::string& partition, bool writable = false);
};

// A new image file of `gigabytes` (sparse), formatted, with an empty PFS
// partition of sizeMb; the partition opened for writing in `out`.
int makeImageWithPartition(const std::string& imagePath, uint64_t gigabytes, const std::string& partition,
                           uint64_t sizeMb, int64_t now, ImagePartition& out);
