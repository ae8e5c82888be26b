// The browser's cost: listing a folder of 2046 entries with game-save titles
// shown (target under 20 ms), and one browser picture with a full screen of
// rows (target under 1 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "browser/browse_call.h"
#include "browser/browser_state.h"
#include "browser/listing.h"
#include "launcher/state.h"
#include "platform/host/system/console.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/messages.h"

namespace {
// A USB stick folder of 2046 entries: 1023 save folders with an icon.sys each
// and 1023 files.
std::string makeStick() {
  const std::string dir = std::string(KX_BINARY_DIR) + "/bench-browser";
  // Removing the folder first means leftovers from an earlier run can't change the entry count.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/mass/SAVES");
  std::string icon(964, '\0');
  // Each icon.sys is 964 bytes, with the title text at offset 192 and zeros elsewhere.
  std::memcpy(icon.data() + 192, "\x82\x72\x82\x81\x82\x8D\x82\x90\x82\x8C\x82\x85 title", 18);
  for (int i = 0; i < 1023; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/mass/SAVES/BASLUS-%05dGAME", dir.c_str(), i);
    std::filesystem::create_directories(name);
    std::ofstream(std::string(name) + "/icon.sys", std::ios::binary) << icon;
    // The same buffer is reused for the plain file's path, so each pass of the loop adds two
    // entries.
    std::snprintf(name, sizeof name, "%s/mass/SAVES/FILE%05d.BIN", dir.c_str(), i);
    std::ofstream(name, std::ios::binary) << "data";
  }
  return dir;
}

// The USB drivers are made resident so the mass: paths used below can be served from this console
// folder; unlike startBenchConsole, no card service is started.
void startConsole(const std::string& dir) {
  HostOptions o;
  o.headless = true;
  o.consoleDir = dir;
  o.residentModules = "usb_host_driver,usb_mass_driver";
  hostResetConsole(o);
  initHandleTable();
  resetMessageTable();
  setDefaultOffsets(false);
  fillDefaultSettings(gSettings);
}
}  // namespace

// The stick is rebuilt on each call of this function.
static void BM_ListFolderOf2046WithTitles(benchmark::State& state) {
  startConsole(makeStick());
  std::vector<FileEntry> entries(kListSize);
  resetBrowserState();
  // With both flags set, the listing needs the saves' titles to show and to sort by.
  gBrowser.titlesShown = gBrowser.sortByTitle = true;
  int n = 0;
  for (auto _ : state) {
    n = setFileList("mass:/SAVES/", "*", entries.data(), 0);
    benchmark::DoNotOptimize(n);
  }
  // The counter reports the count from the last timed listing.
  state.counters["entries"] = n;
  resetBrowserState();
}
BENCHMARK(BM_ListFolderOf2046WithTitles)->Unit(benchmark::kMillisecond);

static void BM_BrowserFrameFullScreen(benchmark::State& state) {
  // No console files are needed here, only the display.
  startConsole("/nonexistent");
  initDisplay(kGsModeNtsc);
  resetBrowserState();
  auto call = std::make_unique<BrowseCall>();
  BrowseCall& b = *call;
  std::snprintf(b.path, sizeof b.path, "mass:/A FOLDER WITH MANY FILES/");
  b.count = 300;
  for (int i = 0; i < b.count; ++i) {
    makeEntry(b.entries[(size_t)i], ("A_RATHER_LONG_FILE_NAME_NUMBER_" + std::to_string(i) + ".TXT").c_str(), i % 3 == 0);
    gBrowser.marks[i] = i % 2;
  }
  gBrowser.clipboardCount = 1;
  b.rows = 22;
  // With topRow 30 and 22 rows, rows 30 to 51 are visible, so cursor 40 falls inside the screen.
  b.cursor = 40;
  b.topRow = 30;
  for (auto _ : state) {
    drawBrowser(b);
    // Each iteration presents its frame, so the measure covers both drawing and presenting.
    presentFrame();
  }
  resetBrowserState();
}
BENCHMARK(BM_BrowserFrameFullScreen)->Unit(benchmark::kMicrosecond);
