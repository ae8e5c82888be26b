// Unpacking a 2 MB save onto a card from each PC save format against
// `mymcplus import` of the same file in the same run. The MAX and PSU files
// are mymcplus's own exports; the CodeBreaker, PSV and SharkPort files are
// made here.
#include <benchmark/benchmark.h>

#include "bench/bench_console.h"
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/file_ops.h"
#include "browser/listing.h"
#include "browser/paste.h"
#include "browser/save_formats/unpacked_save.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/input/script.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/system/console.h"
#include "platform/mcserv.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/clock.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
std::string benchDir() { return std::string(KX_BINARY_DIR) + "/bench-save-formats"; }
// The save's folder name on the cards, and the base name of every exported PC file.
const char* const kSave = "BESLES-20480BIG";

// Boots the console with the memory card and USB modules, resets browser, display and input state,
// and gives the frame host a script with one long wait step. The millisecond clock is stopped
// first if it is running, so it starts anew. The loop then queries and syncs both card ports, 0
// and 1.
void startConsole() {
  startBenchConsole(benchDir(), "sio2man,padman,mcman,mcserv,usb_host_driver,usb_mass_driver,host_file_driver");
  resetBrowserState();
  initDisplay(kGsModeNtsc);
  gInput = InputState{};
  initPads();
  std::vector<ScriptStep> steps;
  std::string err;
  parseScript("wait 100000000\n", "bench", steps, err);
  frameHostSetScript(steps);
  if (millisecondClockRunning()) stopMillisecondClock();
  startMillisecondClock();
  for (int port = 0; port < 2; ++port) {
    int type, freeCount, formatted, r;
    mcGetInfo(port, 0, &type, &freeCount, &formatted);
    mcSync(&r);
  }
}

// Puts the entries of folder whose name matches exactly into the browser clipboard. No match
// leaves the count at zero. cutFlag false makes the paste a copy, not a move.
void clip(const char* folder, const char* name) {
  std::vector<FileEntry> list(kFolderListMax);
  const int n = readDirectory(folder, list.data(), kFolderListMax);
  std::snprintf(gBrowser.clipboardFolder, sizeof gBrowser.clipboardFolder, "%s", folder);
  gBrowser.clipboardCount = 0;
  for (int i = 0; i < n; ++i)
    if (std::strcmp(list[(size_t)i].name, name) == 0) gBrowser.clipboard[gBrowser.clipboardCount++] = list[(size_t)i];
  gBrowser.cutFlag = false;
}

// The whole content goes in one devWrite, with open, write and close results unchecked.
void putCard(const std::string& path, const std::string& data) {
  const int fd = devOpen(path.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate);
  devWrite(fd, data.data(), (int)data.size());
  devClose(fd);
}
// Little-endian bytes, for example le32(258) gives "\x02\x01\0\0".
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)(v >> (8 * i));
  return s;
}
// Pads with NULs or cuts to exactly n bytes. For example, "icon.sys" with n = 32 becomes 8
// characters and 24 NULs.
std::string fixed(const std::string& s, size_t n) {
  std::string out = s;
  out.resize(n, '\0');
  return out;
}
std::string stamp() { return std::string("\0\1\2\3\4\5\xD5\x07", 8); }

// Name and content pairs. Their order is the record order in every format built below.
struct Files {
  std::vector<std::pair<std::string, std::string>> list;
};

// Each record is a fixed header, a 32-byte name and the data. The body is zlib-compressed into a
// compressBound-sized buffer, cut to the real compressed size and scrambled in place. It is then
// appended after a header holding both the plain and compressed sizes.
std::string codeBreakerOf(const Files& f) {
  std::string body;
  for (const auto& [name, data] : f.list) {
    std::string rec = stamp() + stamp() + le32((uint32_t)data.size()) + std::string("\x97\x84", 2) + std::string(10, '\0');
    body += rec + fixed(name, 32) + data;
  }
  uLongf size = compressBound(body.size());
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size());
  z.resize(size);
  scrambleCodeBreaker(reinterpret_cast<uint8_t*>(z.data()), z.size());
  std::string out = std::string("CFU\0", 4) + le32(0x1F40) + le32(0x128) + le32((uint32_t)body.size()) +
                    le32((uint32_t)z.size()) + fixed(kSave, 32) + stamp() + stamp() + le32(0) + le32(0x8427);
  // The header is padded to 0x128 bytes, the same value written as its third field, so the
  // compressed data starts there.
  out.resize(0x128, '\0');
  return out + z;
}

std::string psvOf(const Files& f) {
  // dataStart is the header size. The fixed part is 104 (0x68) bytes, then 56 for the folder
  // entry, then 60 per file entry (8 + 8 + 4 + 4 + 32 + 4). With 3 files that gives 104 + 56 + 180
  // = 340.
  const uint32_t n = (uint32_t)f.list.size(), dataStart = 0x68 + 56 + 60 * n;
  std::string out = std::string("\0VSP", 4) + std::string(0x34, '\0') + le32(0x2C) + le32(2);
  out += le32(0) + le32(dataStart) + le32(964) + std::string(24, '\0') + le32(n);
  out += stamp() + stamp() + le32(n + 2) + le32(0x8427) + fixed(kSave, 32);
  // Each file's entry records its offset. at then moves past that file's bytes, so the contents
  // follow the entries in list order.
  uint32_t at = dataStart;
  std::string data;
  for (const auto& [name, bytes] : f.list) {
    out += stamp() + stamp() + le32((uint32_t)bytes.size()) + le32(0x8497) + fixed(name, 32) + le32(at);
    at += (uint32_t)bytes.size();
    data += bytes;
  }
  return out + data;
}

std::string sharkPortOf(const Files& f) {
  // Each header is 98 bytes, and the mode is written high byte first, unlike le32. The first
  // header is the folder's, with the file count plus two as its size. Each file's header is
  // followed by its data.
  auto header = [](const std::string& name, uint32_t size, uint16_t mode) {
    std::string h = std::string("\x62\0", 2) + fixed(name, 64) + le32(size) + std::string(8, '\0');
    return h + std::string(1, (char)(mode >> 8)) + std::string(1, (char)mode) + std::string(2, '\0') + stamp() + stamp();
  };
  std::string body = header(kSave, (uint32_t)f.list.size() + 2, 0x8427);
  for (const auto& [name, data] : f.list) body += header(name, (uint32_t)data.size(), 0x8497) + data;
  return std::string("\x0d\0\0\0SharkPortSave", 17) + le32(0) + le32(0) + le32(0) + le32(0) +
         le32((uint32_t)body.size()) + body;
}

void writePc(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary).write(data.data(), (std::streamsize)data.size());
}

}  // namespace

// Arg: 0 MAX, 1 PSU, 2 CodeBreaker, 3 PSV, 4 SharkPort.
static void BM_Unpack2MBSaveAgainstMymcplusImport(benchmark::State& state) {
  // A non-empty KX_MYMCPLUS is tried first, then the two source-relative paths. A set but missing
  // path also falls through to the last fallback.
  const char* env = std::getenv("KX_MYMCPLUS");
  std::string tool = env && *env ? env : std::string(KX_SOURCE_DIR) + "/../shared/tools/mymcplus-run";
  if (!std::filesystem::exists(tool)) tool = std::string(KX_SOURCE_DIR) + "/../../shared/tools/mymcplus-run";
  if (!std::filesystem::exists(tool)) {
    state.SkipWithError("mymcplus-run not found (set KX_MYMCPLUS)");
    return;
  }
  const std::string dir = benchDir();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/mass/files");
  storage::cardFormat(dir + "/mc0", 1700000000);
  storage::cardFormat(dir + "/mc1", 1700000000);
  startConsole();
  mcMkDir(0, 0, (std::string("/") + kSave).c_str());
  int r;
  mcSync(&r);
  Files files;
  // The icon.sys content is the "PS2D" tag padded to 192 bytes, a 68-byte title and three 64-byte
  // icon names (452 bytes so far), then padded to 964. That is the same 964 psvOf writes.
  std::string icon = "PS2D";
  icon.resize(192, '\0');
  icon += fixed("Big Save", 68);
  for (int i = 0; i < 3; ++i) icon += fixed("icon.ico", 64);
  icon.resize(964, '\0');
  files.list.push_back({"icon.sys", icon});
  for (int k = 0; k < 2; ++k) {
    std::string data(1 << 20, '\0');
    uint32_t x = 12345u + (uint32_t)k;
    // Game data: runs and repeats with some noise, as saves have.
    for (size_t i = 0; i < data.size(); ++i) {
      // (x >> 28) < 4 holds for 4 of 16 values, so about a quarter of the bytes are noise. The
      // rest are i / 64 % 200, which gives runs of 64 equal bytes.
      x = x * 1103515245u + 12345u;
      data[i] = (x >> 28) < 4 ? (char)(x >> 16) : (char)(i / 64 % 200);
    }
    files.list.push_back({"DATA" + std::to_string(k), data});
  }
  for (const auto& [name, data] : files.list) putCard(std::string("mc0:/") + kSave + "/" + name, data);
  char message[256];
  clip("mc0:/", kSave);
  // Copies the save off the card as a .psu into mass:/. That file is the one the mymcplus import
  // below reads from dir/mass.
  pasteClipboard(message, sizeof message, "mass:/", kPastePsuOffCard);
  const std::string quiet = " >/dev/null 2>&1";
  const std::string image = dir + "/card.ps2", blank = dir + "/blank.ps2";
  // The blank card is formatted once. Each import starts from a fresh copy of it.
  std::system(("'" + tool + "' '" + blank + "' format" + quiet).c_str());
  std::filesystem::copy_file(blank, image);
  std::system(("'" + tool + "' '" + image + "' import '" + dir + "/mass/" + kSave + ".psu'" + quiet).c_str());
  // mymcplus exports the .max (-m) and .psu (-p) files. A failed export is caught by the existence
  // check below.
  for (const char* flag : {"-m", "-p"})
    std::system(("'" + tool + "' '" + image + "' export " + flag + " -d '" + dir + "/mass/files' " + kSave + quiet).c_str());
  writePc(dir + "/mass/files/" + kSave + ".cbs", codeBreakerOf(files));
  writePc(dir + "/mass/files/" + kSave + ".psv", psvOf(files));
  writePc(dir + "/mass/files/" + kSave + ".sps", sharkPortOf(files));
  const char* ext[] = {".max", ".psu", ".cbs", ".psv", ".sps"};
  const std::string file = std::string(kSave) + ext[state.range(0)];
  if (!std::filesystem::exists(dir + "/mass/files/" + file)) {
    state.SkipWithError("mymcplus made no export");
    return;
  }
  double oursMs = 0, theirsMs = 0;
  int failures = 0;
  for (auto _ : state) {
    FileEntry made;
    // The save is removed from mc1 before timing starts, so every paste writes it anew.
    makeEntry(made, kSave, true);
    deleteEntry("mc1:/", made);
    clip("mass:/files/", file.c_str());
    auto t = Clock::now();
    if (pasteClipboard(message, sizeof message, "mc1:/", kPastePsuOntoCard) < 0) ++failures;
    oursMs += msSince(t);
    // The card image is restored from the blank outside the timed part.
    std::filesystem::remove(image);
    std::filesystem::copy_file(blank, image);
    t = Clock::now();
    if (std::system(("'" + tool + "' '" + image + "' import '" + dir + "/mass/files/" + file + "'" + quiet).c_str()) != 0)
      ++failures;
    theirsMs += msSince(t);
  }
  const double n = (double)state.iterations();
  state.SetLabel(ext[state.range(0)]);
  state.counters["ours_ms"] = oursMs / n;
  state.counters["mymcplus_ms"] = theirsMs / n;
  // A value above 1 means the paste was faster; for example, 300 ms for mymcplus against 100 ms
  // for the paste gives 3.
  state.counters["speed_vs_mymcplus"] = theirsMs / oursMs;
  state.counters["failures"] = failures;
  state.counters["file_bytes"] = (double)std::filesystem::file_size(dir + "/mass/files/" + file);
}
// One run per format, 0 to 4 as in the Arg comment. The loop times mymcplus too, so the per-side
// figures are in the counters, not the benchmark time.
BENCHMARK(BM_Unpack2MBSaveAgainstMymcplusImport)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
