// Reading an emulator's hard-disk image the way the hard-disk manager needs
// it: a 120 GB sparse image with 60 partitions (system ones, 24 file systems
// with sub-partitions, 30 HDLoader games), its table scanned, every game
// header read and every file system's free space counted from its bitmaps.
// hdl_dump's "toc" and "hdl_toc" on the same image, in the same run, are the
// measure to beat (target: faster than the two together). They are skipped
// when hdl_dump-run is not found (KX_HDL_DUMP or ../shared/tools/hdl_dump-run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/disks/apa_image.h"

using namespace storage;

namespace {

constexpr uint64_t kImageBytes = 120ull << 30;

std::string hdlDump() {
  if (const char* env = std::getenv("KX_HDL_DUMP"); env && *env) return env;
  for (const std::string& p : {std::string(KX_SOURCE_DIR) + "/../shared/tools/hdl_dump-run",
                               std::string(KX_SOURCE_DIR) + "/../../shared/tools/hdl_dump-run"})
    if (std::filesystem::exists(p)) return std::filesystem::canonical(p).string();
  return "";
}

// Made once per run, under the build folder.
const std::string& image() {
  static std::string path;
  if (!path.empty()) return path;
  std::string dir = std::string(KX_BINARY_DIR) + "/bench-tmp";
  std::filesystem::create_directories(dir);
  path = dir + "/hdd120.raw";
  std::filesystem::remove(path);
  int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0644);
  if (fd < 0 || ftruncate(fd, (off_t)kImageBytes) != 0) abort();
  HddImage img;
  img.fd = fd;
  img.sectors = kImageBytes / 512;
  img.writable = true;
  if (apaFormat(img, 1767225600) < 0) abort();
  for (int i = 0; i < 24; ++i) {
    char name[32];
    snprintf(name, sizeof name, "+DATA%02d", i);
    // Every third one is larger than the biggest partition: it gets subs.
    if (apaCreate(img, name, i % 3 == 0 ? 3072 : 512, 0x0100, 1767225600) < 0) abort();
  }
  std::vector<uint8_t> disc(512 * 1024, 0x42);
  for (int i = 0; i < 30; ++i) {
    char name[32], title[32], startup[16];
    snprintf(name, sizeof name, "PP.SLUS-%05d..GAME_%02d", 20000 + i, i);
    snprintf(title, sizeof title, "Game Number %02d", i);
    snprintf(startup, sizeof startup, "SLUS_%03d.%02d", 200 + i / 100, i % 100);
    HdlGame g{title, startup, i % 2 ? kHdlCd : kHdlDvd, 0, 0x40, 4, {}};
    if (hdlInject(img, name, g, disc, 1767225600) < 0) abort();
  }
  ::close(fd);
  return path;
}

}  // namespace

static void BM_ImageScan(benchmark::State& state) {
  const std::string& path = image();
  size_t games = 0, fileSystems = 0;
  for (auto _ : state) {
    HddImage img;
    img.fd = ::open(path.c_str(), O_RDONLY);
    img.sectors = kImageBytes / 512;
    ApaTable t;
    apaScan(img, t);
    games = fileSystems = 0;
    for (const ApaEntry& e : t.entries) {
      if (e.sub || e.damaged) continue;
      if (e.type == 0x1337) {
        HdlGame g;
        games += hdlRead(img, e.start, g) == 0;
      } else if (e.type == 0x0100) {
        std::vector<PfsSpan> spans{PfsSpan{e.start, e.length}};
        for (uint32_t s : e.subStarts)
          for (const ApaEntry& x : t.entries)
            if (x.start == s) spans.push_back(PfsSpan{x.start, x.length});
        uint32_t zone;
        uint64_t freeZones;
        fileSystems += pfsFreeZones(img, spans, zone, freeZones) == 0;
      }
    }
    ::close(img.fd);
  }
  state.SetLabel(std::to_string(fileSystems) + " file systems, " + std::to_string(games) + " games");
  if (games != 30 || fileSystems != 29) state.SkipWithError("the image does not hold what it should");
}
BENCHMARK(BM_ImageScan)->Unit(benchmark::kMillisecond);

static void BM_HdlDumpTocAndHdlToc(benchmark::State& state) {
  const std::string tool = hdlDump();
  if (tool.empty()) {
    state.SkipWithError("hdl_dump-run not found");
    return;
  }
  const std::string& path = image();
  std::string dir = std::string(KX_BINARY_DIR) + "/bench-tmp";
  std::string cmd = "cd '" + dir + "' && '" + tool + "' toc '" + path + "' >/dev/null 2>&1 && '" + tool +
                    "' hdl_toc '" + path + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("hdl_dump failed");
}
BENCHMARK(BM_HdlDumpTocAndHdlToc)->Unit(benchmark::kMillisecond);
