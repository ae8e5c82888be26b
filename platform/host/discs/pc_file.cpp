/*
 * Opens regular files read-only and reads exact byte ranges with pread, which leaves the file
 * offset alone.
 */
#include "platform/host/discs/pc_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace discs {

int openPcFile(const std::string& path, PcFile& out) {
  storage::PcFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  struct stat st;
  // Directories and devices are refused, and out changes only once every check passes.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  out.fd = std::move(fd);
  out.size = (uint64_t)st.st_size;
  return 0;
}

int readPcFile(const PcFile& file, uint64_t pos, void* out, size_t size) {
  if (pos > file.size || size > file.size - pos) return -1;
  auto* p = static_cast<uint8_t*>(out);
  for (size_t done = 0; done < size;) {
    const ssize_t n = pread(file.fd.get(), p + done, size - done, (off_t)(pos + done));
    // An interrupted read is retried; a read of zero bytes means the file ended early.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += (size_t)n;
  }
  return 0;
}

}  // namespace discs
