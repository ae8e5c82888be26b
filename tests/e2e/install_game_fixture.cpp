/*
 * Builds what the game-install end-to-end tests share. It makes a console folder whose config
 * points hdd0 at a new partitioned disk image, and an ISO made with genisoimage from a boot
 * config, a random boot file and a large, mostly sparse data file. It also runs the kestrelux
 * binary and hdl_dump through the shell. runJob adds a kill point from KX_KILL_AT when that is
 * set, which lets installKillPoints set it to "count", run one whole job on a copy and read how
 * many points the job passed. The toc and info helpers cut hdl_dump output down to lines that can
 * be compared between two disks.
 */
#include "e2e/install_game_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/image_partition.h"
#include "e2e/tree_fixture.h"

namespace e2e {

std::string makeGameConsole(const std::string& tag, int gigabytes) {
  const std::string console = tempDir(tag) + "/console";
  std::filesystem::create_directories(console);
  writeFile(console + "/console.cfg", "hdd0 = disk.raw\n");
  ImagePartition p;
  // The size is given in whole gigabytes. A negative result from the image maker gives "", so
  // callers check for an empty path.
  if (makeImageWithPartition(console + "/disk.raw", (uint64_t)gigabytes, "+KEEP", 256, 1767225600, p) < 0) return "";
  return console;
}

std::string makeGameIso(const std::string& dir, int mb) {
  // `command -v` exits non-zero when the tool is absent, and the "" lets tests skip.
  if (run("command -v genisoimage").status != 0) return "";
  const std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree);
  writeFile(tree + "/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
  // Seeding with the size gives the same bytes for the same `mb`, and different content for discs
  // of different sizes.
  std::mt19937 rng((unsigned)mb);
  auto noise = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = (char)rng();
    return s;
  };
  writeFile(tree + "/SLUS_123.45", noise(300000));
  // The data file is two megabytes short of `mb`, with 1 MB as the floor. For example, mb=140
  // gives 138 << 20 = 144703488 bytes, and mb=2 gives 1 MB.
  const uint64_t big = (uint64_t)(mb > 2 ? mb - 2 : 1) << 20;
  {
    std::ofstream f(tree + "/DATA.BIN", std::ios::binary);
    // One megabyte of noise goes at each 64 MB offset, and the gaps skipped by seekp stay holes.
    // For 138 MB that is blocks at 0, 64 and 128 MB. The min clips a block only when fewer than 1
    // MB remain before `big`.
    for (uint64_t at = 0; at < big; at += 64ull << 20) {
      f.seekp((std::streamoff)at);
      const std::string n = noise(1 << 20);
      f.write(n.data(), (std::streamsize)std::min<uint64_t>(n.size(), big - at));
    }
  }
  // The writes can end short of `big` (at 129 MB in the 138 MB case), so the file is extended to
  // its exact size.
  std::filesystem::resize_file(tree + "/DATA.BIN", big);
  const std::string iso = dir + "/game.iso";
  // On failure "" is returned and the tree is left in place.
  if (run("genisoimage -quiet -o " + quoted(iso) + " " + quoted(tree)).status != 0) return "";
  std::filesystem::remove_all(tree);
  return iso;
}

Result runJob(const std::string& console, const std::string& args) {
  // KX_BINARY_DIR is fixed at build time. The path is single-quoted by hand.
  std::string cmd = "'" + std::string(KX_BINARY_DIR) + "/kestrelux' --console " + quoted(console) + " " + args;
  // An empty KX_KILL_AT counts as unset.
  if (const char* kill = std::getenv("KX_KILL_AT"); kill && *kill) cmd += std::string(" --test-kill-at '") + kill + "'";
  return run(cmd);
}

int installKillPoints(const std::string& base, const std::string& tag, const std::string& args, std::string& output) {
  const std::string whole = copyOf(base, tag);
  // "count" makes the job report its mutation points instead of stopping. The variable is unset
  // right after, so later runJob calls in this process are not affected.
  setenv("KX_KILL_AT", "count", 1);
  Result r = runJob(whole, args);
  unsetenv("KX_KILL_AT");
  output = r.output;
  // A failed job gives 0, and callers then fail their at-least check with `output` shown.
  return r.status == 0 ? mutationPoints(r.output) : 0;
}

Result hdl(const std::string& work, const std::string& args) {
  // Running in `work` makes relative output names such as back.iso land there. timeout bounds each
  // hdl_dump run to 120 seconds.
  return run("cd " + quoted(work) + " && timeout 120 " + quoted(hdlDump()) + " " + args);
}

std::string tocRow(const std::string& work, const std::string& image, const std::string& title) {
  std::istringstream in(hdl(work, "hdl_toc " + quoted(image)).output);
  for (std::string line; std::getline(in, line);)
    if (line.size() >= title.size() && line.compare(line.size() - title.size(), title.size(), title) == 0) return line;
  return "";
}

std::string pieceLines(const std::string& work, const std::string& image, const std::string& title) {
  std::istringstream in(hdl(work, "info " + quoted(image) + " " + quoted(title)).output);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find("part ") != std::string::npos || line.find("Total size") != std::string::npos) out += line + "\n";
  return out;
}

}  // namespace e2e
