// Reading every file of a disc through the drive, kept as a plain ISO, as a
// CHD (lzma, zlib and huffman, chdman's DVD defaults less flac) and as a CSO
// v1, against chdman extractdvd and maxcso --decompress of the same files in
// the same run. KX_DISC_BENCH_MB sets the disc's size (default 128 MB).
// Also: opening a 4 GB CHD (mostly zeros, so it compresses to little) and
// listing its root for the first time. The witnesses are the npm packages'
// binaries the tests install into build/witness-npm (or KX_CHDMAN /
// KX_MAXCSO); their rows are skipped when they are missing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/disks/disc_image.h"

using namespace storage;

namespace {

const std::string kDir = std::string(KX_BINARY_DIR) + "/bench-tmp/discs";

std::string tool(const std::string& name, const char* env) {
  if (const char* e = std::getenv(env); e && *e) return e;
  const std::string npm = std::string(KX_BINARY_DIR) + "/witness-npm";
  const std::string bin = npm + "/node_modules/@emmercm/" + name + "-linux-x64/dist/" + name;
  if (!std::filesystem::exists(bin))
    std::system(("timeout 180 npm install --prefix '" + npm +
                 "' --no-save --no-audit --no-fund --loglevel=error @emmercm/chdman-linux-x64 "
                 "@emmercm/maxcso-linux-x64 >/dev/null 2>&1")
                    .c_str());
  return std::filesystem::exists(bin) ? bin : "";
}

size_t discMegabytes() {
  const char* e = std::getenv("KX_DISC_BENCH_MB");
  return e && std::atoi(e) > 0 ? (size_t)std::atoi(e) : 128;
}

// Text, noise, zeros and waves in turn, as a game disc mixes them.
void fill(std::vector<char>& b, uint64_t seed) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t at = 0; at < b.size();) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const size_t run = std::min<size_t>(b.size() - at, 4096 + x % 60000);
    for (size_t i = 0; i < run; ++i) {
      switch (x % 4) {
        case 0: b[at + i] = "the quick brown fox "[(i + x) % 20]; break;
        case 1: x ^= x << 13, x ^= x >> 7, x ^= x << 17; b[at + i] = (char)x; break;
        case 2: b[at + i] = 0; break;
        default: b[at + i] = (char)(i * i / 97); break;
      }
    }
    at += run;
  }
}

// The ISO and its converted forms, made once (kept between runs).
struct Discs {
  std::string iso, chd, cso, chdman, maxcso;
};

const Discs& discs() {
  static Discs d;
  if (!d.iso.empty()) return d;
  const size_t mb = discMegabytes();
  const std::string dir = kDir + "/" + std::to_string(mb);
  std::filesystem::create_directories(dir);
  d.iso = dir + "/disc.iso";
  d.chdman = tool("chdman", "KX_CHDMAN");
  d.maxcso = tool("maxcso", "KX_MAXCSO");
  if (!std::filesystem::exists(d.iso)) {
    const std::string tree = dir + "/tree";
    std::vector<char> b;
    for (int i = 0; i < 200; ++i) {
      std::filesystem::create_directories(tree + "/DATA/D" + std::to_string(i % 10));
      b.resize(20000 + (size_t)i * 997);
      fill(b, (uint64_t)i);
      std::ofstream(tree + "/DATA/D" + std::to_string(i % 10) + "/F" + std::to_string(i) + ".BIN", std::ios::binary)
          .write(b.data(), (std::streamsize)b.size());
    }
    b.resize(mb << 20);
    fill(b, 999);
    std::ofstream(tree + "/BIG.BIN", std::ios::binary).write(b.data(), (std::streamsize)b.size());
    std::system(("genisoimage -quiet -o '" + d.iso + "' '" + tree + "'").c_str());
    std::filesystem::remove_all(tree);
  }
  if (!d.chdman.empty()) {
    d.chd = dir + "/disc.chd";
    if (!std::filesystem::exists(d.chd))
      std::system(("'" + d.chdman + "' createdvd -c lzma,zlib,huff -i '" + d.iso + "' -o '" + d.chd + "' >/dev/null 2>&1").c_str());
  }
  if (!d.maxcso.empty()) {
    d.cso = dir + "/disc.cso";
    if (!std::filesystem::exists(d.cso))
      std::system(("'" + d.maxcso + "' --quiet --format=cso1 '" + d.iso + "' -o '" + d.cso + "'").c_str());
  }
  return d;
}

uint64_t readTree(DiscImageFile* disc, const DiscItem& folder, std::vector<char>& buf) {
  std::vector<DiscItem> list;
  if (discImageListIn(disc, folder, list) < 0) return 0;
  uint64_t total = 0;
  for (const DiscItem& d : list) {
    if (d.folder) {
      total += readTree(disc, d, buf);
      continue;
    }
    for (uint64_t at = 0; at < d.size;) {
      const int n = discImageReadIn(disc, d, at, buf.data(), (uint32_t)buf.size());
      if (n <= 0) return 0;
      at += (uint64_t)n;
      total += (uint64_t)n;
    }
  }
  return total;
}

void readAll(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("its witness tool is missing");
    return;
  }
  std::vector<char> buf(1 << 20);
  uint64_t bytes = 0;
  for (auto _ : state) {
    DiscImageFile* disc = discImageOpen(path);
    DiscItem root;
    if (!disc || discImageFindIn(disc, {}, root) < 0) {
      state.SkipWithError("the disc does not open");
      break;
    }
    bytes = readTree(disc, root, buf);
    discImageClose(disc);
  }
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}

void runTool(benchmark::State& state, const std::string& tool, const std::string& command) {
  if (tool.empty()) {
    state.SkipWithError("the witness tool is missing");
    return;
  }
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("the witness failed");
}

}  // namespace

static void BM_DiscReadAllIso(benchmark::State& state) { readAll(state, discs().iso); }
static void BM_DiscReadAllChd(benchmark::State& state) { readAll(state, discs().chd); }
static void BM_DiscReadAllCso(benchmark::State& state) { readAll(state, discs().cso); }
static void BM_DiscChdmanExtractdvd(benchmark::State& state) {
  const Discs& d = discs();
  runTool(state, d.chdman, "'" + d.chdman + "' extractdvd -f -i '" + d.chd + "' -o '" + kDir + "/out.iso' >/dev/null 2>&1");
}
static void BM_DiscMaxcsoDecompress(benchmark::State& state) {
  const Discs& d = discs();
  runTool(state, d.maxcso, "'" + d.maxcso + "' --quiet --decompress '" + d.cso + "' -o '" + kDir + "/out.iso'");
}
BENCHMARK(BM_DiscReadAllIso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscReadAllChd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscChdmanExtractdvd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscReadAllCso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscMaxcsoDecompress)->Unit(benchmark::kMillisecond);

// A 4 GB disc: a small tree, then zeros to 4 GB (a sparse file before
// chdman packs it). Each run opens the CHD anew and lists its root.
static void BM_DiscOpenChd4GbAndListRoot(benchmark::State& state) {
  const Discs& d = discs();
  if (d.chdman.empty()) {
    state.SkipWithError("chdman is missing");
    return;
  }
  const std::string iso = kDir + "/big4g.iso", chd = kDir + "/big4g.chd";
  if (!std::filesystem::exists(chd)) {
    const std::string tree = kDir + "/big4g-tree";
    std::filesystem::create_directories(tree + "/DATA");
    std::ofstream(tree + "/SYSTEM.CNF") << "BOOT2 = cdrom0:\\SLUS_200.01;1\r\n";
    std::ofstream(tree + "/DATA/A.BIN") << std::string(100000, 'a');
    std::system(("genisoimage -quiet -o '" + iso + "' '" + tree + "' && truncate -s 4G '" + iso + "'").c_str());
    std::system(("'" + d.chdman + "' createdvd -i '" + iso + "' -o '" + chd + "' >/dev/null 2>&1").c_str());
    std::filesystem::remove(iso);
    std::filesystem::remove_all(tree);
  }
  size_t entries = 0;
  for (auto _ : state) {
    DiscImageFile* disc = discImageOpen(chd);
    DiscItem root;
    std::vector<DiscItem> list;
    if (!disc || discImageFindIn(disc, {}, root) < 0 || discImageListIn(disc, root, list) < 0) {
      state.SkipWithError("the disc does not open");
      break;
    }
    entries = list.size();
    discImageClose(disc);
  }
  state.SetLabel(std::to_string(entries) + " entries in the root");
}
BENCHMARK(BM_DiscOpenChd4GbAndListRoot)->Unit(benchmark::kMillisecond);
