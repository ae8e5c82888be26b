// The largest card folder there can be: a 64 MB card image whose root holds
// 16 000 entries (15 998 saves with an icon.sys each, "." and ".."), opened
// in the browser with game-save titles shown, the image read anew each time
// (target under 2 s). Every look-up of a name used to copy the whole folder,
// which made this take minutes.
#include <benchmark/benchmark.h>

#include "bench/bench_console.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/listing.h"
#include "platform/host/cards/card_image.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/messages.h"

namespace {

constexpr int kSaves = 15998;

std::string makeBigCard() {
  const std::string dir = std::string(KX_BINARY_DIR) + "/bench-big-card";
  if (std::filesystem::exists(dir + "/card.ps2")) return dir;
  std::filesystem::create_directories(dir);
  storage::CardImage c;
  c.raw.assign(65536u * 2 * 528, 0);
  c.spare = true;
  const CardDateTime t{0, 0, 0, 12, 1, 3, 2026};
  storage::imageFormat(c, t);
  std::string icon(964, '\0');
  std::memcpy(icon.data(), "PS2D", 4);
  std::memcpy(icon.data() + 192, "\x82\x72\x82\x81\x82\x8D\x82\x90\x82\x8C\x82\x85 title", 18);
  for (int i = 0; i < kSaves; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "BASLUS-%05dGAME", i);
    storage::ImageRef folder, file;
    if (storage::imageCreate(c, storage::imageRootRef(c), name, true, t, folder) < 0 ||
        storage::imageCreate(c, folder, "icon.sys", false, t, file) < 0 ||
        storage::imageWrite(c, file, 0, reinterpret_cast<const uint8_t*>(icon.data()), (uint32_t)icon.size()) < 0)
      return "";
  }
  std::ofstream(dir + "/card.ps2", std::ios::binary)
      .write(reinterpret_cast<const char*>(c.raw.data()), (std::streamsize)c.raw.size());
  std::ofstream(dir + "/console.cfg") << "mc0 = card.ps2\n";
  return dir;
}

void BM_OpenCardRootOf16000WithTitles(benchmark::State& state) {
  const std::string dir = makeBigCard();
  if (dir.empty()) {
    state.SkipWithError("the card could not be made");
    for (auto _ : state) {
    }
    return;
  }
  startBenchConsole(dir, "sio2man,mcman,mcserv");
  std::vector<FileEntry> entries(kListSize);
  resetBrowserState();
  gBrowser.titlesShown = gBrowser.sortByTitle = true;
  int n = 0;
  for (auto _ : state) {
    storage::forgetCardImages();
    n = setFileList("mc0:/", "*", entries.data(), 0);
    benchmark::DoNotOptimize(n);
  }
  state.counters["entries"] = n;
  resetBrowserState();
}
BENCHMARK(BM_OpenCardRootOf16000WithTitles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
