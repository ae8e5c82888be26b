#include "common/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {
// Folders made by this test process; removed at its end when every test
// passed, so repeated runs do not fill the build folder, and kept for a look
// after a failure.
std::vector<std::string>& madeFolders() {
  static std::vector<std::string> folders;
  return folders;
}

void removeMadeFolders() {
  const testing::UnitTest* run = testing::UnitTest::GetInstance();
  if (!run || !run->Passed() || std::getenv("KX_KEEP_TEST_FILES")) return;
  std::error_code ec;
  for (const std::string& f : madeFolders()) std::filesystem::remove_all(f, ec);
}
}  // namespace

std::string makeTempFolder(const std::string& tag) {
  std::error_code ec;
  std::filesystem::create_directories(KX_BINARY_DIR "/test-tmp", ec);
  std::string pattern = std::string(KX_BINARY_DIR "/test-tmp/") + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return std::string();
  // The list exists before the exit handler is registered, so it is still
  // there when the handler runs.
  std::vector<std::string>& folders = madeFolders();
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(removeMadeFolders); });
  folders.push_back(buf.data());
  return buf.data();
}
