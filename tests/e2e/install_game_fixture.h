// What the game install tests share: a console folder whose hard disk is a
// sparse image with one file system partition, discs made with genisoimage,
// and the program's command-line jobs on them.
#pragma once
#include <string>

#include "e2e/hdd_changes.h"
#include "e2e/run_fixture.h"

namespace e2e {

// A console folder with hdd0 = disk.raw: `gigabytes` formatted, with +KEEP
// (256 MB, an empty file system); "" when it cannot be made.
std::string makeGameConsole(const std::string& tag, int gigabytes);
// An ISO of `mb` megabytes in `dir` (SYSTEM.CNF naming SLUS_123.45, a big
// file mostly sparse with marked megabytes around each 128 MB boundary);
// "" when genisoimage is missing.
std::string makeGameIso(const std::string& dir, int mb);
// kestrelux --console C ARGS (no window), with KX_KILL_AT as the runner sets it.
Result runJob(const std::string& console, const std::string& args);
// The kill points a whole install job `args` passes, run on a copy of
// `base` (the copy is the tag's); 0 when the job failed (`output` says why).
int installKillPoints(const std::string& base, const std::string& tag, const std::string& args, std::string& output);
// hdl_dump with its arguments, run in `work`.
Result hdl(const std::string& work, const std::string& args);
// `hdl_toc`'s row of a game and `info`'s piece lines, for comparing ours
// with the injector's.
std::string tocRow(const std::string& work, const std::string& image, const std::string& title);
std::string pieceLines(const std::string& work, const std::string& image, const std::string& title);

}  // namespace e2e
