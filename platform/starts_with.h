// The one prefix test for C strings (device names, settings keys, paths).
#pragma once
#include <cstring>
#include <string_view>

inline bool startsWith(const char* s, std::string_view prefix) {
  return s && std::strncmp(s, prefix.data(), prefix.size()) == 0;
}
