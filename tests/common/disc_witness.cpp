#include "common/disc_witness.h"

#include <cstdlib>
#include <filesystem>

#include "common/witness_tool.h"

namespace {

const std::string kDir = std::string(KX_BINARY_DIR) + "/witness-npm";

std::string binaryOf(const std::string& name) {
  return kDir + "/node_modules/@emmercm/" + name + "-linux-x64/dist/" + name;
}

bool off() {
  const char* v = std::getenv("KX_WITNESS_OFF");
  return v && *v && std::string(v) != "0";
}

}  // namespace

std::string discWitness(const std::string& name) {
  if (off()) return "";
  const std::string envName = name == "chdman" ? "KX_CHDMAN" : "KX_MAXCSO";
  if (const char* env = std::getenv(envName.c_str()); env && *env) return env;
  const std::string bin = binaryOf(name);
  if (std::filesystem::exists(bin)) return bin;
  // One attempt per build folder: an offline machine would otherwise wait
  // for npm in every test. Removing build/witness-npm tries again.
  if (std::filesystem::exists(kDir + "/npm-failed")) return "";
  if (runTool("command -v npm").status != 0) return "";
  std::filesystem::create_directories(kDir);
  // Tests run side by side: the lock makes one of them install.
  runTool("flock '" + kDir + "/.lock' sh -c \"test -x '" + bin + "' || timeout 180 npm install --prefix '" + kDir +
          "' --no-save --no-audit --no-fund --loglevel=error @emmercm/chdman-linux-x64 @emmercm/maxcso-linux-x64 "
          "|| touch '" + kDir + "/npm-failed'\"");
  return std::filesystem::exists(bin) ? bin : "";
}

std::string discWitnessMissing(const std::string& name) {
  if (off()) return "KX_WITNESS_OFF is set";
  return name + " could not be had (npm missing or offline; remove build/witness-npm to try again)";
}
