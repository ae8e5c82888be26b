// A PC descriptor with one owner: it closes when its owner goes, whichever
// way out a function takes. release() hands the number on to a new owner.
#pragma once
#include <unistd.h>

namespace storage {

class PcFd {
 public:
  PcFd() = default;
  explicit PcFd(int fd) : fd_(fd) {}
  PcFd(PcFd&& other) noexcept : fd_(other.release()) {}
  PcFd& operator=(PcFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  PcFd(const PcFd&) = delete;
  PcFd& operator=(const PcFd&) = delete;
  ~PcFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, for a caller that needs close's answer (-1 with errno set
  // on failure; 0 when there was nothing to close).
  int close() {
    const int fd = release();
    return fd >= 0 ? ::close(fd) : 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace storage
