// Discs kept as image files (console.cfg's "cdrom0" naming a file): ISO,
// CSO/ZSO or CHD, told apart by content. Names match as on a folder
// disc: without the ";1" version and ignoring letter case.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/card_types.h"

namespace storage {

struct DiscItem {
  std::string name;     // as the disc service shows it ("SYSTEM.CNF")
  std::string isoPath;  // the image's own path to it ("/SYSTEM.CNF;1")
  bool folder = false;
  uint64_t size = 0;
  uint32_t lsn = 0;
  uint32_t extentBytes = 0;  // a folder's own size on the disc
  CardDateTime modified{};
};

// True when console.cfg puts an image file (existing or not) in the drive.
bool discIsImage();
// Its PC path ("" for a folder disc).
std::string discImagePath();
// The image opens as an ISO 9660 disc (a warning names it and why when not).
bool discImageUsable();
// The entry at `names` from the disc's root (the root itself for none).
int discImageFind(const std::vector<std::string>& names, DiscItem& out);
// A folder's entries, without "." and "..".
int discImageList(const DiscItem& folder, std::vector<DiscItem>& out);
// File bytes from pos; the count read or an error.
int discImageRead(const DiscItem& file, uint64_t pos, void* buffer, uint32_t size);
void forgetDiscImage();

// The same over an image given by path, for the fuzz target and tests.
struct DiscImageFile;
DiscImageFile* discImageOpen(const std::string& pcPath);
void discImageClose(DiscImageFile* disc);
int discImageFindIn(DiscImageFile* disc, const std::vector<std::string>& names, DiscItem& out);
int discImageListIn(DiscImageFile* disc, const DiscItem& folder, std::vector<DiscItem>& out);
int discImageReadIn(DiscImageFile* disc, const DiscItem& file, uint64_t pos, void* buffer, uint32_t size);

}  // namespace storage
