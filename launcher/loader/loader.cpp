// The loader program: clears the launcher's memory, loads the target (itself
// for a file on a mounted partition, through the IOP otherwise) and starts it
// with its program path as the only argument.
#include "launcher/loader/loader.h"

#include "platform/debug.h"
#include "platform/elf_image.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/iop.h"
#include "platform/kernel.h"

namespace {
constexpr uint32_t kLauncherStart = 0x100000;
constexpr uint32_t kLauncherEnd = 0x2000000;
constexpr int kMaxImage = 32 * 1024 * 1024;

// Reads a whole file through one of the file services.
template <typename Open, typename Seek, typename Read, typename Close>
int readImage(const char* path, std::vector<uint8_t>& out, Open open, Seek seek, Read read,
              Close close) {
  int fd = open(path);
  if (fd < 0) return -1;
  const int64_t size = seek(fd, 0, 2);
  const bool fits = size > 0 && size <= kMaxImage;
  int n = -1;
  if (fits) {
    seek(fd, 0, 0);
    out.resize((size_t)size);
    n = read(fd, out.data(), (int)size);
  }
  close(fd);
  return fits && n == (int)size ? 0 : -1;
}

int readBasic(const char* path, std::vector<uint8_t>& out) {
  return readImage(path, out, [](const char* p) { return fioOpen(p, kFioRead); }, fioLseek, fioRead,
                   fioClose);
}

int readExtended(const char* path, std::vector<uint8_t>& out) {
  return readImage(path, out, [](const char* p) { return xioOpen(p, kFioRead); }, xioLseek, xioRead,
                   xioClose);
}

int cannotLoad(const char* target) {
  conPrintf("loader: cannot load \"%s\"\n", target);
  return 1;
}
}  // namespace

int loaderMain(int argc, char** argv) {
  iopRpcInit();
  uint8_t* memory = kMainMemory();
  for (uint32_t a = kLauncherStart; a < kLauncherEnd; a += 64) std::memset(memory + a, 0, 64);
  if (argc == 1) {
    // The console stops here for good; on the PC the run ends instead.
    conPrintf("loader: started without a partition argument\n");
    return 1;
  }
  const char* target = argc == 2 && argv[0] ? argv[0] : "";
  std::vector<uint8_t> image;
  uint64_t entry = 0;
  bool onPartition = strncmp(target, "pfs0", 4) == 0;
  if (onPartition) {
    // The launcher left the partition mounted; if it is not, mount the one
    // the second argument names and try once more.
    int r = readExtended(target, image);
    if (r < 0 && argc == 2 && argv[1] && *argv[1] &&
        xioMount("pfs0:", argv[1], kXioMountReadOnly) >= 0)
      r = readExtended(target, image);
    if (r < 0 || elfLoadSegments(image.data(), image.size(), memory, kMainMemorySize, &entry) < 0)
      return cannotLoad(target);
  } else {
    uint32_t e = 0, gp = 0;
    if (!*target || iopLoadElf(target, &e, &gp) < 0 || readBasic(target, image) < 0)
      return cannotLoad(target);
    entry = e;
  }
  FlushCache(0);
  FlushCache(2);
  char path[1024 + 8];
  if (onPartition) {
    const char* name = strrchr(target, '/');
    if (!name) name = strchr(target, ':');
    snprintf(path, sizeof path, "host:%s", name ? name + 1 : target);
  } else {
    snprintf(path, sizeof path, "%s", target);
  }
  if (onPartition) {
    // The program itself is told "host:NAME", as the console's loaders do; the
    // line says where it really came from.
    const char* partition = argc == 2 && argv[1] ? argv[1] : "";
    conPrintf("loader: start \"%s\" entry=0x%08X from partition \"%s\" file \"%s\"\n", path, (unsigned)entry,
              partition, target);
  } else {
    conPrintf("loader: start \"%s\" entry=0x%08X\n", path, (unsigned)entry);
  }
  const char* args[1] = {path};
  kExecImage(image.data(), image.size(), 1, args, target);
  return cannotLoad(target);
}
