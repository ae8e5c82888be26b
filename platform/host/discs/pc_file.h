// A PC file opened read-only for random reads: the disc containers read
// through it and never change the file.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/files/pc_fd.h"

namespace discs {

struct PcFile {
  storage::PcFd fd;
  uint64_t size = 0;
};

// 0, or negative when the path is no regular file that opens for reading.
int openPcFile(const std::string& path, PcFile& out);
// Exactly `size` bytes at `pos`: 0, or negative on a short read (a file that
// ends early is a truncated container).
int readPcFile(const PcFile& file, uint64_t pos, void* out, size_t size);

}  // namespace discs
