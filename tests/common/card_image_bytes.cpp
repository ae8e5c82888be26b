/*
 * Builds raw card images for tests and alters them byte by byte. cardImageWith formats a fresh
 * image with the spare area through the storage image layer, creates each folder along every
 * file's path and then the file, writes its data and returns the raw bytes. aliasImageEntry finds
 * two live directory entries by scanning those raw bytes for their zero-padded names. It then
 * copies the entry count and first cluster from one entry to the other and recomputes the page's
 * check bytes when the image has a spare area.
 */
#include "common/card_image_bytes.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "platform/host/cards/card_image.h"

namespace {

// The offset of the live directory entry called `name` (entries start a page).
size_t entryNamed(const std::string& image, const std::string& name, size_t page) {
  // The name, zero-filled to 32 bytes, is searched at every offset. Only a match 0x40 bytes past a
  // page start, with the top bit set in the entry's second byte, is taken as a live entry.
  const std::string key = name + std::string(32 - name.size(), '\0');
  for (size_t at = image.find(key); at != std::string::npos; at = image.find(key, at + 1)) {
    // With 528-byte pages, a match at 3*528+0x40 = 1648 gives the entry at 1584. A match at 1649
    // is skipped, and the search goes on from there.
    if (at < 0x40 || (at - 0x40) % page != 0) continue;
    const size_t entry = at - 0x40;
    if (static_cast<uint8_t>(image[entry + 1]) & 0x80) return entry;
  }
  return std::string::npos;
}

}  // namespace

bool aliasImageEntry(std::string& image, const std::string& alias, const std::string& target) {
  // Only an image of exactly the spare-area size uses 528-byte pages (512 data plus 16 spare
  // bytes). Any other size is read as 512-byte pages with no check bytes.
  const bool spare = image.size() == storage::kCardImageBytes;
  const size_t page = spare ? 528 : 512;
  const size_t from = entryNamed(image, target, page), to = entryNamed(image, alias, page);
  if (from == std::string::npos || to == std::string::npos || alias.size() > 32 || target.size() > 32) return false;
  std::memcpy(&image[to + 0x04], &image[from + 0x04], 4);  // entry count
  std::memcpy(&image[to + 0x10], &image[from + 0x10], 4);  // first cluster
  if (spare)
    for (size_t q = 0; q < 4; ++q) {
      // Each of the page's four 128-byte quarters gets 3 check bytes, stored in order from byte
      // 512, so bytes 512 to 523 change.
      const auto ecc = storage::imageEcc(reinterpret_cast<const uint8_t*>(&image[to + q * 128]));
      std::memcpy(&image[to + 512 + q * 3], ecc.data(), 3);
    }
  return true;
}

std::string cardImageWith(const std::vector<CardImageFile>& files, const CardDateTime& made) {
  storage::CardImage card;
  card.spare = true;
  if (storage::imageFormat(card, made) < 0) return "";
  for (const CardImageFile& f : files) {
    std::vector<std::string> names;
    // Splits the path at each '/': "BOOT/KESTRELUX.CNF" gives {"BOOT", "KESTRELUX.CNF"}. Because
    // the loop runs while at <= size, a trailing slash adds an empty last name.
    for (size_t at = 0; at <= f.path.size();) {
      const size_t slash = std::min(f.path.find('/', at), f.path.size());
      names.push_back(f.path.substr(at, slash - at));
      at = slash + 1;
    }
    storage::ImageRef ref;
    for (size_t i = 0; i < names.size(); ++i) {
      // Each prefix of the path is resolved in turn. Folders that already exist are passed over,
      // but a final name that exists fails the whole image.
      const std::vector<std::string> upTo(names.begin(), names.begin() + (long)i + 1);
      storage::ImageLookup at;
      if (storage::imageResolve(card, upTo, at) < 0) return "";
      const bool last = i + 1 == names.size();
      if (at.exists) {
        if (last) return "";
        continue;
      }
      // Folders made on the way get the format time `made`, and only the file itself gets its own
      // `created` time.
      if (storage::imageCreate(card, at.parent, names[i], !last, last ? f.created : made, ref) < 0) return "";
    }
    // A write that stores fewer bytes than the data holds also yields "".
    if (!f.data.empty() && storage::imageWrite(card, ref, 0, reinterpret_cast<const uint8_t*>(f.data.data()),
                                               (uint32_t)f.data.size()) != (int)f.data.size())
      return "";
  }
  return std::string(card.raw.begin(), card.raw.end());
}
