/*
 * Makes a sample console either by copying the build's prebuilt one or by running mkconsole, and
 * returns the shell command's status.
 */
#include "common/sample_console.h"

#include <cstdlib>
#include <filesystem>

int makeSampleConsole(const std::string& dir) {
  const std::string built = std::string(KX_BINARY_DIR) + "/sample-console";
  const std::string parent = std::filesystem::path(dir).parent_path().string();
  std::string cmd = "mkdir -p '" + parent + "' && ";
  // The stamp file, not the folder itself, decides whether the prebuilt sample is copied.
  if (std::filesystem::exists(built + ".stamp"))
    cmd += "cp -a --sparse=always '" + built + "' '" + dir + "'";
  else
    cmd += "'" + std::string(KX_BINARY_DIR) + "/mkconsole' '" + dir + "' >/dev/null";
  return std::system(cmd.c_str());
}
