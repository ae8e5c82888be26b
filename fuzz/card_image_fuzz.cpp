// Any bytes over the start of a memory-card image (superblock, indirect and
// FAT clusters, the first folders): the whole tree is walked and every file
// copied out, one folder tree is deleted as the browser deletes (children
// first, stopping at the first refusal), and a file is written and removed,
// on a card that may make no sense. Nothing may hang, crash or touch a byte
// outside the image; and whatever the card holds, no delete or write may
// change a file outside the deleted tree (cross-linked folders and files are
// what would make one reach into another save).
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
    ImageRef dir, sub, file;
    const struct {
      const char* save;
      size_t sizes[3];
    } saves[] = {{"BESLES-12345", {2500, 964, 0}}, {"BASLUS-20001", {700, 3100, 10}}};
    for (const auto& s : saves) {
      imageCreate(c, imageRootRef(c), s.save, true, t, dir);
      const char* names[] = {"DATA", "icon.sys", "EMPTY"};
      for (int i = 0; i < 3; ++i) {
        imageCreate(c, dir, names[i], false, t, file);
        std::vector<uint8_t> data(s.sizes[i], (uint8_t)(i + 1));
        if (!data.empty()) imageWrite(c, file, 0, data.data(), (uint32_t)data.size());
      }
    }
    imageCreate(c, dir, "SUB", true, t, sub);
    imageCreate(c, sub, "DEEP", false, t, file);
    std::vector<uint8_t> deep(1500, 0x55);
    imageWrite(c, file, 0, deep.data(), (uint32_t)deep.size());
    return c.raw;
  }();
  return image;
}

// A file copied out whole: where it was found and what it held.
struct Copied {
  std::vector<std::string> path;
  std::vector<uint8_t> bytes;
};

constexpr size_t kMaxCopied = 256;
constexpr uint32_t kMaxCopy = 1u << 16;

// Folders that hold themselves make the tree endless: the walk is bounded.
int gVisits = 0;

void walk(const CardImage& c, ImageRef folder, std::vector<std::string>& path, std::vector<Copied>& out) {
  if (path.size() > 8 || ++gVisits > 2000) return;
  std::vector<std::pair<ImageRef, ImageEntry>> list;
  if (imageList(c, folder, list) < 0) return;
  for (const auto& [ref, e] : list) {
    path.push_back(e.name());
    if (e.folder()) {
      walk(c, ref, path, out);
    } else if (e.length() <= kMaxCopy && out.size() < kMaxCopied) {
      Copied f{path, std::vector<uint8_t>(e.length())};
      uint32_t got = 0;
      while (got < e.length()) {
        const int n = imageRead(c, ref, got, f.bytes.data() + got, std::min<uint32_t>(4096, e.length() - got));
        if (n <= 0) break;
        got += (uint32_t)n;
      }
      // Only files that read whole, by a path that resolves to them, are kept.
      ImageLookup at;
      if (got == e.length() && imageResolve(c, f.path, at) == 0 && at.exists && at.ref.folder == ref.folder &&
          at.ref.index == ref.index)
        out.push_back(std::move(f));
    }
    path.pop_back();
  }
}

// The browser's delete: the children first, the first refusal stops it.
int gRemoves = 0;

int removeTree(CardImage& c, ImageRef parent, ImageRef ref, int depth) {
  if (depth > 8 || ++gRemoves > 2000) return -1;
  ImageEntry e;
  if (imageEntryAt(c, ref, e) < 0) return -1;
  if (e.folder()) {
    std::vector<std::pair<ImageRef, ImageEntry>> list;
    if (imageList(c, ref, list) < 0) return -1;
    for (const auto& [child, ce] : list)
      if (removeTree(c, ref, child, depth + 1) < 0) return -1;
  }
  return imageRemove(c, parent, ref);
}

// The entry at `top` itself (a file deleted alone) or anything below it.
bool under(const std::vector<std::string>& path, const std::vector<std::string>& top) {
  return path.size() >= top.size() && std::equal(top.begin(), top.end(), path.begin());
}

// Every file copied out before, outside `spared`, reads the same now.
void checkKept(const CardImage& c, const std::vector<Copied>& files, const std::vector<std::string>& spared) {
  for (const Copied& f : files) {
    if (!spared.empty() && under(f.path, spared)) continue;
    ImageLookup at;
    if (imageResolve(c, f.path, at) < 0 || !at.exists) abort();
    std::vector<uint8_t> now(f.bytes.size());
    uint32_t got = 0;
    while (got < now.size()) {
      const int n = imageRead(c, at.ref, got, now.data() + got, (uint32_t)now.size() - got);
      if (n <= 0) break;
      got += (uint32_t)n;
    }
    if (got != now.size() || now != f.bytes) abort();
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
  // The input covers the image's first bytes: superblock, FAT and folders;
  // the byte after them picks the folder whose tree is deleted.
  memcpy(c.raw.data(), data, std::min(size, head));
  const uint8_t pick = size > head ? data[head] : (uint8_t)size;
  imageLoad(c, std::move(c.raw));
  const size_t total = c.raw.size();
  c.store = [&](size_t offset, size_t n) {
    if (offset > total || n > total - offset) abort();
    changed.emplace_back(offset, n);
    return 0;
  };
  // A change that fails may leave bytes changed in memory only.
  whole = false;
  if (!c.formatted) return 0;
  auto note = [&](int r) {
    if (r < 0) whole = true;
    return r;
  };
  gVisits = 0;
  std::vector<Copied> files;
  std::vector<std::string> path;
  walk(c, imageRootRef(c), path, files);

  std::vector<std::pair<ImageRef, ImageEntry>> top;
  if (imageList(c, imageRootRef(c), top) == 0 && !top.empty()) {
    const auto& [ref, e] = top[pick % top.size()];
    gRemoves = 0;
    note(removeTree(c, imageRootRef(c), ref, 0));
    checkKept(c, files, {e.name()});
  }

  ImageLookup at;
  if (imageResolve(c, {"BESLES-12345", "DATA"}, at) == 0 && at.exists) {
    std::vector<uint8_t> more(3000, 9);
    note(imageWrite(c, at.ref, 1000, more.data(), (uint32_t)more.size()));
    note(imageTruncate(c, at.ref));
  }
  ImageRef made;
  if (note(imageCreate(c, imageRootRef(c), "NEW", false, CardDateTime{}, made)) == 0) {
    std::vector<uint8_t> fresh(2200, 0xA5), back(2200);
    if (note(imageWrite(c, made, 0, fresh.data(), (uint32_t)fresh.size())) == (int)fresh.size() &&
        (imageRead(c, made, 0, back.data(), (uint32_t)back.size()) != (int)back.size() || back != fresh))
      abort();
    note(imageRemove(c, imageRootRef(c), made));
  }
  if (note(imageCreate(c, imageRootRef(c), "NEWDIR", true, CardDateTime{}, made)) == 0)
    note(imageRemove(c, imageRootRef(c), made));
  // The two files the writes went to are the only ones that may differ.
  std::vector<Copied> kept;
  for (Copied& f : files)
    if (!(f.path.size() == 2 && f.path[0] == "BESLES-12345" && f.path[1] == "DATA") &&
        !(f.path.size() == 1 && (f.path[0] == "NEW" || f.path[0] == "NEWDIR")) &&
        !(!top.empty() && under(f.path, {top[pick % top.size()].second.name()})))
      kept.push_back(std::move(f));
  checkKept(c, kept, {});
  imageFreeClusters(c);
  if (c.raw.size() != total) abort();
  return 0;
}
