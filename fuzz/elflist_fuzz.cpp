// Any bytes as the host's elflist.txt: the browser's host listing is made
// from it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "browser/host_paths.h"
#include "browser/listing.h"
#include "fuzz_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzConsole();
  putConsoleFile("host/elflist.txt", data, size);
  static std::vector<FileEntry> entries(kFolderListMax);
  gHostListPresent = 0;
  setFileList("host:", "*", entries.data(), 0);
  setFileList("host:/", "ELF", entries.data(), 1);
  return 0;
}
