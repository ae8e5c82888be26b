// Any bytes over the start of a memory-card image (superblock, indirect and
// FAT clusters, the first folders): the whole tree is walked and read, and a
// file and a folder are written, on a card that may make no sense. Nothing
// may hang, crash or touch a byte outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/cards/card_image.h"

using namespace storage;

namespace {

const std::vector<uint8_t>& base() {
  static const std::vector<uint8_t> image = [] {
    CardImage c;
    CardDateTime t{0, 0, 0, 12, 1, 3, 2024};
    imageFormat(c, t);
    ImageRef dir, file;
    imageCreate(c, imageRootRef(c), "BESLES-12345", true, t, dir);
    imageCreate(c, dir, "DATA", false, t, file);
    std::vector<uint8_t> data(2500, 7);
    imageWrite(c, file, 0, data.data(), (uint32_t)data.size());
    return c.raw;
  }();
  return image;
}

// Folders that hold themselves make the tree endless: the walk is bounded.
int gVisits = 0;

void walk(const CardImage& c, ImageRef folder, int depth) {
  if (depth > 8 || ++gVisits > 2000) return;
  std::vector<std::pair<ImageRef, ImageEntry>> list;
  if (imageList(c, folder, list) < 0) return;
  uint8_t buf[4096];
  for (const auto& [ref, e] : list) {
    if (e.folder()) {
      walk(c, ref, depth + 1);
    } else {
      for (uint64_t pos = 0; pos < 1u << 16; pos += sizeof buf)
        if (imageRead(c, ref, pos, buf, sizeof buf) <= 0) break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One card kept between runs: each run starts from the base image, with
  // only what the last run changed copied back (the whole image after a run
  // whose requests failed, which may leave changes it did not store).
  static CardImage c;
  static std::vector<std::pair<size_t, size_t>> changed;
  static bool whole = true;
  const std::vector<uint8_t>& image = base();
  if (whole) {
    c.raw = image;
  } else {
    for (const auto& [at, n] : changed) memcpy(c.raw.data() + at, image.data() + at, n);
  }
  changed.clear();
  const size_t head = (size_t)48 * 1024;
  memcpy(c.raw.data(), image.data(), head);
  // The input covers the image's first bytes: superblock, FAT and folders.
  memcpy(c.raw.data(), data, std::min(size, head));
  imageLoad(c, std::move(c.raw));
  const size_t total = c.raw.size();
  c.store = [&](size_t offset, size_t n) {
    if (offset > total || n > total - offset) abort();
    changed.emplace_back(offset, n);
    return 0;
  };
  whole = false;
  if (!c.formatted) return 0;
  gVisits = 0;
  walk(c, imageRootRef(c), 0);
  ImageLookup at;
  if (imageResolve(c, {"BESLES-12345", "DATA"}, at) == 0 && at.exists) {
    std::vector<uint8_t> more(3000, 9);
    if (imageWrite(c, at.ref, 1000, more.data(), (uint32_t)more.size()) < 0) whole = true;
    if (imageTruncate(c, at.ref) < 0) whole = true;
  }
  ImageRef made;
  if (imageCreate(c, imageRootRef(c), "NEW", true, CardDateTime{}, made) == 0) {
    if (imageRemove(c, imageRootRef(c), made) < 0) whole = true;
  } else {
    whole = true;
  }
  imageFreeClusters(c);
  if (c.raw.size() != total) abort();
  return 0;
}
