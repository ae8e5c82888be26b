// A console file handle with one owner: it is closed when its owner goes,
// whichever way out a function takes. release() hands it on.
#pragma once
#include "storage/storage.h"

class DevHandle {
 public:
  DevHandle() = default;
  explicit DevHandle(int handle) : handle_(handle) {}
  DevHandle(DevHandle&& other) noexcept : handle_(other.release()) {}
  DevHandle& operator=(DevHandle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }
  DevHandle(const DevHandle&) = delete;
  DevHandle& operator=(const DevHandle&) = delete;
  ~DevHandle() { close(); }

  int get() const { return handle_; }
  bool valid() const { return handle_ >= 0; }
  int release() {
    const int handle = handle_;
    handle_ = -1;
    return handle;
  }
  // Closes now, with the service's answer (0 when there was nothing open).
  int close() {
    const int handle = release();
    return handle >= 0 ? devClose(handle) : 0;
  }

 private:
  int handle_ = -1;
};
