// Memory-card images: listing and reading a full 8 MB card image, and writing
// a 1 MB save, through the card and file services; the same work done by
// mymcplus (ls, extract -o, mkdir, add) on the same image in the same run as
// the measure to beat (target: at least 20 times faster). The mymcplus runs
// are skipped when it is not found (KX_MYMCPLUS or ../shared/tools/mymcplus-run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "platform/host/cards/card_image.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/mcserv.h"

namespace {

// 6.6 MB of saves: room is left for the 1 MB save the write benchmark adds.
constexpr int kSaves = 6;
constexpr size_t kSaveBytes = 1100 * 1024;

std::string dir() { return std::string(KX_BINARY_DIR) + "/bench-image"; }

std::string mymcplus() {
  if (const char* env = std::getenv("KX_MYMCPLUS"); env && *env) return env;
  for (const std::string& p : {std::string(KX_SOURCE_DIR) + "/../shared/tools/mymcplus-run",
                               std::string(KX_SOURCE_DIR) + "/../../shared/tools/mymcplus-run"})
    if (std::filesystem::exists(p)) return p;
  return "";
}

std::string saveName(int i) {
  char name[32];
  snprintf(name, sizeof name, "BESLES-1000%d", i);
  return name;
}

// A well-filled card: kSaves saves of one large file each.
void makeFullCard() {
  static bool made = false;
  if (made) return;
  made = true;
  std::filesystem::remove_all(dir());
  std::filesystem::create_directories(dir());
  storage::CardImage c;
  c.spare = true;
  CardDateTime t{0, 0, 0, 12, 1, 3, 2026};
  storage::imageFormat(c, t);
  std::vector<uint8_t> data(kSaveBytes);
  for (int i = 0; i < kSaves; ++i) {
    for (size_t k = 0; k < data.size(); ++k) data[k] = (uint8_t)(k * 7 + (size_t)i);
    storage::ImageRef folder, file;
    storage::imageCreate(c, storage::imageRootRef(c), saveName(i), true, t, folder);
    storage::imageCreate(c, folder, "DATA.BIN", false, t, file);
    storage::imageWrite(c, file, 0, data.data(), (uint32_t)data.size());
  }
  std::ofstream(dir() + "/card.ps2", std::ios::binary)
      .write(reinterpret_cast<const char*>(c.raw.data()), (std::streamsize)c.raw.size());
  std::ofstream(dir() + "/console.cfg") << "mc0 = card.ps2\n";
}

void bootBench() {
  HostOptions o;
  o.headless = true;
  o.consoleDir = dir();
  o.residentModules = "sio2man,mcman,mcserv";
  hostResetConsole(o);
  mcInit();
}

// Everything on the card listed and read, the image loaded anew each time.
void BM_ImageCardListAndReadAll(benchmark::State& state) {
  makeFullCard();
  bootBench();
  std::vector<CardFileInfo> table(64);
  std::vector<char> buf(64 * 1024);
  for (auto _ : state) {
    storage::forgetCardImages();
    int result = 0;
    mcGetDir(0, 0, "/*", 64, table.data());
    mcSync(&result);
    size_t bytes = 0;
    for (int i = 0; i < kSaves; ++i) {
      char folder[64];
      snprintf(folder, sizeof folder, "/%s/*", saveName(i).c_str());
      mcGetDir(0, 0, folder, 64, table.data());
      mcSync(&result);
      char file[64];
      snprintf(file, sizeof file, "mc0:/%s/DATA.BIN", saveName(i).c_str());
      int fd = fioOpen(file, kFioRead);
      for (int n; (n = fioRead(fd, buf.data(), (int)buf.size())) > 0;) bytes += (size_t)n;
      fioClose(fd);
    }
    if (bytes != kSaves * kSaveBytes) state.SkipWithError("short read");
  }
}
BENCHMARK(BM_ImageCardListAndReadAll)->Unit(benchmark::kMillisecond);

// The witness tool, with the full card made; "" (the benchmark skipped)
// when the tool is not there.
std::string mymcplusOnFullCard(benchmark::State& state) {
  const std::string tool = mymcplus();
  if (tool.empty()) {
    state.SkipWithError("mymcplus-run not found");
    for (auto _ : state) {
    }
    return "";
  }
  makeFullCard();
  return tool;
}

void BM_MymcplusListAndExtractAll(benchmark::State& state) {
  const std::string tool = mymcplusOnFullCard(state);
  if (tool.empty()) return;
  const std::string card = dir() + "/card.ps2";
  for (auto _ : state) {
    std::string cmd = "'" + tool + "' '" + card + "' ls >/dev/null";
    for (int i = 0; i < kSaves; ++i)
      cmd += " && '" + tool + "' '" + card + "' ls " + saveName(i) + " >/dev/null && '" + tool + "' '" + card +
             "' extract -o '" + dir() + "/out.bin' " + saveName(i) + "/DATA.BIN";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("mymcplus failed");
  }
}
BENCHMARK(BM_MymcplusListAndExtractAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 1 MB save written (folder and file) and deleted again.
void BM_ImageCardWrite1MBSave(benchmark::State& state) {
  makeFullCard();
  bootBench();
  const std::string data(1024 * 1024, 'w');
  for (auto _ : state) {
    fioMkdir("mc0:/BESLES-20000");
    int fd = fioOpen("mc0:/BESLES-20000/DATA.BIN", kFioWrite | kFioCreate | kFioTruncate);
    const int wrote = fioWrite(fd, data.data(), (int)data.size());
    fioClose(fd);
    if (wrote != (int)data.size()) {
      state.SkipWithError("write failed");
      break;
    }
    state.PauseTiming();
    fioRemove("mc0:/BESLES-20000/DATA.BIN");
    fioRmdir("mc0:/BESLES-20000");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImageCardWrite1MBSave)->Unit(benchmark::kMillisecond);

void BM_MymcplusWrite1MBSave(benchmark::State& state) {
  const std::string tool = mymcplusOnFullCard(state);
  if (tool.empty()) return;
  const std::string card = dir() + "/card.ps2";
  std::ofstream(dir() + "/DATA.BIN", std::ios::binary) << std::string(1024 * 1024, 'w');
  for (auto _ : state) {
    std::string cmd = "'" + tool + "' '" + card + "' mkdir BESLES-20001 && '" + tool + "' '" + card +
                      "' add -d BESLES-20001 '" + dir() + "/DATA.BIN'";
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("mymcplus failed");
      break;
    }
    state.PauseTiming();
    std::system(("'" + tool + "' '" + card + "' delete BESLES-20001").c_str());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MymcplusWrite1MBSave)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
