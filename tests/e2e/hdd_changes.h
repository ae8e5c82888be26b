// What the kill and fault cases of the hard-disk manager share: the scripts
// of its four changes on a disk whose seventh partition is the one changed
// (+KILL on the small image, +APPS on the sample's folder disk), and what
// the outside tools read of an image's partition table.
#pragma once
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/witness_tool.h"
#include "e2e/run_fixture.h"
#include "e2e/tree_fixture.h"

namespace e2e {

// The manager (launch key R2), once its scan's result has gone.
inline const std::string kManager = "wait 5\npress r2\nwait 150\n";
// The seventh partition in disk order (after __mbr and the five system
// partitions).
inline const std::string kToChanged = repeatLines("press down", 6);
// The name keyboard: confirm types its first cell ("A"), START moves to OK.
inline const std::string kTypeA = "press circle\nwait 2\npress start\nwait 2\npress circle\nwait 5\n";

struct HddChange {
  const char* name;
  std::string script;  // after kManager
  // Points where hdl_dump may call an image's table broken: between the
  // writes that link a new header into the ring.
  int linkWindows;
  // What the manager shows when the change fails.
  const char* failure;
};

inline const HddChange kHddChanges[] = {
    // Create +A, 128 MB (the size chooser's start value).
    {"Create", "press r1\nwait 2\npress circle\nwait 5\n" + kTypeA + "press circle\nwait 3\npress circle\nwait 300\n", 1,
     "Failed Creating New Partition"},
    {"Remove", kToChanged + "press r1\nwait 2\npress down\npress circle\nwait 3\npress circle\nwait 150\n", 0,
     "Failed Removing Current Partition"},
    // The partition renamed with an A appended.
    {"Rename", kToChanged + "press r1\nwait 2\npress down\npress down\npress circle\nwait 5\n" + kTypeA +
                   "press circle\nwait 150\n",
     0, "Failed Renaming Partition"},
    // The partition grown by 128 MB.
    {"Expand", kToChanged + "press r1\nwait 2\n" + repeatLines("press down", 3) +
                   "press circle\nwait 3\npress right\npress circle\nwait 3\npress circle\nwait 150\n",
     1, "Failed Expanding Current Partition"},
};

inline void PrintTo(const HddChange& c, std::ostream* os) { *os << c.name; }

inline std::string hdlDump() { return witnessTool("hdl_dump-run", "KX_HDL_DUMP"); }

// pfsshell's partition list: the lines of `ls -l` past the disk summary,
// free space (%) left out. Guarded: a torn table can make the shell loop.
struct Listed {
  int status = -1;
  std::string output;
  std::vector<std::string> lines;
};
inline Listed listWithShell(const std::string& image) {
  Listed l;
  Result r = run("timeout 30 " + quoted(pfsshell()) + " " + quoted(image) + " 'ls -l'");
  l.status = r.status;
  l.output = r.output;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);)
    if (line.find("0x") != std::string::npos && line.find('%') == std::string::npos) {
      // Drop the time stamp columns: a rename stamps the header anew.
      std::istringstream words(line);
      std::string w;
      std::vector<std::string> t;
      while (words >> w) t.push_back(w);
      if (!t.empty()) l.lines.push_back(t.front() + " " + t.back());
    }
  return l;
}

// hdl_dump's toc and diag: whole (status 0, no problem listed) or not.
inline bool hdlReadsWhole(const std::string& image, const std::string& work, std::string& said) {
  Result toc = run("cd " + quoted(work) + " && timeout 30 " + quoted(hdlDump()) + " toc " + quoted(image));
  Result diag = run("cd " + quoted(work) + " && timeout 30 " + quoted(hdlDump()) + " diag " + quoted(image));
  said = toc.output + diag.output;
  return toc.status == 0 && diag.status == 0 && diag.output.find_first_not_of(" \r\n") == std::string::npos;
}

// hdl_dump refusing a table only as it may at a link window: one link of
// the ring out of step, never a lost header.
inline bool onlyALinkOutOfStep(const std::string& said) {
  return said.find("previous is") != std::string::npos && said.find("not a PlayStation 2 HDD") == std::string::npos;
}

// The count in the table's journal (sector 8).
inline std::string journalCount(const std::string& image) {
  std::ifstream in(image, std::ios::binary);
  char sector[8] = {};
  if (!in.seekg(8 * 512) || !in.read(sector, 8)) return "?";
  return std::to_string((uint8_t)sector[4] | (uint8_t)sector[5] << 8);
}

}  // namespace e2e
