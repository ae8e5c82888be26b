/*
 * Builds and checks the paths that the file operations hand to device services. A join that would
 * run past kMaxPath is refused instead of being shortened. A card path with a port other than 0 or
 * 1 never reaches resolution.
 */
#include "browser/device_path.h"

#include <cstdio>
#include <cstring>

#include "browser/host_paths.h"
#include "storage/storage.h"

int joinPath(char* out, const char* folder, const char* name, bool slash) {
  // strnlen stops at kMaxPath + 1, so an overlong input still measures over the limit without
  // being read to its end.
  const size_t a = strnlen(folder, kMaxPath + 1), b = strnlen(name, kMaxPath + 1);
  const size_t total = a + b + (slash ? 1 : 0);
  if (total > (size_t)kMaxPath) {
    out[0] = 0;
    return -1;
  }
  std::memcpy(out, folder, a);
  std::memcpy(out + a, name, b);
  if (slash) out[a + b] = '/';
  out[total] = 0;
  return (int)total;
}

int browserDevicePath(const char* path, char* out) {
  out[0] = 0;
  if (strnlen(path, kMaxPath + 1) > (size_t)kMaxPath) return -1;
  if (startsWith(path, "host:")) {
    char folder[kMaxPath + 1];
    // "host:/DIR" and "host:DIR" both become "host:DIR" before the separators are converted.
    std::snprintf(folder, sizeof folder, "host:%s", path[5] == '/' ? path + 6 : path + 5);
    toHostPath(out, folder);
    return 99;
  }
  if (startsWith(path, "mc") && cardPort(path) < 0) return -1;
  return resolveDevicePath(path, out);
}

int cardPort(const char* path) {
  // For example, "mc1:/SAVE" gives 1, while "mc2:/" and "mc0" give -1.
  if (!startsWith(path, "mc") || (path[2] != '0' && path[2] != '1') || path[3] != ':') return -1;
  return path[2] - '0';
}

bool acceptableName(const char* name, size_t maxLength) {
  const size_t n = strnlen(name, maxLength + 1);
  if (n == 0 || n > maxLength) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "/\\:") == nullptr;
}
