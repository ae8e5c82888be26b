#include "common/witness_tool.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

std::string witness() { return witnessTool("mymcplus-run", "KX_MYMCPLUS"); }

std::string witnessTool(const std::string& name, const char* envName) {
  if (const char* env = std::getenv(envName); env && *env) return env;
  for (const std::string& p : {std::string(KX_SOURCE_DIR) + "/../shared/tools/" + name,
                               std::string(KX_SOURCE_DIR) + "/../../shared/tools/" + name})
    if (std::filesystem::exists(p)) return std::filesystem::canonical(p).string();
  return "";
}

Ran runTool(const std::string& command) {
  Ran r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string readPc(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
