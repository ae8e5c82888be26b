// Installing a disc as an HDLoader game on a sparse 8 GB image, from the ISO
// and from a CHD of it, against hdl_dump inject_dvd of the ISO in the same
// run; and writing the game back out as an ISO against hdl_dump extract.
// KX_HDL_BENCH_MB sets the disc's size (default 64 MB). The rows of a
// missing witness (hdl_dump-run, chdman) are skipped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/hdl_install.h"

using namespace storage;

namespace {

// Working folder for every image, disc and extracted file in this benchmark; the hdl_dump commands
// below cd into it first, so their relative output names such as theirs.iso land here.
const std::string kDir = std::string(KX_BINARY_DIR) + "/bench-tmp/hdl";

// A non-empty KX_HDL_DUMP wins; otherwise the first of two tool paths relative to the source
// folder that exists is used, made absolute so it still resolves after the commands cd into kDir.
// An empty result makes the hdl_dump rows skip.
std::string hdlDump() {
  if (const char* env = std::getenv("KX_HDL_DUMP"); env && *env) return env;
  for (const std::string& p : {std::string(KX_SOURCE_DIR) + "/../shared/tools/hdl_dump-run",
                               std::string(KX_SOURCE_DIR) + "/../../shared/tools/hdl_dump-run"})
    if (std::filesystem::exists(p)) return std::filesystem::canonical(p).string();
  return "";
}

// A non-empty KX_CHDMAN wins; otherwise the chdman binary installed under the build folder's
// witness npm tree is used. Empty when neither exists, which leaves disc() without a CHD.
std::string chdman() {
  if (const char* e = std::getenv("KX_CHDMAN"); e && *e) return e;
  const std::string bin =
      std::string(KX_BINARY_DIR) + "/witness-npm/node_modules/@emmercm/chdman-linux-x64/dist/chdman";
  return std::filesystem::exists(bin) ? bin : "";
}

// atoi gives 0 for text that is not a number, so zero, negative or unreadable values all fall back
// to 64.
size_t discMegabytes() {
  const char* e = std::getenv("KX_HDL_BENCH_MB");
  return e && std::atoi(e) > 0 ? (size_t)std::atoi(e) : 64;
}

// Paths of the generated ISO and CHD; an empty chd means no CHD exists and the CHD row skips.
struct Disc {
  std::string iso, chd;
};

// The disc (a startup file and data of mixed content) and its CHD, made once.
const Disc& disc() {
  // Built on the first call and shared by every row; a non-empty iso marks it as done.
  static Disc d;
  if (!d.iso.empty()) return d;
  // The folder is named after the size, so runs with different KX_HDL_BENCH_MB values keep
  // separate discs, and an ISO already in that folder is reused rather than rebuilt.
  const std::string dir = kDir + "/" + std::to_string(discMegabytes());
  std::filesystem::create_directories(dir + "/tree");
  d.iso = dir + "/disc.iso";
  if (!std::filesystem::exists(d.iso)) {
    std::ofstream(dir + "/tree/SYSTEM.CNF") << "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n";
    std::vector<char> b(1 << 20);
    // Xorshift state, stepped once per 4096 bytes, so each 4 KiB block is either all zeros (when x
    // & 3 is 0) or bytes cut from x at shifts of 0 to 55 bits.
    uint64_t x = 88172645463325252ull;
    std::ofstream data(dir + "/tree/DATA.BIN", std::ios::binary);
    // Writes one mebibyte fewer than the requested size: 63 blocks for the default 64, none for 1.
    for (size_t mb = 0; mb + 1 < discMegabytes(); ++mb) {
      for (size_t i = 0; i < b.size(); ++i) {
        if (i % 4096 == 0) x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b[i] = (x & 3) == 0 ? 0 : (char)(x >> (i % 56));
      }
      data.write(b.data(), (std::streamsize)b.size());
    }
    data.close();
    std::ofstream(dir + "/tree/SLUS_123.45") << std::string(200000, 'e');
    // If genisoimage is missing, no ISO appears and installFrom skips its rows.
    std::system(("genisoimage -quiet -o '" + d.iso + "' '" + dir + "/tree'").c_str());
  }
  d.chd = dir + "/disc.chd";
  // chdman runs only when the CHD is missing and the tool was found; if the file still does not
  // exist afterwards, chd is cleared.
  if (!std::filesystem::exists(d.chd) && !chdman().empty())
    std::system(("'" + chdman() + "' createdvd -i '" + d.iso + "' -o '" + d.chd + "' >/dev/null 2>&1").c_str());
  if (!std::filesystem::exists(d.chd)) d.chd.clear();
  return d;
}

// A fresh formatted sparse 8 GB image.
std::string freshImage() {
  // Deletes and recreates disk.raw on every call. ftruncate to 8 GiB gives a sparse file, so only
  // what apaFormat writes takes space. Returns an empty string if the open, the resize or the
  // format fails.
  const std::string path = kDir + "/disk.raw";
  std::filesystem::remove(path);
  int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0644);
  if (fd < 0 || ftruncate(fd, (off_t)(8ull << 30)) != 0) return "";
  HddImage img;
  img.fd = fd;
  img.sectors = (8ull << 30) / 512;
  img.writable = true;
  int r = apaFormat(img, 1767225600);
  ::close(fd);
  return r < 0 ? "" : path;
}

// Installs the source as a DVD titled Bench with startup SLUS_123.45. Returns -1 when openDiscFile
// cannot open the source; otherwise returns hdlInstall's result.
int install(const std::string& image, const std::string& source) {
  std::string why;
  std::unique_ptr<discs::SectorSource> d = discs::openDiscFile(source, why);
  if (!d) return -1;
  HddImage img;
  img.fd = ::open(image.c_str(), O_RDWR);
  img.sectors = (8ull << 30) / 512;
  img.writable = true;
  HdlGame g;
  g.title = "Bench";
  g.startup = "SLUS_123.45";
  g.discType = kHdlDvd;
  std::string partition;
  int r = hdlInstall(img, *d, g, 0, 1767225600, {}, partition);
  ::close(img.fd);
  return r;
}

// Each iteration gets a fresh image with timing paused, so only the install is measured. Bytes
// processed use the ISO's size for both rows, so ISO and CHD throughput are compared on the same
// payload.
void installFrom(benchmark::State& state, bool chd) {
  const Disc& d = disc();
  const std::string source = chd ? d.chd : d.iso;
  if (source.empty() || !std::filesystem::exists(source)) {
    state.SkipWithError(chd ? "chdman not found (the tests install it)" : "genisoimage not found");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::string image = freshImage();
    state.ResumeTiming();
    if (image.empty() || install(image, source) < 0) state.SkipWithError("install failed");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)std::filesystem::file_size(d.iso));
}

void BM_HdlInstallIso(benchmark::State& state) { installFrom(state, false); }
void BM_HdlInstallChd(benchmark::State& state) { installFrom(state, true); }

// Witness row: hdl_dump inject_dvd of the same ISO, using the same title and startup, onto a fresh
// image made outside the timing.
void BM_HdlDumpInjectDvd(benchmark::State& state) {
  const std::string tool = hdlDump();
  const Disc& d = disc();
  if (tool.empty()) {
    state.SkipWithError("hdl_dump-run not found");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::string image = freshImage();
    state.ResumeTiming();
    const std::string cmd = "cd '" + kDir + "' && '" + tool + "' inject_dvd '" + image + "' Bench '" + d.iso +
                            "' SLUS_123.45 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("hdl_dump failed");
  }
}

// The image with the game installed, made once for the extract rows ("" when
// the install fails).
const std::string& installedImage() {
  // made limits this to a single attempt. A failed install leaves image empty for the rest of the
  // run and is not retried.
  static std::string image;
  static bool made = false;
  if (!made) {
    made = true;
    // This reuses the disk.raw that freshImage recreates, so the image holds the game only because
    // the extract rows are registered after the install rows; any later freshImage call would wipe
    // it.
    image = freshImage();
    if (!image.empty() && install(image, disc().iso) < 0) image.clear();
  }
  return image;
}

void BM_HdlExtract(benchmark::State& state) {
  const std::string& image = installedImage();
  if (image.empty()) {
    state.SkipWithError("install failed");
    return;
  }
  const std::string out = kDir + "/back.iso";
  // Chunk buffer of 512 sectors of 2048 bytes (1 MiB).
  std::vector<uint8_t> buf(512 * 2048);
  for (auto _ : state) {
    HddImage img;
    img.fd = ::open(image.c_str(), O_RDONLY);
    img.sectors = (8ull << 30) / 512;
    ApaTable t;
    std::vector<HdlPiece> pieces;
    // The table scan and lookup run inside every timed iteration. A scan failure, a missing
    // partition or a failed piece listing all stop the row.
    int i = apaScan(img, t) < 0 ? -1 : t.find("PP.SLUS-12345..BENCH");
    if (i < 0 || hdlPieces(img, t, t.entries[(size_t)i], pieces) < 0) {
      ::close(img.fd);
      state.SkipWithError("no game");
      break;
    }
    std::unique_ptr<discs::SectorSource> game = hdlGameDisc(img, pieces);
    // The output is truncated each iteration and fsync'd after the copy, so the measured time
    // includes writing the ISO out.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (uint64_t at = 0; at < game->sectorCount();) {
      // The last chunk is cut short: 1000 sectors are copied as 512, then 488.
      const uint32_t n = (uint32_t)std::min<uint64_t>(512, game->sectorCount() - at);
      if (game->readSectors(at, n, buf.data()) < 0 || ::write(fd, buf.data(), n * 2048) != (ssize_t)(n * 2048)) {
        state.SkipWithError("extract failed");
        break;
      }
      at += n;
    }
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)std::filesystem::file_size(disc().iso));
}

// The stale theirs.iso is removed inside the timed loop, so hdl_dump always writes a new file.
void BM_HdlDumpExtract(benchmark::State& state) {
  const std::string tool = hdlDump();
  const std::string& image = installedImage();
  if (tool.empty() || image.empty()) {
    state.SkipWithError(tool.empty() ? "hdl_dump-run not found" : "install failed");
    return;
  }
  for (auto _ : state) {
    std::filesystem::remove(kDir + "/theirs.iso");
    const std::string cmd = "cd '" + kDir + "' && '" + tool + "' extract '" + image + "' Bench theirs.iso >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("hdl_dump failed");
  }
}

}  // namespace

// Registration order is also run order, which installedImage relies on (see above).
BENCHMARK(BM_HdlInstallIso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HdlInstallChd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HdlDumpInjectDvd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HdlExtract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HdlDumpExtract)->Unit(benchmark::kMillisecond);
