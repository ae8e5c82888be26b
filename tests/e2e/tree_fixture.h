// What the kill and fault cases share: the keys of the browser's copy and
// paste, and a folder of three files whose old and new texts differ in
// length and content.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "common/witness_tool.h"
#include "e2e/run_fixture.h"

namespace e2e {

// Launch key Circle (the file browser) from the start.
inline const std::string kOpen = "wait 3\npress circle\nwait 2\n";
// The file menu's Copy on the entry under the cursor.
inline const std::string kCopy = "press r1\nwait 2\npress circle\nwait 2\n";
// Paste on "..", then OK to the name conflict of the folder.
inline const std::string kPasteMerging = "press r1\nwait 2\npress circle\nwait 4\npress circle\nwait 20\n";

inline std::string lines(const char* line, int n) { return repeatLines(line, n); }
inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

inline const char* const kTreeNames[] = {"A.BIN", "B.TXT", "C.DAT"};
inline std::string treeText(int i, bool fresh) {
  const size_t sizes[] = {300000, 100, 70000};
  const std::string word = fresh ? "new" : "old";
  const size_t size = fresh ? sizes[i] : sizes[i] / 2 + 7;
  std::string text;
  while (text.size() < size) text += word;
  text.resize(size);
  return text;
}
inline void putTree(const std::string& folder, bool fresh) {
  for (int i = 0; i < 3; ++i) writeFile(folder + "/" + kTreeNames[i], treeText(i, fresh));
}

// mass:/NEW/KX copied from the start (the stick holding KX beside NEW
// shifts NEW one down: `kxOnStick`), then back at the device list on mass:.
inline std::string copyNewKx(bool kxOnStick) {
  return kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", kxOnStick ? 6 : 5) +
         "press circle\nwait 2\npress down\n" + kCopy + "press triangle\nwait 2\npress triangle\nwait 2\n";
}
// ... pasted into hdd0:/__net/ over its KX, and a run that lists that KX.
inline const std::string kPasteKxOntoPartition = copyNewKx(false) + "press up\npress up\n" +
                                                 "press circle\nwait 2\npress down\npress circle\nwait 2\n" +
                                                 kPasteMerging;
inline const std::string kListPartitionKx =
    kOpen + "press down\npress down\npress circle\nwait 2\npress down\npress circle\nwait 2\npress down\n"
            "press circle\nwait 2\n";
// ... pasted into host:/TOOLS/ (the host's root is its list file), and a
// run that lists TOOLS/KX.
inline const std::string kPasteKxOntoHostTools =
    copyNewKx(false) + "press down\npress circle\nwait 2\npress down\npress circle\nwait 2\n" + kPasteMerging;
inline const std::string kListHostToolsKx =
    kOpen + lines("press down", 5) + "press circle\nwait 2\npress down\npress circle\nwait 2\npress down\n"
                                     "press circle\nwait 2\n";

// A copy of a console folder (sparse images stay sparse).
inline std::string copyOf(const std::string& console, const std::string& tag) {
  const std::string to = tempDir(tag) + "/console";
  run("cp -a --sparse=always " + quoted(console) + " " + quoted(to));
  return to;
}

// The kill points a run passed, as KX_KILL_AT=count reports them.
inline int mutationPoints(const std::string& output) {
  const std::string tag = "kx-mutation-points ";
  const size_t at = output.find(tag);
  return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + tag.size());
}

// Every point from 1 when the environment asks for the whole sweep
// (`sweepVariable` set), else the few `make test` tries.
inline std::vector<int> sweepPoints(int points, const char* sweepVariable, std::vector<int> few) {
  if (!std::getenv(sweepVariable)) return few;
  std::vector<int> all;
  for (int n = 1; n <= points; ++n) all.push_back(n);
  return all;
}

inline std::string pfsshell() { return witnessTool("pfsshell-run", "KX_PFSSHELL"); }

}  // namespace e2e
