// Runs the real program headless on a console folder and reads what it left.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {
struct Result {
  int status = -1;
  std::string output;  // stdout and stderr
};

std::string tempDir(const std::string& tag);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
Result run(const std::string& command);
// A fresh copy of the sample console in a temporary folder.
std::string makeConsole(const std::string& tag);
// The sample console with the folder disk hdd0/ in place of its image, for
// tests that read or change the disk through its folder.
std::string makeFolderDiskConsole(const std::string& tag);
// Appends lines to a console's console.cfg.
void addToConfig(const std::string& console, const std::string& lines);
// The one-shot fault for the next runs on a console (console.cfg's
// "fail_once", docs/console-folder.md): "KIND N ERROR" such as "write 7 -28"
// (KIND write, sync, rename, close or any), "count", or "" for none.
void setFailOnce(const std::string& console, const std::string& value);
// How many changes of a kind ("write", "sync", "rename", "close", "any") a
// run with "fail_once = count" passed; -1 when the run did not say.
int faultPoints(const std::string& output, const std::string& kind);
// `line` (a script command with its line end) n times.
std::string repeatLine(const std::string& line, int n);
// `line` n times, each followed by a line end.
std::string repeatLines(const std::string& line, int n);
// build/kestrelux --headless with the script; trace.txt and screenshots land in workDir.
Result runKestrelux(const std::string& console, const std::string& script, const std::string& extra,
                    const std::string& workDir);
// A tiny executable for the console's own processor (32-bit MIPS): one
// loadable segment of 16 bytes at 0x200000, entry 0x200008.
std::string mipsElf();
// A screenshot's pixels as 0xRRGGBB, row by row; empty when unreadable.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};
Picture readPng(const std::string& path);
}  // namespace e2e
