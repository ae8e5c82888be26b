// The memory card's file system over an image's bytes.
#include "platform/host/cards/card_image.h"

#include <algorithm>
#include <cstring>

#include "platform/fileio.h"

namespace storage {

namespace {

constexpr uint32_t kPageData = 512;
constexpr uint32_t kClusterBytes = 1024;
constexpr uint32_t kPerCluster = kClusterBytes / 4;  // FAT words in a cluster
constexpr uint32_t kEndOfChain = 0xFFFFFFFF;
constexpr uint32_t kFree = 0x7FFFFFFF;
constexpr uint32_t kInUse = 0x80000000;


size_t pageAt(const CardImage& c, uint32_t page) { return (size_t)page * c.pageBytes(); }

// Recomputes a page's ECC and hands the page to the store.
int storePage(CardImage& c, uint32_t page) {
  size_t at = pageAt(c, page);
  if (c.spare) {
    uint8_t* spare = &c.raw[at + kPageData];
    memset(spare, 0, 16);
    for (int q = 0; q < 4; ++q) {
      auto e = imageEcc(&c.raw[at + (size_t)q * 128]);
      memcpy(spare + q * 3, e.data(), 3);
    }
  }
  return c.store ? c.store(at, c.pageBytes()) : 0;
}

// Byte `b` of absolute cluster `cl` in the image.
// Only changes reach the image through here.
uint8_t* clusterByte(CardImage& c, uint32_t cl, uint32_t b) {
  ++c.generation;
  return &c.raw[pageAt(c, cl * 2 + b / kPageData) + b % kPageData];
}
const uint8_t* clusterByte(const CardImage& c, uint32_t cl, uint32_t b) {
  return &c.raw[pageAt(c, cl * 2 + b / kPageData) + b % kPageData];
}

void readCluster(const CardImage& c, uint32_t cl, uint8_t* out) {
  memcpy(out, clusterByte(c, cl, 0), kPageData);
  memcpy(out + kPageData, clusterByte(c, cl, kPageData), kPageData);
}

int writeCluster(CardImage& c, uint32_t cl, const uint8_t* data) {
  memcpy(clusterByte(c, cl, 0), data, kPageData);
  memcpy(clusterByte(c, cl, kPageData), data + kPageData, kPageData);
  int r = storePage(c, cl * 2);
  return r < 0 ? r : storePage(c, cl * 2 + 1);
}

// Where the FAT word of data cluster `n` lives (absolute cluster and byte);
// false when the tables lead outside the card.
// Whether absolute cluster `cl` lies wholly inside the image file (a file cut
// short holds only its first clusters).
bool inFile(const CardImage& c, uint32_t cl) {
  return !c.truncated || ((size_t)cl * 2 + 2) * c.pageBytes() <= c.fileBytes;
}

bool fatPlace(const CardImage& c, uint32_t n, uint32_t& cl, uint32_t& byte) {
  if (n >= c.allocEnd) return false;
  uint32_t fatIndex = n / kPerCluster;
  uint32_t indirect = fatIndex / kPerCluster;
  if (indirect >= c.ifc.size()) return false;
  uint32_t ifcCluster = c.ifc[indirect];
  if (ifcCluster >= c.clusters || !inFile(c, ifcCluster)) return false;
  uint32_t fatCluster = loadLe32(clusterByte(c, ifcCluster, (fatIndex % kPerCluster) * 4));
  if (fatCluster >= c.clusters || !inFile(c, fatCluster)) return false;
  cl = fatCluster;
  byte = (n % kPerCluster) * 4;
  return true;
}

bool fatGet(const CardImage& c, uint32_t n, uint32_t& v) {
  uint32_t cl, byte;
  if (!fatPlace(c, n, cl, byte)) return false;
  v = loadLe32(clusterByte(c, cl, byte));
  return true;
}

// Changes a FAT word in memory only; `page` gets the page to store.
int fatPut(CardImage& c, uint32_t n, uint32_t v, uint32_t& page) {
  uint32_t cl, byte;
  if (!fatPlace(c, n, cl, byte)) return kFioErrIo;
  storeLe32(clusterByte(c, cl, byte), v);
  page = cl * 2 + byte / kPageData;
  return 0;
}

int fatSet(CardImage& c, uint32_t n, uint32_t v) {
  uint32_t page;
  int r = fatPut(c, n, v, page);
  return r < 0 ? r : storePage(c, page);
}

// The clusters of a chain; a loop, a free or out-of-range link is damage.
int chainOf(const CardImage& c, uint32_t first, std::vector<uint32_t>& out) {
  out.clear();
  uint32_t n = first;
  while (n != kEndOfChain) {
    if (n >= c.allocEnd || out.size() >= c.allocEnd || !inFile(c, n + c.allocOffset)) return kFioErrIo;
    out.push_back(n);
    uint32_t v;
    if (!fatGet(c, n, v) || !(v & kInUse)) return kFioErrIo;
    if (v == kEndOfChain) break;
    n = v & ~kInUse;
  }
  return 0;
}

uint32_t dataCluster(const CardImage& c, uint32_t n) { return n + c.allocOffset; }

int allocate(const CardImage& c, uint32_t& n, uint32_t from = 0) {
  for (uint32_t i = from; i < c.allocEnd; ++i) {
    uint32_t v;
    if (fatGet(c, i, v) && !(v & kInUse)) {
      n = i;
      return 0;
    }
  }
  return kFioErrNoSpace;
}

// A folder's record, its chain and its entry count, checked against each other.
struct Folder {
  ImageEntry self;
  std::vector<uint32_t> chain;
  uint32_t count = 0;
};

int openFolder(const CardImage& c, ImageRef ref, Folder& f) {
  int r = imageEntryAt(c, ref, f.self);
  if (r < 0) return r;
  if (!f.self.exists() || !f.self.folder()) return kFioErrNotFolder;
  r = chainOf(c, f.self.cluster(), f.chain);
  if (r < 0) return r;
  f.count = f.self.length();
  if (f.count < 2 || f.count > f.chain.size() * 2) return kFioErrIo;
  return 0;
}

void entryFrom(const CardImage& c, const Folder& f, uint32_t index, ImageEntry& e) {
  memcpy(e.raw.data(), clusterByte(c, dataCluster(c, f.chain[index / 2]), (index % 2) * 512), 512);
}

ImageEntry freshEntry(uint16_t mode, const std::string& name, const CardDateTime& now) {
  ImageEntry e;
  e.setMode(mode);
  e.setCreated(now);
  e.setModified(now);
  e.setName(name);
  return e;
}

}  // namespace

std::array<uint8_t, 3> imageEcc(const uint8_t* chunk) {
  static const auto tables = [] {
    std::array<uint8_t, 256> parity{}, columns{};
    for (int b = 0; b < 256; ++b) parity[(size_t)b] = (uint8_t)(__builtin_popcount((unsigned)b) & 1);
    const uint8_t masks[7] = {0x55, 0x33, 0x0F, 0x00, 0xAA, 0xCC, 0xF0};
    for (int b = 0; b < 256; ++b) {
      uint8_t m = 0;
      for (int i = 0; i < 7; ++i) m |= (uint8_t)(parity[(size_t)(b & masks[i])] << i);
      columns[(size_t)b] = m;
    }
    return std::make_pair(parity, columns);
  }();
  uint8_t column = 0x77, line0 = 0x7F, line1 = 0x7F;
  for (int i = 0; i < 128; ++i) {
    uint8_t b = chunk[i];
    column ^= tables.second[b];
    if (tables.first[b]) {
      line0 ^= (uint8_t)~i;
      line1 ^= (uint8_t)i;
    }
  }
  return {column, (uint8_t)(line0 & 0x7F), line1};
}

bool cardImageGeometry(uint64_t bytes, uint32_t* clusters, bool* spare) {
  for (uint32_t n = kCardClustersPerCard; n <= 8 * kCardClustersPerCard; n *= 2)
    for (uint32_t page : {528u, 512u})
      if (bytes == (uint64_t)n * 2 * page) {
        if (clusters) *clusters = n;
        if (spare) *spare = page == 528;
        return true;
      }
  return false;
}

namespace {
// The superblock's card size in clusters when the bytes start with one; 0
// otherwise.
uint32_t superblockClusters(const std::vector<uint8_t>& bytes) {
  CardSuperblock sb;
  if (bytes.size() < kPageData || !decodeCardSuperblock(bytes.data(), sb)) return 0;
  return cardImageGeometry((uint64_t)sb.clusters * 2 * 512, nullptr, nullptr) ? sb.clusters : 0;
}

// Whether the root folder's "." entry is where the superblock puts it when
// pages are `page` bytes: tells a cut-off image with the spare area from a
// whole one without it, which can have the same size.
bool rootFoundWith(const std::vector<uint8_t>& bytes, size_t page) {
  CardSuperblock sb;
  if (!decodeCardSuperblock(bytes.data(), sb)) return false;
  const uint64_t at = ((uint64_t)sb.allocOffset + sb.rootCluster) * 2 * page;
  if (at + kCardEntryBytes > bytes.size()) return false;
  ImageEntry root;
  memcpy(root.raw.data(), &bytes[at], kCardEntryBytes);
  return root.exists() && root.folder() && root.name() == ".";
}
}  // namespace

bool imageLoad(CardImage& c, std::vector<uint8_t> bytes) {
  uint32_t sizeClusters = 0;
  c.truncated = false;
  c.fileBytes = bytes.size();
  const uint32_t sbClusters = superblockClusters(bytes);
  const uint64_t whole528 = (uint64_t)sbClusters * 2 * 528;
  if (sbClusters && bytes.size() < whole528 && rootFoundWith(bytes, 528) &&
      !(bytes.size() == (uint64_t)sbClusters * 2 * 512 && rootFoundWith(bytes, 512))) {
    // Cut short: the superblock's layout, the missing tail as zeros.
    sizeClusters = sbClusters;
    c.spare = true;
    c.truncated = true;
    bytes.resize((size_t)whole528, 0);
  } else if (!cardImageGeometry(bytes.size(), &sizeClusters, &c.spare)) {
    return false;
  }
  c.raw = std::move(bytes);
  ++c.generation;
  c.formatted = false;
  c.sharedKnown = false;
  CardSuperblock sb;
  if (!decodeCardSuperblock(c.raw.data(), sb)) return true;
  c.clusters = sb.clusters;
  c.allocOffset = sb.allocOffset;
  c.allocEnd = sb.allocEnd;
  c.rootCluster = sb.rootCluster;
  c.ifc = sb.ifc;
  c.type = sb.type;
  // The superblock must describe the image it is in.
  if (c.clusters != sizeClusters || c.allocOffset >= c.clusters ||
      c.allocEnd > c.clusters - c.allocOffset || c.rootCluster >= c.allocEnd)
    return true;
  c.formatted = true;
  return true;
}

int imageFormat(CardImage& c, const CardDateTime& now) {
  // A card keeps its size; an image of no card size becomes an 8 MB card.
  uint32_t clusters = kCardClustersPerCard;
  bool spare = c.spare;
  if (!cardImageGeometry(c.raw.size(), &clusters, &spare)) clusters = kCardClustersPerCard;
  const uint32_t fatClusters = clusters / kPerCluster;
  c.raw.assign((size_t)clusters * 2 * (spare ? 528 : 512), 0);
  encodeCardSuperblock(clusters, c.raw.data());
  if (!imageLoad(c, std::move(c.raw)) || !c.formatted) return kFioErrIo;
  // One indirect cluster naming the FAT clusters that follow it.
  for (uint32_t i = 0; i < fatClusters; ++i) storeLe32(clusterByte(c, 8, i * 4), 9 + i);
  for (uint32_t n = 0; n < fatClusters * kPerCluster; ++n)
    storeLe32(clusterByte(c, 9 + n / kPerCluster, (n % kPerCluster) * 4),
          n == 0 ? kEndOfChain : n < c.allocEnd ? kFree : kEndOfChain);
  ImageEntry self = freshEntry(0x8427, ".", now), up = freshEntry(0xA426, "..", now);
  self.setLength(2);
  memcpy(clusterByte(c, c.allocOffset, 0), self.raw.data(), 512);
  memcpy(clusterByte(c, c.allocOffset, 512), up.raw.data(), 512);
  if (c.spare)
    for (uint32_t p = 0; p < c.raw.size() / c.pageBytes(); ++p) {
      auto store = std::move(c.store);
      storePage(c, p);
      c.store = std::move(store);
    }
  return c.store ? c.store(0, c.raw.size()) : 0;
}

ImageRef imageRootRef(const CardImage& c) { return ImageRef{c.rootCluster, 0}; }

int imageEntryAt(const CardImage& c, ImageRef ref, ImageEntry& out) {
  if (!c.formatted) return kFioErrIo;
  std::vector<uint32_t> chain;
  int r = chainOf(c, ref.folder, chain);
  if (r < 0) return r;
  if (ref.index / 2 >= chain.size()) return kFioErrIo;
  memcpy(out.raw.data(), clusterByte(c, dataCluster(c, chain[ref.index / 2]), (ref.index % 2) * 512), 512);
  return 0;
}

int imageStoreEntry(CardImage& c, ImageRef ref, const ImageEntry& e) {
  std::vector<uint32_t> chain;
  int r = chainOf(c, ref.folder, chain);
  if (r < 0) return r;
  if (ref.index / 2 >= chain.size()) return kFioErrIo;
  uint32_t cl = dataCluster(c, chain[ref.index / 2]);
  uint32_t byte = (ref.index % 2) * 512;
  memcpy(clusterByte(c, cl, byte), e.raw.data(), 512);
  return storePage(c, cl * 2 + byte / kPageData);
}

int imageList(const CardImage& c, ImageRef folderRef, std::vector<std::pair<ImageRef, ImageEntry>>& out) {
  out.clear();
  Folder f;
  int r = openFolder(c, folderRef, f);
  if (r < 0) return r;
  for (uint32_t i = 2; i < f.count; ++i) {
    ImageEntry e;
    entryFrom(c, f, i, e);
    if (e.exists()) out.emplace_back(ImageRef{f.self.cluster(), i}, e);
  }
  return 0;
}

namespace {
// The folder at `ref` with its names' slots, made once per state of the image.
const ImageFolderMap* folderMap(const CardImage& c, ImageRef ref, int& error) {
  if (c.mapsGeneration != c.generation) {
    c.folderMaps.clear();
    c.mapsGeneration = c.generation;
  }
  const uint64_t key = (uint64_t)ref.folder << 32 | ref.index;
  if (auto hit = c.folderMaps.find(key); hit != c.folderMaps.end()) return &hit->second;
  Folder f;
  error = openFolder(c, ref, f);
  if (error < 0) return nullptr;
  ++c.folderWalks;
  ImageFolderMap map;
  map.slots.reserve(f.count);
  for (uint32_t i = 2; i < f.count; ++i) {
    const uint8_t* e = clusterByte(c, dataCluster(c, f.chain[i / 2]), (i % 2) * 512);
    if (!(loadLe16(e) & 0x8000)) continue;
    const char* name = reinterpret_cast<const char*>(e + 0x40);
    map.slots.emplace(std::string(name, strnlen(name, 32)), i);
  }
  map.firstCluster = f.self.cluster();
  map.chain = std::move(f.chain);
  return &c.folderMaps.emplace(key, std::move(map)).first->second;
}
}  // namespace

int imageResolve(const CardImage& c, const std::vector<std::string>& names, ImageLookup& out) {
  out = ImageLookup{};
  if (!c.formatted) return kFioErrIo;
  ImageRef at = imageRootRef(c);
  int r = imageEntryAt(c, at, out.entry);
  if (r < 0) return r;
  out.ref = out.parent = at;
  out.exists = out.isRoot = true;
  // A folder whose first cluster is already on the path is the same folder
  // again (a loop): a damaged card, never a way down.
  std::vector<uint32_t> onPath{out.entry.cluster()};
  for (size_t k = 0; k < names.size(); ++k) {
    if (names[k].size() > 32) return kFioErrNameTooLong;
    const ImageFolderMap* map = folderMap(c, at, r);
    if (!map) return r;
    auto it = map->slots.find(names[k]);
    bool last = k + 1 == names.size();
    out.isRoot = false;
    out.name = names[k];
    out.parent = at;
    if (it == map->slots.end()) {
      if (!last) return kFioErrNotFound;
      out.exists = false;
      out.entry = ImageEntry{};
      return 0;
    }
    const ImageRef found{map->firstCluster, it->second};
    ImageEntry e;
    std::memcpy(e.raw.data(), clusterByte(c, dataCluster(c, map->chain[it->second / 2]), (it->second % 2) * 512), 512);
    if (!last && !e.folder()) return kFioErrNotFolder;
    if (e.folder()) {
      if (std::find(onPath.begin(), onPath.end(), e.cluster()) != onPath.end()) return kFioErrIo;
      onPath.push_back(e.cluster());
    }
    out.ref = found;
    out.entry = e;
    at = found;
  }
  return 0;
}

namespace {
uint64_t refKey(ImageRef r) { return (uint64_t)r.folder << 32 | r.index; }

// Counts the chains that take each cluster; a chain that reaches a cluster
// already taken stops there (from a shared cluster on, two chains are one).
void claimChain(const CardImage& c, uint32_t first) {
  for (uint32_t n = first, steps = 0; n != kEndOfChain && n < c.allocEnd && steps < c.allocEnd; ++steps) {
    // A cluster the FAT calls free is no chain's: it may be given out anew.
    uint32_t v;
    if (!fatGet(c, n, v) || !(v & kInUse)) return;
    if (c.claims[n]) {
      c.claims[n] = 2;
      return;
    }
    c.claims[n] = 1;
    if (v == kEndOfChain) return;
    n = v & ~kInUse;
  }
}

bool chainShared(const CardImage& c, uint32_t first) {
  std::vector<uint32_t> chain;
  if (chainOf(c, first, chain) < 0) return false;
  return std::any_of(chain.begin(), chain.end(), [&](uint32_t n) { return c.claims[n] > 1; });
}

// Walks every folder once from the root, depth first, claiming the clusters
// of every live entry; then marks the folders below a shared one.
void findShared(const CardImage& c) {
  if (c.sharedKnown) return;
  c.sharedKnown = true;
  c.claims.assign(c.allocEnd, 0);
  c.sharedFolders.clear();
  c.loopEntries.clear();
  c.structureShared = false;
  if (!c.formatted) return;
  // The card's own tables (the indirect and FAT clusters) are below the
  // data area, each cluster used once: where one is not, a change to the
  // table would write over something else.
  {
    std::unordered_map<uint32_t, bool> seen;
    auto place = [&](uint32_t abs) {
      if (abs == 0 || (abs >= c.allocOffset && abs - c.allocOffset < c.allocEnd) || !seen.emplace(abs, true).second)
        c.structureShared = true;
    };
    for (uint32_t i = 0; i < (c.allocEnd + kPerCluster - 1) / kPerCluster && !c.structureShared; ++i) {
      const uint32_t indirect = i / kPerCluster;
      if (indirect >= c.ifc.size() || c.ifc[indirect] >= c.clusters) {
        c.structureShared = true;
        break;
      }
      if (i % kPerCluster == 0) place(c.ifc[indirect]);
      const uint32_t fat = loadLe32(clusterByte(c, c.ifc[indirect], (i % kPerCluster) * 4));
      if (fat >= c.clusters) c.structureShared = true;
      else place(fat);
    }
  }
  struct Frame {
    Folder f;
    uint32_t next = 2;
    std::vector<uint32_t> children;  // folders first reached from here
  };
  std::unordered_map<uint32_t, std::vector<uint32_t>> tree;
  std::unordered_map<uint32_t, bool> onPath, walked;
  std::vector<Frame> stack(1);
  if (openFolder(c, imageRootRef(c), stack[0].f) < 0) return;
  const uint32_t root = stack[0].f.self.cluster();
  claimChain(c, root);
  onPath[root] = walked[root] = true;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const uint32_t at = top.f.self.cluster();
    if (top.next >= top.f.count) {
      onPath.erase(at);
      tree[at] = std::move(top.children);
      stack.pop_back();
      continue;
    }
    const uint32_t i = top.next++;
    ImageEntry e;
    entryFrom(c, top.f, i, e);
    if (!e.exists()) continue;
    if (!e.folder()) {
      claimChain(c, e.cluster());
      continue;
    }
    const uint32_t first = e.cluster();
    if (onPath.count(first)) {
      // Back to one of its own ancestors: the entry is the damage, not them.
      c.loopEntries[refKey(ImageRef{at, i})] = true;
      continue;
    }
    claimChain(c, first);
    if (walked.count(first)) continue;
    Frame next;
    if (openFolder(c, ImageRef{at, i}, next.f) < 0) continue;
    walked[first] = onPath[first] = true;
    top.children.push_back(first);
    stack.push_back(std::move(next));
  }
  // Whatever is below a folder reached twice is reached twice as well.
  std::vector<std::pair<uint32_t, bool>> todo{{root, false}};
  while (!todo.empty()) {
    auto [folder, inherited] = todo.back();
    todo.pop_back();
    const bool shared = inherited || chainShared(c, folder);
    if (shared) c.sharedFolders[folder] = true;
    for (uint32_t child : tree[folder]) todo.emplace_back(child, shared);
  }
}
}  // namespace

bool imageEntryShared(const CardImage& c, ImageRef ref) {
  findShared(c);
  if (c.structureShared || c.loopEntries.count(refKey(ref)) || c.sharedFolders.count(ref.folder)) return true;
  ImageEntry e;
  if (imageEntryAt(c, ref, e) < 0 || !e.exists()) return false;
  return e.cluster() != kEndOfChain && chainShared(c, e.cluster());
}

int imageSettleGrownFolders(CardImage& c) {
  if (!c.formatted) return 0;
  findShared(c);
  if (c.structureShared) return 0;
  int trimmed = 0;
  std::vector<ImageRef> todo{imageRootRef(c)};
  std::unordered_map<uint32_t, bool> seen;
  while (!todo.empty()) {
    const ImageRef ref = todo.back();
    todo.pop_back();
    Folder f;
    if (openFolder(c, ref, f) < 0 || !seen.emplace(f.self.cluster(), true).second ||
        c.sharedFolders.count(f.self.cluster()))
      continue;
    // Only what a stopped create leaves: an even count that fills its
    // clusters, one more cluster, empty and no other chain's. Anything else
    // past a count was not made here and is left as found.
    const size_t needed = f.count / 2;
    const uint32_t extra = f.chain.back();
    if (f.count % 2 == 0 && f.chain.size() == needed + 1 && extra < c.claims.size() && c.claims[extra] == 1) {
      uint8_t bytes[kClusterBytes];
      readCluster(c, dataCluster(c, extra), bytes);
      if (std::all_of(bytes, bytes + kClusterBytes, [](uint8_t b) { return b == 0; })) {
        // The link goes first: stopped before the second write, the cluster
        // is only lost to the card, never a folder's.
        if (fatSet(c, f.chain[needed - 1], kEndOfChain) < 0 || fatSet(c, extra, kFree) < 0) return kFioErrIo;
        ++trimmed;
      }
    }
    for (uint32_t i = 2; i < f.count; ++i) {
      ImageEntry e;
      entryFrom(c, f, i, e);
      if (e.exists() && e.folder() && !c.loopEntries.count(refKey(ImageRef{f.self.cluster(), i})))
        todo.push_back(ImageRef{f.self.cluster(), i});
    }
  }
  if (trimmed) c.sharedKnown = false;
  return trimmed;
}

int imageCreate(CardImage& c, ImageRef parent, const std::string& name, bool folder, const CardDateTime& now,
                ImageRef& made) {
  if (name.empty() || name.size() > 32) return kFioErrInvalid;
  Folder f;
  int r = openFolder(c, parent, f);
  if (r < 0) return r;
  if (imageEntryShared(c, parent) || c.sharedFolders.count(f.self.cluster())) return kFioErrIo;
  uint32_t slot = f.count;
  for (uint32_t i = 2; i < f.count; ++i) {
    ImageEntry e;
    entryFrom(c, f, i, e);
    if (!e.exists()) {
      slot = i;
      break;
    }
  }
  bool grow = slot / 2 >= f.chain.size();
  if (imageFreeClusters(c) < (folder ? 1 : 0) + (grow ? 1 : 0)) return kFioErrNoSpace;
  ImageEntry e = freshEntry(folder ? 0x8427 : 0x8497, name, now);
  e.setCluster(kEndOfChain);
  uint8_t buf[kClusterBytes];
  if (folder) {
    // The new folder's own cluster: "." names where the folder sits.
    uint32_t n;
    if ((r = allocate(c, n)) < 0) return r;
    ImageEntry self = freshEntry(0x8427, ".", now), up = freshEntry(0x8427, "..", now);
    self.setCluster(f.self.cluster());
    self.setDirEntry(slot);
    memcpy(buf, self.raw.data(), 512);
    memcpy(buf + 512, up.raw.data(), 512);
    if ((r = writeCluster(c, dataCluster(c, n), buf)) < 0 || (r = fatSet(c, n, kEndOfChain)) < 0) return r;
    e.setCluster(n);
    e.setLength(2);
  }
  if (grow) {
    uint32_t n;
    if ((r = allocate(c, n)) < 0) return r;
    memset(buf, 0, sizeof buf);
    // The new cluster's word and the link mostly share a FAT page: one write.
    uint32_t wordPage, linkPage;
    if ((r = writeCluster(c, dataCluster(c, n), buf)) < 0 || (r = fatPut(c, n, kEndOfChain, wordPage)) < 0 ||
        (r = fatPut(c, f.chain.back(), kInUse | n, linkPage)) < 0)
      return r;
    if ((wordPage != linkPage && (r = storePage(c, wordPage)) < 0) || (r = storePage(c, linkPage)) < 0) return r;
  }
  made = ImageRef{f.self.cluster(), slot};
  // A new cluster and the count that takes it in are two writes, so a run
  // stopped between them leaves the chain a cluster past the count. The
  // cluster is empty then (the entry comes after the count, into a counted
  // free slot), which is how the next mount knows it for one of ours and
  // trims it (imageSettleGrownFolders). Without a new cluster the entry is
  // written first: a run stopped before the count leaves the folder as it was.
  if (grow) {
    f.self.setLength(f.count + 1);
    if ((r = imageStoreEntry(c, parent, f.self)) < 0) return r;
  }
  if ((r = imageStoreEntry(c, made, e)) < 0) return r;
  if (!grow && slot == f.count) {
    f.self.setLength(f.count + 1);
    if ((r = imageStoreEntry(c, parent, f.self)) < 0) return r;
  }
  return 0;
}

int imageRemove(CardImage& c, ImageRef /*parent*/, ImageRef ref) {
  ImageEntry e;
  int r = imageEntryAt(c, ref, e);
  if (r < 0) return r;
  if (!e.exists()) return kFioErrNotFound;
  if (imageEntryShared(c, ref)) return kFioErrIo;
  std::vector<uint32_t> chain;
  if (e.folder()) {
    std::vector<std::pair<ImageRef, ImageEntry>> list;
    if ((r = imageList(c, ref, list)) < 0) return r;
    if (!list.empty()) return kFioErrNotEmpty;
  }
  if ((r = chainOf(c, e.cluster(), chain)) < 0) return r;
  // The entry goes first; its clusters are freed after.
  e.setMode((uint16_t)(e.mode() & ~0x8000));
  if ((r = imageStoreEntry(c, ref, e)) < 0) return r;
  for (uint32_t n : chain)
    if ((r = fatSet(c, n, kFree)) < 0) return r;
  return 0;
}

int imageTakeOver(CardImage& c, ImageRef from, ImageRef replaced, ImageEntry entry) {
  ImageEntry old, moving;
  int r = imageEntryAt(c, replaced, old);
  if (r < 0 || (r = imageEntryAt(c, from, moving)) < 0) return r;
  if (!old.exists() || old.folder() || !moving.exists() || moving.folder()) return kFioErrInvalid;
  if (imageEntryShared(c, replaced) || imageEntryShared(c, from)) return kFioErrIo;
  std::vector<uint32_t> oldChain;
  if ((r = chainOf(c, old.cluster(), oldChain)) < 0) return r;
  entry.setCreated(old.created());
  // The renamed entry's slot is freed first: a stop here leaves the old file
  // set aside and the new content in clusters no entry names, which the
  // replacement undoes to the old file. Stopped after the next write, the
  // new file stands in the old one's slot and only the old clusters are
  // lost to the card. Never two entries on one chain, which the
  // replacement's recovery would take for two files.
  moving.setMode((uint16_t)(moving.mode() & ~0x8000));
  if ((r = imageStoreEntry(c, from, moving)) < 0) return r;
  if ((r = imageStoreEntry(c, replaced, entry)) < 0) return r;
  // The new file stands in the old one's place: the take-over is done. A
  // cluster that cannot be given back costs only its room (as a stop here
  // does), never the file, so it does not fail what has happened.
  for (uint32_t n : oldChain) fatSet(c, n, kFree);
  return 0;
}

int imageRead(const CardImage& c, ImageRef ref, uint64_t pos, uint8_t* out, uint32_t size) {
  ImageEntry e;
  int r = imageEntryAt(c, ref, e);
  if (r < 0) return r;
  if (!e.exists()) return kFioErrBadDescriptor;
  if (e.folder()) return kFioErrIsFolder;
  uint64_t len = e.length();
  if (pos >= len || size == 0) return 0;
  uint32_t n = (uint32_t)std::min<uint64_t>(size, len - pos);
  if (c.readChainGeneration != c.generation || c.readChainFirst != e.cluster()) {
    c.readChainGeneration = ~0ull;
    if ((r = chainOf(c, e.cluster(), c.readChain)) < 0) return r;
    c.readChainGeneration = c.generation;
    c.readChainFirst = e.cluster();
  }
  const std::vector<uint32_t>& chain = c.readChain;
  if (chain.size() < (len + kClusterBytes - 1) / kClusterBytes) return kFioErrIo;
  for (uint32_t done = 0; done < n;) {
    uint64_t at = pos + done;
    uint32_t inCluster = (uint32_t)(at % kClusterBytes);
    uint32_t part = std::min(n - done, kClusterBytes - inCluster);
    uint32_t cl = dataCluster(c, chain[at / kClusterBytes]);
    // A cluster's two pages are apart in an image with the spare area.
    for (uint32_t k = 0; k < part;) {
      uint32_t b = inCluster + k;
      uint32_t run = std::min(part - k, kPageData - b % kPageData);
      memcpy(out + done + k, clusterByte(c, cl, b), run);
      k += run;
    }
    done += part;
  }
  return (int)n;
}

int imageWrite(CardImage& c, ImageRef ref, uint64_t pos, const uint8_t* data, uint32_t size) {
  ImageEntry e;
  int r = imageEntryAt(c, ref, e);
  if (r < 0) return r;
  if (!e.exists()) return kFioErrBadDescriptor;
  if (e.folder()) return kFioErrIsFolder;
  if (size == 0) return 0;
  if (imageEntryShared(c, ref)) return kFioErrIo;
  uint64_t len = e.length(), end = pos + size;
  if (end > 0xFFFFFFFFu) return kFioErrNoSpace;
  std::vector<uint32_t> chain;
  if ((r = chainOf(c, e.cluster(), chain)) < 0) return r;
  if (chain.size() < (len + kClusterBytes - 1) / kClusterBytes) return kFioErrIo;
  uint64_t need = (end + kClusterBytes - 1) / kClusterBytes;
  if (need > chain.size() && (int64_t)(need - chain.size()) > imageFreeClusters(c)) return kFioErrNoSpace;
  uint64_t from = std::min(pos, len) / kClusterBytes;
  uint8_t buf[kClusterBytes];
  std::vector<uint32_t> fresh;
  for (uint64_t k = from; k < need; ++k) {
    bool isNew = k >= chain.size();
    if (isNew) memset(buf, 0, sizeof buf);
    else readCluster(c, dataCluster(c, chain[k]), buf);
    uint64_t base = k * kClusterBytes;
    // Bytes between the old end and the write start read as zeros.
    for (uint64_t b = std::max(base, len); b < std::min(pos, base + kClusterBytes); ++b) buf[b - base] = 0;
    uint64_t lo = std::max(base, pos), hi = std::min(base + kClusterBytes, end);
    if (lo < hi) memcpy(buf + (lo - base), data + (lo - pos), hi - lo);
    uint32_t n = isNew ? 0 : chain[k];
    // New clusters are still free in the FAT while their data is written.
    if (isNew && (r = allocate(c, n, fresh.empty() ? 0 : fresh.back() + 1)) < 0) return r;
    if ((r = writeCluster(c, dataCluster(c, n), buf)) < 0) return r;
    if (isNew) fresh.push_back(n);
  }
  bool entryChanged = end > len;
  if (!fresh.empty()) {
    // Then the new clusters' FAT words, and last the link that takes them
    // into the file. Clusters are taken in order, so the words and the link
    // mostly share one FAT page and land in a single write; a run stopped
    // between two pages leaves the new clusters allocated to no file.
    std::vector<uint32_t> pages;
    uint32_t page = 0, linkPage = UINT32_MAX;
    for (size_t i = 0; i < fresh.size(); ++i) {
      if ((r = fatPut(c, fresh[i], i + 1 < fresh.size() ? kInUse | fresh[i + 1] : kEndOfChain, page)) < 0) return r;
      if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
    }
    if (!chain.empty()) {
      if ((r = fatPut(c, chain.back(), kInUse | fresh.front(), linkPage)) < 0) return r;
      pages.erase(std::remove(pages.begin(), pages.end(), linkPage), pages.end());
    }
    for (uint32_t p : pages)
      if ((r = storePage(c, p)) < 0) return r;
    if (linkPage != UINT32_MAX && (r = storePage(c, linkPage)) < 0) return r;
    if (chain.empty()) {
      e.setCluster(fresh.front());
      entryChanged = true;
    }
  }
  // The length last, with the first cluster of a file that had none.
  if (end > len) e.setLength((uint32_t)end);
  if (entryChanged && (r = imageStoreEntry(c, ref, e)) < 0) return r;
  return (int)size;
}

int imageTruncate(CardImage& c, ImageRef ref) {
  ImageEntry e;
  int r = imageEntryAt(c, ref, e);
  if (r < 0) return r;
  if (e.folder()) return kFioErrIsFolder;
  if (imageEntryShared(c, ref)) return kFioErrIo;
  std::vector<uint32_t> chain;
  if ((r = chainOf(c, e.cluster(), chain)) < 0) return r;
  e.setLength(0);
  e.setCluster(kEndOfChain);
  if ((r = imageStoreEntry(c, ref, e)) < 0) return r;
  for (uint32_t n : chain)
    if ((r = fatSet(c, n, kFree)) < 0) return r;
  return 0;
}

int64_t imageFreeClusters(const CardImage& c) {
  if (!c.formatted) return 0;
  int64_t n = 0;
  for (uint32_t i = 0; i < c.allocEnd; ++i) {
    uint32_t v;
    if (fatGet(c, i, v) && !(v & kInUse)) ++n;
  }
  return n;
}

}  // namespace storage
