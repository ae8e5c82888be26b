// Any bytes as a folder card's meta files (a file's and a folder's 512-byte
// directory entry) and as a card's superblock file: the card is listed,
// its entries' information read and the file opened, through the card
// service the program uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/listing.h"
#include "fuzz_console.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/mcserv.h"
#include "storage/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = [] {
    const uint8_t bytes[] = "card data";
    putConsoleFile("mc0/SAVE/DATA", bytes, sizeof bytes);
    putConsoleFile("mc0/FILE", bytes, sizeof bytes);
    return true;
  }();
  (void)made;
  putConsoleFile("mc0/_pcsx2_meta/FILE", data, size);
  putConsoleFile("mc0/SAVE/_pcsx2_meta/DATA", data, size);
  putConsoleFile("mc0/SAVE/_pcsx2_meta_directory", data, size);
  putConsoleFile("mc1/_pcsx2_superblock", data, size);
  storage::resetWarnings();

  // A valid entry encodes back to the same fields.
  if (size == 512) {
    storage::CardRawEntry e, back;
    if (storage::decodeRawEntry(data, e)) {
      uint8_t again[512];
      storage::encodeRawEntry(e, again);
      if (!storage::decodeRawEntry(again, back) || back.mode != e.mode || back.length != e.length ||
          back.attrWord != e.attrWord || std::strcmp(back.name, e.name) != 0)
        abort();
    }
  }

  static std::vector<FileEntry> entries(kFolderListMax);
  readDirectory("mc0:/", entries.data(), kFolderListMax);
  readDirectory("mc0:/SAVE/", entries.data(), kFolderListMax);
  CardFileInfo info[4];
  int r = 0;
  if (mcGetDir(0, 0, "/SAVE/*", 4, info) >= 0) mcSync(&r);
  const int fd = devOpen("mc0:/SAVE/DATA", kOpenRead);
  if (fd >= 0) {
    char buf[64];
    devRead(fd, buf, sizeof buf);
    devClose(fd);
  }
  int type, freeCount, formatted;
  mcGetInfo(1, 0, &type, &freeCount, &formatted);
  mcSync(&r);
  return 0;
}
