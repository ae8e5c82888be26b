// Any bytes as the virtual hard disk's partition table file and a game
// partition's HDLoader record: the disk is scanned by the hard-disk
// manager, listed by the browser and each game's record read through the
// game-information module. The input's first two bytes give the table's
// length; the rest after the table is the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/listing.h"
#include "fuzz_console.h"
#include "hddmanager/hdd_info.h"
#include "hddmanager/hdl_info.h"
#include "platform/host/files/storage_nodes.h"
#include "storage/storage.h"
#include "ui/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzConsole();
  // No waits for the manager's result line.
  stopMillisecondClock();
  if (size < 2) return 0;
  size_t tableSize = data[0] | (size_t)data[1] << 8;
  if (tableSize > size - 2) tableSize = size - 2;
  const uint8_t* table = data + 2;
  const uint8_t* record = table + tableSize;
  const size_t recordSize = size - 2 - tableSize;
  putConsoleFile("hdd0/virtual-hard-disk-partition-table.txt", table, tableSize);
  for (const char* game : {"PP.HDL.GAME", "PP.GAME2"}) {
    putConsoleFile(std::string("hdd0/") + game + "/hdloader_header.bin", record, recordSize);
  }
  storage::resetWarnings();
  forgetHddPartitions();
  releaseAllMountSlots();
  scanHddInformation();
  makeHdlInfoReady();
  for (int i = 0; i < gHdd.count; ++i) {
    HdlGameInfo info;
    if (gHdd.parts[i].kind == kKindGame) HdlGetGameInfo(gHdd.parts[i].name, &info);
  }
  static std::vector<FileEntry> entries(kFolderListMax);
  setFileList("hdd0:/", "*", entries.data(), 0);
  return 0;
}
