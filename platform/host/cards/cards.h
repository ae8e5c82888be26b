// The cards family's part of the storage services: folder cards (the
// emulator's card folders with their index and meta files) and card images.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/card_types.h"
#include "platform/host/cards/card_image.h"
#include "platform/host/files/storage_paths.h"

namespace storage {

struct Node;
struct OpenFile;

// ---- folder cards (card_folder.cpp, card_index.cpp) ----

constexpr uint32_t kCardSuperblockSize = 8192;
constexpr uint32_t kCardClusterBytes = 1024;
constexpr uint32_t kCardDefaultAllocEnd = 8135;
constexpr uint16_t kCardDefaultFolderMode = 0x8427;
constexpr uint16_t kCardDefaultFileMode = 0x8497;
constexpr size_t kCardMaxName = 32;
// The emulator's folder card: 7999 clusters of 1 KiB for folders and data.
// Each folder's entries take ceil(entries / 2) of them ("." and ".."
// counted), each file ceil(size / 1024); the root holding nothing yet takes
// none, so an empty card has all 7999 free.
constexpr uint32_t kCardDataClusters = 7999;
// Two 512-byte entries per cluster: no card folder holds more than this.
constexpr size_t kCardMaxFolderEntries = 16000;
// Generous for that many records with long quoted keys and unknown fields.
constexpr size_t kCardMaxIndexBytes = 4u << 20;

// The emulator's per-folder index: times and order of each file, the
// folder's own under "$ROOT".
struct IndexRecord {
  bool hasOrder = false;
  // Fields this program does not use (name, YAML text), and a record that is
  // not a map, kept for the next write.
  std::vector<std::pair<std::string, std::string>> other;
  std::string rawValue;
  uint32_t order = 0;
  bool hasCreated = false;
  int64_t created = 0;
  bool hasModified = false;
  int64_t modified = 0;
};
struct FolderIndex {
  IndexRecord root;
  bool hasRoot = false;
  bool truncated = false;   // more records than a folder can hold: not written back
  bool unreadable = false;  // present but not a readable index
  std::vector<std::pair<std::string, IndexRecord>> files;  // in the index's order
  std::unordered_map<std::string, size_t> where;          // key -> position in files
  IndexRecord* find(const std::string& pcName);
  IndexRecord& at(const std::string& pcName);
  void erase(const std::string& pcName);
};
// Parses index text; false when it is not a valid index.
bool parseIndex(const std::string& text, FolderIndex& index);
// The two readers parseIndex tries: the emulator's one-line form only (false:
// declined, read it with the library), and the YAML library for any index.
bool readFlowIndex(const std::string& text, FolderIndex& index);
bool parseIndexWithLibrary(const std::string& text, FolderIndex& index);
std::string formatIndex(const FolderIndex& index);
// True when the first YAML document of the text holds an anchor or an alias:
// the emulator writes neither, and nested aliases make a walk exponential.
bool indexHasAnchorsOrAliases(const std::string& text);
// Reads "<folder>/_pcsx2_index" (missing: empty; corrupt: warning, empty).
FolderIndex readIndex(const std::string& pcFolder);
int writeIndex(const std::string& pcFolder, const FolderIndex& index);
void forgetIndexCache();


struct CardEntry {
  std::string cardName;
  std::string pcName;
  bool folder = false;
  uint32_t size = 0;  // bytes, or entries ("." and ".." included) of a folder
  CardDateTime created{};
  CardDateTime modified{};
  uint16_t mode = 0;
  uint32_t attrWord = 0;
  bool hasOrder = false;
  uint32_t order = 0;
  bool indexed = true;  // times, order and folder size taken from the index
};

// A card entry as the record a directory listing gives, under `name`.
DirItem dirItemOf(const CardEntry& e, const std::string& name);

// The PC name the emulator gives an entry of that card name.
std::string cardPcName(const std::string& cardName);

// The slot's card, whichever kind it is (card_kinds.cpp).
bool cardPresent(int port);
bool cardFormatted(int port);
int cardType(int port);
// The same of a folder card.
bool folderCardPresent(int port);
bool folderCardFormatted(int port);
int folderCardType(int port);
int64_t folderCardFreeUnits(int port);
std::string cardFolder(int port);
bool isCardRoot(const std::string& pcFolder);
// Writes an empty formatted card (superblock and root index).
int cardFormat(const std::string& pcFolder, int64_t unixNow);

// Lists one card folder in the card's order.
int cardList(const std::string& pcFolder, std::vector<CardEntry>& out);
// The folder's own record (for "." and the folder's entry in its parent).
CardEntry cardFolderSelf(const std::string& pcFolder, const std::string& name);

struct CardLookup {
  std::string parentPc;  // PC folder that holds (or would hold) the entry
  std::string pcPath;    // the entry's PC path (a fresh PC name when missing)
  std::string cardName;  // the last name as the card stores it
  bool exists = false;
  bool isRoot = false;
  int port = -1;  // the slot the lookup was made on
  CardEntry entry;
};
// Finds the card entry at `names` (kFioErr... when a folder on the way is
// missing). A missing last name is not an error: lookup.exists is false.
int cardResolve(int port, const std::vector<std::string>& names, CardLookup& lookup);
// Adds what the folder's index says to a found entry (times, order, folder
// size); resolving leaves it out when not needed.
void cardComplete(CardLookup& at);

// A rename that swaps a replaced file's new content in (from "X.~KXN" to X,
// or the folder's long-name swap set) answers the card name of the old file
// it set aside, whose place the renamed file takes; "" for any other rename.
// swapOwner reads the swap set's name file (see swapOwnerName) on demand.
std::string replacedEntryName(const std::string& from, const std::string& to,
                              const std::function<std::string()>& swapOwner);
std::string swapOwnerName();

// Creating, changing and removing card entries (keep index and meta files
// in step). Results are kFioErr... codes.
int cardCreateFile(const CardLookup& at);
int cardMakeFolder(const CardLookup& at);
int cardRemove(const CardLookup& at);  // files, and folders once empty
int cardRename(const CardLookup& at, const std::string& newCardName);
// Stores times/mode of an existing entry (flags of the card service).
int cardSetInfo(const CardLookup& at, const CardFileInfo& info, unsigned flags);
// Marks a file as changed now (after writes); an error when its records
// could not be written.
int cardTouch(const CardLookup& at);
// Free space in 1024-byte clusters (or 8192-byte blocks for type 1 cards).
int64_t cardFreeUnits(int port);
// Bytes a file on the card may still grow by.
int64_t cardFreeBytes(int port);

// Forgets the card service's pending result and "seen" cards (mcserv.cpp).
void resetCardService();

// ---- image cards (card_image_host.cpp, card_image_nodes.cpp) ----

// console.cfg's "mc0"/"mc1" name a file for this slot (existing or not).
bool cardIsImage(int port);
// The slot's image, read when it changed; null (with a warning) when the file
// is missing, unreadable or not 8 MB.
CardImage* cardImage(int port);
void forgetCardImages();
// Drops one slot's image: a change that failed half-way may be in memory only.
void forgetCardImage(int port);
CardDateTime imageNow();
CardEntry imageCardEntry(const ImageEntry& e, const std::string& name);
int imageResolveNode(Node& node, std::string_view rel);
// A folder's entries with "." and ".." first.
int imageCardListing(int port, const ImageLookup& at, std::vector<CardEntry>& out);
int imageListNode(Node& node, std::vector<DirItem>& items);
int imageOpenNode(Node& node, int flags, OpenFile& out);
int imageReadOpen(OpenFile& f, void* buffer, int size);
int imageWriteOpen(OpenFile& f, const void* buffer, int size);
int64_t imageSeekOpen(OpenFile& f, int64_t offset, int whence);
int imageCloseOpen(OpenFile& f);
int imageRemoveNode(Node& node, bool folder);
int imageRemoveAny(Node& node);
int imageMakeFolderNode(Node& node);
int imageSetInfo(Node& node, const CardFileInfo& info, unsigned flags);
int imageRenameNode(Node& from, Node& to);

}  // namespace storage
