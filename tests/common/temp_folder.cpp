#include "common/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

std::string makeTempFolder(const std::string& tag) {
  std::error_code ec;
  std::filesystem::create_directories(KX_BINARY_DIR "/test-tmp", ec);
  std::string pattern = std::string(KX_BINARY_DIR "/test-tmp/") + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}
