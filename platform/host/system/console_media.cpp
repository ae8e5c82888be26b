// What console.cfg's slots, drive and disk name, checked once at start so
// that a mistake in the file is said before the user meets its effect: a
// name that is nothing, an image that cannot be changed, a disk image that
// holds no disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"

namespace {

// The warning keys match the ones the devices use when they meet the same
// file later, so that each problem is said once.
std::string warningKey(const std::string& name, const std::string& path) {
  if (name == "hdd0") return "hddimage:" + path;
  if (name == "cdrom0") return "discimage:" + path;
  return "mcimage:" + path;
}

std::string where(const std::string& name) {
  std::string out = "console.cfg";
  auto it = hostConsole().configLine.find(name);
  if (it != hostConsole().configLine.end()) out.append(":").append(std::to_string(it->second));
  out.append(": ").append(name).append(": ");
  return out;
}

// The program changes an image through a descriptor opened for writing, so
// that is the test (permissions, a read-only mount, an immutable file alike).
bool writable(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

void hostReportConsoleMedia() {
  for (const char* name : {"mc0", "mc1", "cdrom0", "hdd0"}) {
    const std::string path = std::string(name) == "hdd0" ? storage::hddImagePath() : storage::configuredMedia(name);
    if (path.empty() || hostConfig(name) == "") continue;
    if (std::string(name) == "hdd0" && hostConfig("hdd") == "no") continue;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      storage::warnOnce(warningKey(name, path), where(name) + "file not found: " + path);
      continue;
    }
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) continue;  // a folder, or the device says what it is
    if (std::string(name) == "hdd0" && st.st_size < 512) {
      storage::warnOnce(warningKey(name, path),
                        where(name) + path + " is not a disk (" + std::to_string((long long)st.st_size) +
                            " bytes); no disk is connected");
      continue;
    }
    if (std::string(name) != "cdrom0" && !writable(path))
      storage::warnOnce("readonly:" + path, where(name) + path + ": read-only: changes will fail");
  }
}
