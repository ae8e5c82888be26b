/*
 * Helpers for end-to-end tests that run the program binary through the shell. They make temporary
 * console folders, edit their console.cfg, and capture a run's merged stdout and stderr with its
 * exit code. They also read what a run leaves behind: fault-point counts and PNG screenshots.
 * Every shell call goes through run().
 */
#include "e2e/run_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <png.h>

#include "common/sample_console.h"
#include "common/temp_folder.h"

namespace e2e {

std::string tempDir(const std::string& tag) { return makeTempFolder("e2e-" + tag); }

// Returns "" when the file cannot be opened, because nothing is copied from the unopened buffer.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parent folders are made through the shell first, so a path under a new folder can be written; an
// existing file is replaced, not appended to.
void writeFile(const std::string& path, const std::string& text) {
  std::string dir = path.substr(0, path.rfind('/'));
  run("mkdir -p '" + dir + "'");
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Status stays -1 with empty output when the shell cannot start; a child that ends by a signal, as
// a killed run does, also gives -1.
Result run(const std::string& command) {
  Result r;
  std::string cmd = command + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string makeConsole(const std::string& tag) {
  std::string dir = tempDir(tag) + "/console";
  makeSampleConsole(dir);
  return dir;
}

std::string makeFolderDiskConsole(const std::string& tag) {
  std::string dir = makeConsole(tag);
  addToConfig(dir, "hdd0 = hdd0\n");
  return dir;
}

void addToConfig(const std::string& console, const std::string& lines) {
  writeFile(console + "/console.cfg", readFile(console + "/console.cfg") + lines);
}

// Drops every line that begins with "fail_once" and appends at most one new one, so repeated calls
// never stack settings.
void setFailOnce(const std::string& console, const std::string& value) {
  std::istringstream in(readFile(console + "/console.cfg"));
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("fail_once", 0) != 0) kept += line + "\n";
  if (!value.empty()) kept += "fail_once = " + value + "\n";
  writeFile(console + "/console.cfg", kept);
}

// Example: output holding "kx-fault-points write 7 sync 3" with kind "sync" finds " sync " and
// reads 3 after it. The search starts 15 characters in, so the marker's trailing space is the
// leading space of the match.
int faultPoints(const std::string& output, const std::string& kind) {
  const size_t line = output.find("kx-fault-points ");
  if (line == std::string::npos) return -1;
  const size_t at = output.find(" " + kind + " ", line + 15);
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + kind.size() + 2);
}

std::string repeatLine(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// repeatLines("press down", 2) gives "press down\npress down\n"; n of zero or less gives "".
std::string repeatLines(const std::string& line, int n) { return repeatLine(line + "\n", n); }

Result runKestrelux(const std::string& console, const std::string& script, const std::string& extra,
                    const std::string& workDir) {
  // The script is written first because the command names its file; extra goes in unquoted, so it
  // can carry several options.
  writeFile(workDir + "/input.script", script);
  std::string cmd = std::string("'") + KX_BINARY_DIR + "/kestrelux' --headless --console '" + console +
                    "' --input '" + workDir + "/input.script' --text-trace '" + workDir +
                    "/trace.txt' --screenshot-dir '" + workDir + "' " + extra;
  // The kill tests name their kill point in the test's own environment; the
  // program takes it only as an option.
  if (const char* kill = std::getenv("KX_KILL_AT"); kill && *kill) cmd += std::string(" --test-kill-at '") + kill + "'";
  return run(cmd);
}

std::string mipsElf() {
  std::string e(52 + 32 + 16, '\0');
  // Both writers put the lowest byte first into the zero-filled buffer.
  auto put16 = [&](size_t at, unsigned v) { e[at] = (char)(v & 0xFF), e[at + 1] = (char)(v >> 8); };
  auto put32 = [&](size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) e[at + i] = (char)(v >> (8 * i));
  };
  e[0] = 0x7F, e[1] = 'E', e[2] = 'L', e[3] = 'F', e[4] = 1, e[5] = 1, e[6] = 1;
  put16(16, 2);  // executable
  put16(18, 8);  // MIPS
  put32(20, 1);
  put32(24, 0x200008);  // entry
  put32(28, 52);        // program headers
  put16(40, 52);
  put16(42, 32);
  put16(44, 1);
  put32(52, 1);  // PT_LOAD
  put32(56, 84);
  put32(60, 0x200000);
  put32(64, 0x200000);
  put32(68, 16);
  put32(72, 32);
  return e;
}

Picture readPng(const std::string& path) {
  Picture out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Asking for RGB has libpng deliver three bytes per pixel whatever the file holds; the packing
  // loop below indexes by 3 on that basis, e.g. bytes 0x12, 0x34, 0x56 become 0x123456.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return out;
  }
  out.width = (int)image.width;
  out.height = (int)image.height;
  out.pixels.resize((size_t)out.width * out.height);
  for (size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
  return out;
}

}  // namespace e2e
