// Memory cards kept as 8 MB image files: the card's own file system (a
// superblock, a FAT reached through indirect clusters, 512-byte directory
// entries in 1 KiB clusters) over the image's bytes, with or without the
// 16-byte spare area and its ECC after each 512-byte page.
//
// Nothing here touches a file: every page changed is handed to `store` at
// once, in the order that keeps the card readable when the run stops between
// two of them. Results are kFioErr... codes; a card whose structures do not
// hold together answers kFioErrIo.
#pragma once
#include <array>
#include <unordered_map>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/card_types.h"
#include "platform/host/cards/card_records.h"

namespace storage {

constexpr size_t kCardImageBytes = 8650752;       // 16384 pages of 528 bytes
constexpr size_t kCardImagePlainBytes = 8388608;  // the same without the spare area
// The card's size in clusters for an image of `bytes`: 8, 16, 32 or 64 MB of
// 1 KiB clusters, with (528-byte pages) or without (512) the spare area; false
// for any other size.
bool cardImageGeometry(uint64_t bytes, uint32_t* clusters, bool* spare);

// Where an entry lives: the first cluster of the folder that holds it and its
// slot there. The root folder's own record is slot 0 of the root.
struct ImageRef {
  uint32_t folder = 0;
  uint32_t index = 0;
};

// A folder's cluster chain and its names' slots, kept while the image is
// unchanged: looking a name up then costs no walk of the folder.
struct ImageFolderMap {
  uint32_t firstCluster = 0;  // the folder's own, which its entries' refs name
  std::vector<uint32_t> chain;
  std::unordered_map<std::string, uint32_t> slots;  // the first slot of each name
};

struct CardImage {
  std::vector<uint8_t> raw;  // the whole image
  // Bytes the image file really holds. Shorter than `raw` for a file cut
  // short of what its superblock says (a damaged card: the rest of `raw` is
  // zeros, a cluster there is damage when read, and nothing is changed).
  size_t fileBytes = 0;
  bool truncated = false;
  bool spare = false;
  bool formatted = false;
  int type = 2;
  uint32_t clusters = 0, allocOffset = 0, allocEnd = 0, rootCluster = 0;
  std::array<uint32_t, 32> ifc{};
  // Stores raw[offset, offset + size) in the backing file; negative on failure.
  std::function<int(size_t offset, size_t size)> store;
  // Counts the changes to `raw`; the folder maps belong to one count.
  uint64_t generation = 0;
  mutable uint64_t mapsGeneration = ~0ull;
  mutable std::unordered_map<uint64_t, ImageFolderMap> folderMaps;
  mutable uint64_t folderWalks = 0;  // maps made: each walks a whole folder
  // Entries that share clusters with another (made by hand or by a broken
  // writer): see imageEntryShared. Found once per image read; the card's own
  // changes never make more (new entries take free clusters) nor undo any
  // (shared entries are never changed).
  mutable bool sharedKnown = false;
  mutable std::vector<uint8_t> claims;  // per data cluster: 0, 1, or 2 for taken twice
  mutable std::unordered_map<uint32_t, bool> sharedFolders;  // first clusters
  mutable std::unordered_map<uint64_t, bool> loopEntries;    // folder << 32 | slot
  mutable bool structureShared = false;  // the card's own tables overlap: nothing changes
  // The chain of the file read last, for the same count: a program reading
  // a large file in small pieces would otherwise walk it from the start at
  // every piece.
  mutable uint64_t readChainGeneration = ~0ull;
  mutable uint32_t readChainFirst = 0;
  mutable std::vector<uint32_t> readChain;

  size_t pageBytes() const { return spare ? 528 : 512; }
};

// Takes an image's bytes; false for a size that is not a card's. The layout
// (528-byte pages with the spare area or 512-byte ones) is the superblock's
// when it has one whose root folder is found that way, else the size's. A
// file shorter than its superblock's card loads as `truncated`. `formatted`
// says whether the superblock holds together.
bool imageLoad(CardImage& card, std::vector<uint8_t> bytes);
// Trims the empty cluster a create stopped between its two writes leaves
// past a folder's count; the number of folders trimmed, or an error.
int imageSettleGrownFolders(CardImage& card);
// Writes a fresh empty card over the whole image (time stamps from `now`).
int imageFormat(CardImage& card, const CardDateTime& now);

// The three bytes of the spare area's ECC for one 128-byte quarter of a page.
std::array<uint8_t, 3> imageEcc(const uint8_t* chunk128);

ImageRef imageRootRef(const CardImage& card);
int imageEntryAt(const CardImage& card, ImageRef ref, ImageEntry& out);
int imageStoreEntry(CardImage& card, ImageRef ref, const ImageEntry& e);

// Finds `names` from the root: `found` is the entry's ref when it exists;
// `parent` the ref of the folder that holds (or would hold) it.
struct ImageLookup {
  bool exists = false;
  bool isRoot = false;
  ImageRef ref;
  ImageRef parent;  // the holding folder's own ref
  ImageEntry entry;
  std::string name;  // last name
};
int imageResolve(const CardImage& card, const std::vector<std::string>& names, ImageLookup& out);
// The live entries of a folder (ref of the folder's own record) with their
// refs; "." and ".." are left out.
int imageList(const CardImage& card, ImageRef folderRef,
              std::vector<std::pair<ImageRef, ImageEntry>>& out);

// True when the entry at `ref` is cross-linked: its clusters are also
// another entry's, it is a folder that leads back to one of its own
// ancestors, or it lies in a folder reached through two entries. Such
// entries can be read but never changed: a change (a delete above all) would
// reach into another save. A card whose own tables overlap each other or the
// data area has every entry so. The operations below refuse them with kFioErrIo.
bool imageEntryShared(const CardImage& card, ImageRef ref);
// Adds an entry called `name` to the folder whose record is `parent`.
int imageCreate(CardImage& card, ImageRef parent, const std::string& name, bool folder,
                const CardDateTime& now, ImageRef& made);
// Removes a file, or a folder with no live entries.
int imageRemove(CardImage& card, ImageRef parent, ImageRef ref);
// Moves the file at `from`, as `entry` (its new name and fields), into the
// slot of the file at `replaced`, which it replaces: the folder keeps its
// order, the new file the old one's creation time; the old clusters are
// freed.
int imageTakeOver(CardImage& card, ImageRef from, ImageRef replaced, ImageEntry entry);
// File data.
int imageRead(const CardImage& card, ImageRef ref, uint64_t pos, uint8_t* out, uint32_t size);
int imageWrite(CardImage& card, ImageRef ref, uint64_t pos, const uint8_t* data, uint32_t size);
int imageTruncate(CardImage& card, ImageRef ref);
// Free 1 KiB clusters.
int64_t imageFreeClusters(const CardImage& card);

}  // namespace storage
