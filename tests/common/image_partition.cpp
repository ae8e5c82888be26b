/*
 * Opens the file system inside one partition of a hard-disk image file. open closes any earlier
 * image, reads the partition table, finds the named partition and mounts its spans into vol.
 * makeImageWithPartition first makes the sparse file, formats it and creates the partition on its
 * own handle, then reopens it through open for writing.
 */
#include "common/image_partition.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/filexio.h"

using namespace storage;

ImagePartition::~ImagePartition() {
  if (img.fd >= 0) ::close(img.fd);
}

int ImagePartition::open(const std::string& imagePath, const std::string& partition, bool writable) {
  if (img.fd >= 0) ::close(img.fd);
  img = HddImage{};
  img.fd = ::open(imagePath.c_str(), writable ? O_RDWR : O_RDONLY);
  if (img.fd < 0) return -1;
  // The sector count comes from the file's length, with any partial last sector dropped.
  img.sectors = (uint64_t)lseek(img.fd, 0, SEEK_END) / kSectorBytes;
  img.writable = writable;
  ApaTable t;
  int r = apaScan(img, t);
  if (r < 0) return r;
  int i = t.find(partition);
  // A missing partition returns -2, apart from the -1 for a file that cannot be opened.
  if (i < 0) return -2;
  return pfsMount(img, apaSpans(t, t.entries[(size_t)i]), vol);
}

int makeImageWithPartition(const std::string& imagePath, uint64_t gigabytes, const std::string& partition,
                           uint64_t sizeMb, int64_t now, ImagePartition& out) {
  {
    HddImage img;
    img.fd = ::open(imagePath.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
    if (img.fd < 0) return -1;
    // The size is gigabytes shifted by 30 bits: 1 gives 1073741824 bytes, or 2097152 sectors of
    // 512 bytes.
    img.sectors = (gigabytes << 30) / kSectorBytes;
    img.writable = true;
    int r = ftruncate(img.fd, (off_t)(gigabytes << 30)) == 0 ? 0 : -1;
    if (r >= 0) r = apaFormat(img, now);
    if (r >= 0) r = apaCreate(img, partition, sizeMb, (uint16_t)kHddTypeFileSystem, now);
    ::close(img.fd);
    if (r < 0) return r;
  }
  return out.open(imagePath, partition, true);
}
