// Files inside a hard-disk image's partition through the extended file
// service, against pfsshell (the console driver's code on the PC) doing the
// same in the same run, and against the folder disk: listing a 1000-entry
// folder, reading and writing a 64 MB file, writing 2000 small files
// (targets: at least 5x faster than pfsshell; within 2x of the folder disk),
// and the first write after a fresh mount.
// The pfsshell runs are skipped when pfsshell-run is not found (KX_PFSSHELL
// or ../shared/tools/pfsshell-run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/system/console.h"

namespace {

// With kChunk at 256 KiB, one whole-file pass over these 64 MiB (67,108,864 bytes) takes 256 read
// or write calls.
constexpr size_t kBigBytes = 64u << 20;
constexpr size_t kChunk = 256u << 10;
// listFolder expects this count plus two more entries from a listing of the folder.
constexpr int kListEntries = 1000;
constexpr int kSmallFiles = 2000;

// All of the benchmark's files live under the build folder. prepare wipes this folder once per
// process, so nothing is kept from an earlier run.
std::string dir() { return std::string(KX_BINARY_DIR) + "/bench-pfs"; }

// A non-empty KX_PFSSHELL wins. Otherwise the first of the two source-relative paths that exists
// is used. It is made canonical because witness runs the tool after a cd into dir(), where a
// relative path would no longer resolve. An empty result makes every pfsshell benchmark skip.
std::string pfsshell() {
  if (const char* env = std::getenv("KX_PFSSHELL"); env && *env) return env;
  for (const std::string& p : {std::string(KX_SOURCE_DIR) + "/../shared/tools/pfsshell-run",
                               std::string(KX_SOURCE_DIR) + "/../../shared/tools/pfsshell-run"})
    if (std::filesystem::exists(p)) return std::filesystem::canonical(p).string();
  return "";
}

// The name has a fixed width, so for example i = 7 gives "s0007.bin". The same names are used for
// the console writes, the PC copies in in/ and pfsshell's put and rm commands.
std::string smallName(int i) {
  char n[32];
  snprintf(n, sizeof n, "s%04d.bin", i);
  return n;
}

// Sizes run from 1000 to 3999 bytes, each file filled with one letter. For example, i = 2 gives
// 1000 + 74 = 1074 bytes of 'c'.
std::string smallData(int i) { return std::string((size_t)(1000 + (i * 37) % 3000), (char)('a' + i % 26)); }

// Every call resets the host console. The image console's folder holds console.cfg pointing hdd0
// at disk.raw, and the folder console gets a plain hdd0 folder, so the same hdd0: paths reach
// either disk.
void boot(bool image) {
  HostOptions o;
  o.headless = true;
  o.consoleDir = dir() + (image ? "/image" : "/folder");
  o.residentModules = "IOX/File_Manager,IOX/File_Manager_Rpc,dev9_driver,atad_driver,hdd_driver,pfs_driver";
  hostResetConsole(o);
}

// Writes in chunk-sized pieces with a shorter last piece; for example, size 10 with chunk 4 writes
// 4, 4 and 2 bytes. Only an open failure (its negative value) or xioClose's result reaches the
// caller.
int writeWhole(const std::string& path, const char* data, size_t size, size_t chunk) {
  int fd = xioOpen(path.c_str(), kFioWrite | kFioCreate | kFioTruncate);
  if (fd < 0) return fd;
  for (size_t at = 0; at < size; at += chunk) xioWrite(fd, data + at, (int)std::min(chunk, size - at));
  return xioClose(fd);
}

// Built on first use and shared by every caller. Byte i is (i * 131) >> 8 cut to a char, so the
// content is not one repeated byte.
std::vector<char>& big() {
  static std::vector<char> b = [] {
    std::vector<char> v(kBigBytes);
    for (size_t i = 0; i < v.size(); ++i) v[i] = (char)(i * 131 >> 8);
    return v;
  }();
  return b;
}

// Both consoles with a partition +BENCH holding the 1000-entry folder and the
// 64 MB file; the PC folder in/ with what pfsshell puts.
void prepare() {
  // Every benchmark calls prepare, but the disks and PC files are built only once per process.
  // Later benchmarks reuse what the first one made.
  static bool done = false;
  if (done) return;
  done = true;
  std::filesystem::remove_all(dir());
  for (const char* c : {"/image", "/folder/hdd0", "/in", "/out"}) std::filesystem::create_directories(dir() + c);
  std::ofstream(dir() + "/image/console.cfg") << "hdd0 = disk.raw\n";
  // The 8 GiB image is made by ftruncate. Every image benchmark needs it, so a failure here aborts
  // the whole run.
  int fd = ::open((dir() + "/image/disk.raw").c_str(), O_CREAT | O_RDWR, 0644);
  if (fd < 0 || ftruncate(fd, 8ll << 30) != 0) abort();
  ::close(fd);
  std::ofstream(dir() + "/in/big.bin", std::ios::binary).write(big().data(), (std::streamsize)big().size());
  for (int i = 0; i < kSmallFiles; ++i) std::ofstream(dir() + "/in/" + smallName(i), std::ios::binary) << smallData(i);
  // Both consoles get the same partition, folder and big file, so the image and folder-disk
  // results measure the same tree.
  for (bool image : {true, false}) {
    boot(image);
    if (hddFormat() < 0 || hddMakeFilesystem(2048, "BENCH", kHddGroupCommon) < 0) abort();
    if (xioMount("pfs0:", "hdd0:+BENCH", kXioMountReadWrite) < 0 || xioMkdir("pfs0:/LIST") < 0) abort();
    // 1000 one-byte files, each written with a one-byte chunk.
    for (int i = 0; i < kListEntries; ++i) writeWhole("pfs0:/LIST/" + smallName(i), "x", 1, 1);
    writeWhole("pfs0:/big.bin", big().data(), big().size(), kChunk);
    // Unmounts before the loop boots the other console or a benchmark remounts.
    xioUmount("pfs0:");
  }
}

// Each benchmark resets the console and mounts +BENCH afresh, so no file handle or mount carries
// over from the benchmark before.
void mountBench(bool image) {
  prepare();
  boot(image);
  if (xioMount("pfs0:", "hdd0:+BENCH", kXioMountReadWrite) < 0) abort();
}

void listFolder(benchmark::State& state, bool image) {
  mountBench(image);
  for (auto _ : state) {
    int fd = xioDopen("pfs0:/LIST");
    XioDirent d;
    int n = 0;
    while (xioDread(fd, &d) > 0) ++n;
    xioDclose(fd);
    if (n != kListEntries + 2) state.SkipWithError("wrong count");
  }
}

void readBig(benchmark::State& state, bool image) {
  mountBench(image);
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    int fd = xioOpen("pfs0:/big.bin", kFioRead);
    size_t got = 0;
    // Stops at end of file (0) or on an error (negative). The check below catches a stop before 64
    // MiB.
    for (int n; (n = xioRead(fd, buf.data(), (int)buf.size())) > 0;) got += (size_t)n;
    xioClose(fd);
    if (got != kBigBytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigBytes);
}

void writeBig(benchmark::State& state, bool image) {
  mountBench(image);
  for (auto _ : state) {
    // The file is created, filled and removed in every iteration, and the removal is inside the
    // timed part.
    if (writeWhole("pfs0:/written.bin", big().data(), big().size(), kChunk) < 0) state.SkipWithError("write failed");
    xioRemove("pfs0:/written.bin");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigBytes);
}

void writeSmall(benchmark::State& state, bool image) {
  mountBench(image);
  std::vector<std::string> data;
  // The contents are built before the loop, so string building is not timed.
  for (int i = 0; i < kSmallFiles; ++i) data.push_back(smallData(i));
  for (auto _ : state) {
    // Chunk 65536 is larger than any small file (at most 3999 bytes), so each file takes one
    // write.
    xioMkdir("pfs0:/SMALL");
    for (int i = 0; i < kSmallFiles; ++i)
      if (writeWhole("pfs0:/SMALL/" + smallName(i), data[(size_t)i].data(), data[(size_t)i].size(), 65536) < 0)
        state.SkipWithError("write failed");
    // Removing the files and the folder is left out of the timing. Only creating and writing the
    // 2000 files is measured.
    state.PauseTiming();
    for (int i = 0; i < kSmallFiles; ++i) xioRemove(("pfs0:/SMALL/" + smallName(i)).c_str());
    xioRmdir("pfs0:/SMALL");
    state.ResumeTiming();
  }
}

// The first change after the image was touched by another tool: a fresh
// mount, the walk that learns the zones the tree holds (1000 + 2 inodes
// here), one small file written.
void mountAndFirstWrite(benchmark::State& state) {
  mountBench(true);
  const std::string image = dir() + "/image/disk.raw";
  for (auto _ : state) {
    state.PauseTiming();
    // Null times set disk.raw's access and modification times to now, outside the timed part, just
    // before the timed write.
    utimensat(AT_FDCWD, image.c_str(), nullptr, 0);
    state.ResumeTiming();
    if (writeWhole("pfs0:/first.bin", "x", 1, 1) < 0) state.SkipWithError("write failed");
    state.PauseTiming();
    xioRemove("pfs0:/first.bin");
    state.ResumeTiming();
  }
}

// pfsshell on the image console's disk, the commands given.
void witness(benchmark::State& state, const std::vector<std::string>& commands) {
  // prepare makes sure disk.raw and in/ exist even when a pfsshell benchmark runs first.
  prepare();
  const std::string tool = pfsshell();
  if (tool.empty()) {
    state.SkipWithError("pfsshell-run not found");
    return;
  }
  // The commands are written one per line and fed to pfsshell on standard input.
  std::string script = dir() + "/commands.txt";
  {
    std::ofstream s(script);
    for (const std::string& c : commands) s << c << "\n";
  }
  // The cd makes pfsshell's lcd in and lcd out resolve to dir()/in and dir()/out. Every path is
  // single-quoted, and output is discarded. A nonzero exit status marks the benchmark as failed.
  std::string cmd = "cd '" + dir() + "' && '" + tool + "' '" + dir() + "/image/disk.raw' < '" + script + "' > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("pfsshell failed");
}

void witnessList(benchmark::State& state) { witness(state, {"mount +BENCH", "cd LIST", "ls -l"}); }
void witnessRead(benchmark::State& state) {
  // Removed once before the runs, so the first get writes into an empty out/.
  std::filesystem::remove(dir() + "/out/big.bin");
  witness(state, {"mount +BENCH", "lcd out", "get big.bin"});
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigBytes);
}
void witnessWrite(benchmark::State& state) {
  // The put and rm leave the partition as prepare made it, and both are timed.
  witness(state, {"mount +BENCH", "lcd in", "put big.bin", "rm big.bin"});
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigBytes);
}
void witnessFirst(benchmark::State& state) { witness(state, {"mount +BENCH", "lcd in", "put s0000.bin", "rm s0000.bin"}); }
void witnessSmall(benchmark::State& state) {
  std::vector<std::string> c{"mount +BENCH", "mkdir SMALL", "cd SMALL", "lcd in"};
  for (int i = 0; i < kSmallFiles; ++i) c.push_back("put " + smallName(i));
  for (int i = 0; i < kSmallFiles; ++i) c.push_back("rm " + smallName(i));
  c.push_back("cd /");
  c.push_back("rmdir SMALL");
  witness(state, c);
}

}  // namespace

// Wall-clock time is used for every benchmark. The pfsshell ones have fixed iteration counts
// because each iteration starts a whole process.
BENCHMARK_CAPTURE(listFolder, image, true)->Name("Pfs/List1000/image")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(listFolder, folder, false)->Name("Pfs/List1000/folderDisk")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(witnessList)->Name("Pfs/List1000/pfsshell")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(readBig, image, true)->Name("Pfs/Read64MiB/image")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readBig, folder, false)->Name("Pfs/Read64MiB/folderDisk")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(witnessRead)->Name("Pfs/Read64MiB/pfsshell")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(writeBig, image, true)->Name("Pfs/Write64MiB/image")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeBig, folder, false)->Name("Pfs/Write64MiB/folderDisk")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(witnessWrite)->Name("Pfs/Write64MiB/pfsshell")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(writeSmall, image, true)->Name("Pfs/Write2000Small/image")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(writeSmall, folder, false)->Name("Pfs/Write2000Small/folderDisk")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(witnessSmall)->Name("Pfs/Write2000Small/pfsshell")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(mountAndFirstWrite)->Name("Pfs/MountAndFirstWrite/image")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(witnessFirst)->Name("Pfs/MountAndFirstWrite/pfsshell")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
