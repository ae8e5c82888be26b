// The EE kernel on the PC: program execution replaces the process, leaving
// to the browser ends the run, interrupt handlers are kept for the timer.
#include "platform/kernel.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/files/pc_fd.h"
#include "platform/host/system/console.h"
#include "platform/host/screen/gs_host.h"
#include "platform/elf_image.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/system/kernel_host.h"
#include "platform/host/files/storage_host.h"

namespace {
struct Handler {
  int cause;
  IntcHandler fn;
  bool used;
};
std::vector<Handler> gHandlers;
bool gEnabled[64];
// The console's main memory: zero pages the PC hands out only as they are
// touched, and takes back at each reset. Most runs (and every test) never
// load a program; filling 32 MB at start-up cost each process tens of
// milliseconds.
uint8_t* gMainMemory = nullptr;

uint8_t* mainMemory() {
  if (!gMainMemory) {
    void* p = mmap(nullptr, kMainMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      gMainMemory = static_cast<uint8_t*>(p);
    } else {
      static std::vector<uint8_t> fallback(kMainMemorySize);
      gMainMemory = fallback.data();
    }
  }
  return gMainMemory;
}
}  // namespace

namespace {
// The PC's own ELF machine number: images built for it are started directly.
#if defined(__x86_64__)
constexpr int kPcMachine = 62;
#elif defined(__aarch64__)
constexpr int kPcMachine = 183;
#else
constexpr int kPcMachine = -2;
#endif

void exportConsoleState() {
  // The console folder, the IOP and its mounts outlive the program on the
  // console; the next process finds them in its environment.
  setenv("KESTRELUX_CONSOLE", hostConsole().options.consoleDir.c_str(), 1);
  setenv("KESTRELUX_IOP", iopHostExportState().c_str(), 1);
  setenv("KESTRELUX_MOUNTS", storageHostExportMounts().c_str(), 1);
  if (!hostConsole().options.execCmd.empty())
    setenv("KESTRELUX_EXEC_CMD", hostConsole().options.execCmd.c_str(), 1);
  if (!hostConsole().options.region.empty())
    setenv("KESTRELUX_REGION", hostConsole().options.region.c_str(), 1);
}

// Splits the --exec-cmd template into words (no shell is involved, so no
// console path can change what runs) and fills in {file}, {path} and {disc}.
std::vector<std::string> commandWords(const std::string& tmpl, const std::string& file,
                                      const std::string& path, const std::string& disc) {
  std::vector<std::string> words;
  std::string cur;
  bool in = false;
  for (char c : tmpl + " ") {
    if (c == ' ' || c == '\t') {
      if (in) words.push_back(cur);
      cur.clear();
      in = false;
    } else {
      cur += c;
      in = true;
    }
  }
  // One pass over each word: what is filled in is never looked at again, so a
  // program named "{file}.ELF" stays a name.
  for (std::string& w : words) {
    std::string out;
    for (size_t i = 0; i < w.size();) {
      if (w.compare(i, 6, "{file}") == 0) {
        out += file;
        i += 6;
      } else if (w.compare(i, 6, "{path}") == 0) {
        out += path;
        i += 6;
      } else if (w.compare(i, 6, "{disc}") == 0) {
        out += disc;
        i += 6;
      } else {
        out += w[i++];
      }
    }
    w = std::move(out);
  }
  return words;
}
}  // namespace

int kExecImage(const uint8_t* image, size_t size, int argc, const char* const* argv,
               const char* consolePath) {
  if (kernelHostExecHook()) return kernelHostExecHook()(image, size, argc, argv, consolePath);
  exportConsoleState();
  fflush(stdout);
  fflush(stderr);
  storage::PcFd fd(memfd_create("kestrelux-program", 0));
  if (!fd.valid()) return -1;
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd.get(), image + done, size - done);
    if (n <= 0) return -1;
    done += (size_t)n;
  }
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  if (elfMachine(image, size) == kPcMachine) {
    // The loader itself (started with no console path) is part of the
    // program; anything else built for the PC runs only with the user's consent.
    if (consolePath && *consolePath && hostConfig("native_programs", "no") != "yes") {
      fprintf(stderr,
              "kestrelux: %s is a program for this PC; it starts only when console.cfg says "
              "native_programs = yes\n",
              consolePath);
      fd.close();
      exit(0);
    }
    fexecve(fd.get(), args.data(), environ);
    fprintf(stderr, "kestrelux: cannot start %s: %s\n", consolePath, strerror(errno));
    return -1;
  }
  // A program for the console's own processor: hand it to the user's command.
  const char* cmd = getenv("KESTRELUX_EXEC_CMD");
  if (!cmd || !*cmd) {
    fprintf(stderr, "kestrelux: %s is not a program for this PC (see --exec-cmd)\n", consolePath);
    exit(0);
  }
  std::string file = storageHostPcPath(consolePath ? consolePath : "");
  if (file.empty()) file = "/proc/self/fd/" + std::to_string(fd.get());
  std::vector<std::string> words = commandWords(cmd, file, consolePath ? consolePath : "", storageHostDiscImage());
  if (words.empty()) exit(0);
  std::vector<char*> cargs;
  for (std::string& w : words) cargs.push_back(w.data());
  cargs.push_back(nullptr);
  execvp(cargs[0], cargs.data());
  fprintf(stderr, "kestrelux: cannot run %s: %s\n", cargs[0], strerror(errno));
  exit(1);
}

void kExit(int) { hostEndRun(0, "exit to the console's browser"); }

void FlushCache(int) {}

int AddIntcHandler(int cause, IntcHandler handler, int) {
  gHandlers.push_back({cause, handler, true});
  return (int)gHandlers.size() - 1;
}

int RemoveIntcHandler(int, int id) {
  if (id < 0 || id >= (int)gHandlers.size() || !gHandlers[id].used) return -1;
  gHandlers[id].used = false;
  return 0;
}

int EnableIntc(int cause) {
  if (cause < 0 || cause >= 64) return -1;
  gEnabled[cause] = true;
  return 0;
}

int DisableIntc(int cause) {
  if (cause < 0 || cause >= 64) return -1;
  gEnabled[cause] = false;
  return 0;
}

void kernelHostRaise(int cause) {
  if (cause < 0 || cause >= 64 || !gEnabled[cause]) return;
  for (const Handler& h : gHandlers)
    if (h.used && h.cause == cause) h.fn(cause);
}

void SetGsCrt(int interlace, int mode, int field) {
  GsHostRegisters& r = gsHostRegisters();
  r.crtInterlace = interlace;
  r.crtMode = mode;
  r.crtField = field;
  r.setGsCrtCalls++;
}

void kWriteDisplay1(uint64_t value) { gsHostRegisters().display1 = value; }
void kWriteDisplay2(uint64_t value) { gsHostRegisters().display2 = value; }

uint8_t kReadRomByte(uint32_t address) {
  if (address == kRomRegionAddress) return hostConsole().pal ? 'E' : 'A';
  return 0;
}

uint8_t* kMainMemory() { return mainMemory(); }

void kernelHostReset() {
  gHandlers.clear();
  std::memset(gEnabled, 0, sizeof gEnabled);
  // Given back, the pages read as zeros again.
  if (gMainMemory && madvise(gMainMemory, kMainMemorySize, MADV_DONTNEED) != 0)
    std::memset(gMainMemory, 0, kMainMemorySize);
  kernelHostSetExecHook(nullptr);
}

static KernelExecHook gExecHook = nullptr;
void kernelHostSetExecHook(KernelExecHook hook) { gExecHook = hook; }
KernelExecHook kernelHostExecHook() { return gExecHook; }
