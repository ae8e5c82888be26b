#include "common/witness_tool.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// mymcplus is a Python program. Where python3 is a version manager's shim
// (a shell script that picks an interpreter), every run pays the shim's
// start-up again, more than the tool's own work for most commands; the
// interpreter the shim picks goes first on PATH instead, once per program.
void putInterpreterFirst() {
  static bool done = false;
  if (done) return;
  done = true;
  const Ran found = runTool("command -v python3");
  const Ran real = runTool("python3 -c 'import os, sys; print(os.path.dirname(os.path.realpath(sys.executable)))'");
  if (found.status != 0 || real.status != 0) return;
  const std::string shimDir = std::filesystem::path(firstLine(found.output)).parent_path().string();
  const std::string dir = firstLine(real.output);
  if (dir.empty() || dir == shimDir || !std::filesystem::exists(dir + "/python3")) return;
  const char* path = std::getenv("PATH");
  setenv("PATH", (dir + ":" + (path ? path : "")).c_str(), 1);
}

}  // namespace

std::string witness() {
  std::string tool = witnessTool("mymcplus-run", "KX_MYMCPLUS");
  if (!tool.empty()) putInterpreterFirst();
  return tool;
}

std::string witnessTool(const std::string& name, const char* envName) {
  // KX_WITNESS_OFF=1: as on a machine without the tools (CI checks that the
  // witness tests then skip whole rather than fail).
  if (const char* off = std::getenv("KX_WITNESS_OFF"); off && *off && std::string(off) != "0") return "";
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

bool isLostClustersLine(const std::string& line) {
  const std::string head = "found ", tail = " lost clusters";
  if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string count = line.substr(head.size(), line.size() - head.size() - tail.size());
  return count.find_first_not_of("0123456789") == std::string::npos;
}
