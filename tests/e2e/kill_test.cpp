// The real program killed in the middle of replacing files, at the N-th
// change the virtual console makes to a device (KX_KILL_AT here, passed to the
// program as --test-kill-at by the runner), then started
// again: every file that was there before holds its old or its new content,
// never neither, a file on a folder card keeps its place among its folder's
// files, and the next start leaves none of the replacement's own files
// behind.
//
// `make test` runs one kill point per case; KX_KILL_SWEEP=1
// runs every point (docs/building.md).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "common/card_image_bytes.h"
#include "common/image_partition.h"
#include "common/witness_tool.h"
#include "e2e/run_fixture.h"
#include "e2e/tree_fixture.h"
#include "platform/host/cards/card_image.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/pfs_image.h"
#include "platform/host/files/storage_nodes.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {




struct KillCase {
  const char* name;
  bool replaces;  // false: only new files, the others must stay as they were
  void (*setup)(const std::string& console);
  std::string script;
  // A short run after the kill that lists the folders the replacement used.
  std::string restart;
};

const KillCase kCases[] = {
    {"SettingsSaveOnACard", true, [](const std::string&) {},
     // Configure, toggle "Show launch titles", OK.
     "wait 5\npress select\nwait 5\npress right\npress circle\nwait 2\npress right\npress circle\nwait 10\n",
     "wait 5\n"},
    {"PasteOverFilesOnTheStick", true,
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       putTree(c + "/mass/KX", false);
     },
     // mass:/NEW/KX copied, pasted into mass:/ over mass:/KX.
     kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 6) + "press circle\nwait 2\n" +
         "press down\n" + kCopy + "press triangle\nwait 2\n" + lines("press up", 6) + kPasteMerging,
     kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 4) + "press circle\nwait 2\n"},
    {"PasteNewFilesOntoTheStick", false,
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       writeFile(c + "/mass/KX/OTHER.TXT", "kept");
     },
     // The same paste into a folder holding none of the names.
     kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 6) + "press circle\nwait 2\n" +
         "press down\n" + kCopy + "press triangle\nwait 2\n" + lines("press up", 6) + kPasteMerging,
     kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 4) + "press circle\nwait 2\n"},
    // The network host, whose root is its list file (elflist.txt) and not
    // a folder: mass:/NEW/KX copied, pasted into host:/TOOLS/ over its KX.
    {"PasteOverFilesOnTheHost", true,
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       putTree(c + "/host/TOOLS/KX", false);
     },
     kPasteKxOntoHostTools, kListHostToolsKx},
    {"PasteNewFilesOntoTheHost", false,
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       writeFile(c + "/host/TOOLS/KX/OTHER.TXT", "kept");
     },
     kPasteKxOntoHostTools, kListHostToolsKx},
    // The host without its list: its root is a folder, pasted into.
    {"PasteOverFilesOnTheHostWithoutAList", true,
     [](const std::string& c) {
       fs::remove(c + "/host/elflist.txt");
       putTree(c + "/mass/NEW/KX", true);
       putTree(c + "/host/KX", false);
     },
     kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 5) + "press circle\nwait 2\n" +
         "press down\n" + kCopy + "press triangle\nwait 2\npress triangle\nwait 2\npress down\npress circle\nwait 2\n" +
         kPasteMerging,
     kOpen + lines("press down", 5) + "press circle\nwait 2\npress down\npress circle\nwait 2\n"},
    {"PasteOverFilesOnAPartition", true,
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       putTree(c + "/hdd0/__net/KX", false);
     },
     // mass:/NEW/KX copied, pasted into hdd0:/__net/ over its KX.
     kPasteKxOntoPartition, kListPartitionKx},
    {"EditorSaveOnTheStick", true,
     [](const std::string& c) {
       std::string text;
       for (int i = 0; text.size() < 432000; ++i) text += "line of text for a save that is killed " + std::to_string(i) + "\r\n";
       text.resize(432000);
       writeFile(c + "/mass/DOCS/README.TXT", text);
     },
     // The editor (L2): Open mass:/DOCS/README.TXT, type one character, Save.
     "wait 5\npress l2\nwait 10\npress down\npress circle\nwait 5\n" + lines("press down", 4) +
         "press circle\nwait 5\npress down\npress down\npress circle\nwait 5\npress down\npress down\n"
         "press circle\nwait 5\npress select\npress circle\npress select\nwait 2\npress r1\nwait 3\n" +
         lines("press down", 3) + "press circle\nwait 10\n",
     kOpen + lines("press down", 4) + "press circle\nwait 2\npress down\npress down\npress circle\nwait 2\n"},
    {"PsuPasteOntoACard", false, [](const std::string&) {},
     // mass:/BASLUS-20009PACK.psu copied, psuPaste on mc1:/.
     kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 6) + kCopy +
         "press triangle\nwait 2\n" + lines("press up", 3) + "press circle\nwait 2\n" +
         "press r1\nwait 2\npress down\npress down\npress circle\nwait 20\n",
     // mc1:/ lists "..", BASLUS-20004PUZZ, then the new save.
     kOpen + "press down\npress circle\nwait 2\npress down\npress down\npress circle\nwait 2\n"},
};

// Test names carry the case's name, not its bytes.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// Every user file of the console folder (not the virtual console's own
// card and disk records) by its path inside the folder.
std::map<std::string, std::string> userFiles(const std::string& console) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(console); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file() || name.rfind("_pcsx2_", 0) == 0 || name == "virtual-hard-disk-partition-table.txt")
      continue;
    out[fs::relative(it->path(), console).string()] = readFile(it->path().string());
  }
  return out;
}

// The place of every file of the folder cards among its folder's files, as
// the emulator's index records it: "mc0/BOOT/KESTRELUX.CNF" -> its order.
// Only files that are there count (a record for a missing name is ignored).
std::map<std::string, uint32_t> cardOrders(const std::string& console) {
  std::map<std::string, uint32_t> out;
  for (const char* card : {"mc0", "mc1"}) {
    if (!fs::is_directory(console + "/" + card)) continue;
    for (auto& e : fs::recursive_directory_iterator(console + "/" + card)) {
      if (e.path().filename() != "_pcsx2_index") continue;
      storage::FolderIndex index;
      if (!storage::parseIndex(readFile(e.path().string()), index)) continue;
      const fs::path folder = e.path().parent_path();
      for (const auto& [name, record] : index.files)
        if (record.hasOrder && fs::is_regular_file(folder / name))
          out[fs::relative(folder / name, console).string()] = record.order;
    }
  }
  return out;
}

class KillRun : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillRun, EveryFileIsOldOrNewAndTheNextStartLeavesNoLeftovers) {
  const KillCase& c = GetParam();
  // One sample console for every case (making it is the slow part).
  // The sample's hard-disk image (40 GB, sparse) is no case's subject:
  // copying and comparing it would write and read it whole.
  static const std::string sample = [] {
    const std::string made = makeFolderDiskConsole("kill");
    fs::remove(made + "/hdd0.raw");
    return made;
  }();
  const std::string base = copyOf(sample, std::string("kill-") + c.name);
  c.setup(base);
  const std::map<std::string, std::string> before = userFiles(base);
  // A file replaced on a card keeps its place (games check the order of
  // their save's files).
  const std::map<std::string, uint32_t> places = cardOrders(base);
  auto expectPlacesKept = [&](const std::string& console) {
    const std::map<std::string, uint32_t> now = cardOrders(console);
    for (const auto& [path, order] : places) {
      if (!fs::is_regular_file(console + "/" + path)) continue;
      auto it = now.find(path);
      if (it == now.end())
        ADD_FAILURE() << path << " has no place in its folder's index";
      else
        EXPECT_EQ(it->second, order) << path << " moved in its folder";
    }
  };

  // The run without a kill: what "new" is, and how many points it passes.
  const std::string whole = copyOf(base, std::string("kill-ref-") + c.name);
  setenv("KX_KILL_AT", "count", 1);
  Result r = runKestrelux(whole, c.script, "", tempDir("kill-ref-w"));
  unsetenv("KX_KILL_AT");
  ASSERT_EQ(r.status, 0) << r.output;
  const int points = mutationPoints(r.output);
  ASSERT_GT(points, 3) << r.output;
  const std::map<std::string, std::string> after = userFiles(whole);
  expectPlacesKept(whole);
  int changed = 0;
  for (const auto& [path, text] : before)
    if (after.count(path) && after.at(path) != text) ++changed;
  if (c.replaces) {
    ASSERT_GT(changed, 0) << "the run replaces files";
  }

  std::printf("%s: %d kill points\n", c.name, points);
  const std::vector<int> kills = sweepPoints(points, "KX_KILL_SWEEP", {points * 2 / 3});
  for (int n : kills) {
    SCOPED_TRACE("killed at point " + std::to_string(n) + " of " + std::to_string(points));
    const std::string console = copyOf(base, "kill-at");
    const std::string w = tempDir("kill-at-w");
    setenv("KX_KILL_AT", std::to_string(n).c_str(), 1);
    Result killed = runKestrelux(console, c.script, "", w);
    unsetenv("KX_KILL_AT");
    ASSERT_NE(killed.status, 0) << "the kill came";
    Result again = runKestrelux(console, c.restart, "", tempDir("kill-again-w"));
    ASSERT_EQ(again.status, 0) << again.output;
    // What it settled it does not also call unsettled.
    EXPECT_EQ(again.output.find("could not be settled"), std::string::npos) << again.output;
    const std::map<std::string, std::string> now = userFiles(console);
    for (const auto& [path, old] : before) {
      if (!after.count(path)) continue;  // one the run itself removes
      if (!now.count(path)) {
        ADD_FAILURE() << path << " is gone";
        continue;
      }
      const std::string& text = now.at(path);
      EXPECT_TRUE(text == old || text == after.at(path)) << path << " is neither old nor new (" << text.size()
                                                         << " bytes)";
    }
    // A file the run made is there whole or not at all.
    for (const auto& [path, text] : now)
      if (!before.count(path)) {
        ASSERT_TRUE(after.count(path)) << path << " is no file the run makes";
        EXPECT_EQ(text, after.at(path)) << path << " was left cut short (" << text.size() << " bytes)";
      }
    for (const auto& [path, text] : now) EXPECT_EQ(path.find(".~KX"), std::string::npos) << path << " left";
    expectPlacesKept(console);
    fs::remove_all(fs::path(console).parent_path());
  }
}

INSTANTIATE_TEST_SUITE_P(Kill, KillRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });


// The same paste onto a partition inside a small disk image: after each kill
// the console driver's shell (pfsshell) mounts the partition without
// complaint, and after the next start every file is old or new.


// The small image: an empty formatted disk with +KILL holding KX/ (old texts).
void makeSmallImage(const std::string& path) {
  using namespace storage;
  ImagePartition p;
  ASSERT_EQ(makeImageWithPartition(path, 3, "+KILL", 128, 1767225600, p), 0);
  PfsRef dir, file;
  ASSERT_EQ(pfsCreate(p.vol, p.vol.root, "KX", true, 1767225600, dir), 0);
  for (int f = 0; f < 3; ++f) {
    std::string text = treeText(f, false);
    ASSERT_EQ(pfsCreate(p.vol, dir, kTreeNames[f], false, 1767225600, file), 0);
    ASSERT_EQ(pfsWriteFile(p.vol, file, 0, text.data(), (uint32_t)text.size()), (int)text.size());
  }
}

// What pfsshell's tar holds under +KILL/KX/: name -> contents.
std::map<std::string, std::string> theirKx(const std::string& image, const std::string& work) {
  std::map<std::string, std::string> out;
  fs::create_directories(work + "/x");
  Result t = run(quoted(pfsshell()) + " --tar " + quoted(image) + " +KILL " + quoted(work + "/k.tar") + " && tar -xf " +
                 quoted(work + "/k.tar") + " -C " + quoted(work + "/x"));
  EXPECT_EQ(t.status, 0) << t.output;
  if (fs::exists(work + "/x/+KILL/KX"))
    for (auto& e : fs::directory_iterator(work + "/x/+KILL/KX")) out[e.path().filename().string()] = readFile(e.path().string());
  return out;
}

TEST(KillImage, APasteOntoAnImagePartitionLeavesAFileSystemTheConsoleMounts) {
  if (pfsshell().empty()) GTEST_SKIP() << "pfsshell-run not found (set KX_PFSSHELL to its path)";
  const std::string base = makeFolderDiskConsole("kill-img");
  fs::remove(base + "/hdd0.raw");
  makeSmallImage(base + "/small.raw");
  putTree(base + "/mass/NEW/KX", true);
  addToConfig(base, "hdd0 = small.raw\n");
  // mass:/NEW/KX copied, pasted into hdd0:/+KILL/ over its KX (+KILL comes
  // after the five system partitions, in disk order).
  const std::string script = kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 5) +
                             "press circle\nwait 2\npress down\n" + kCopy +
                             "press triangle\nwait 2\npress triangle\nwait 2\npress up\npress up\n" +
                             "press circle\nwait 2\n" + lines("press down", 6) + "press circle\nwait 2\n" + kPasteMerging;
  const std::string restart = kOpen + "press down\npress down\npress circle\nwait 2\n" + lines("press down", 6) +
                              "press circle\nwait 2\npress down\npress circle\nwait 2\n";
  auto copyConsole = [&](const std::string& tag) {
    const std::string to = tempDir(tag) + "/console";
    EXPECT_EQ(run("cp -a --sparse=always " + quoted(base) + " " + quoted(to)).status, 0);
    return to;
  };

  const std::string whole = copyConsole("kill-img-ref");
  setenv("KX_KILL_AT", "count", 1);
  Result r = runKestrelux(whole, script, "", tempDir("kill-img-ref-w"));
  unsetenv("KX_KILL_AT");
  ASSERT_EQ(r.status, 0) << r.output;
  const int points = mutationPoints(r.output);
  ASSERT_GT(points, 10) << r.output;
  std::map<std::string, std::string> after = theirKx(whole + "/small.raw", tempDir("kill-img-ref-tar"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(after[kTreeNames[i]] == treeText(i, true)) << kTreeNames[i] << " was not pasted";

  std::printf("paste onto an image partition: %d kill points\n", points);
  const std::vector<int> kills = sweepPoints(points, "KX_KILL_SWEEP", {points / 3, points * 2 / 3});
  for (int n : kills) {
    SCOPED_TRACE("killed at point " + std::to_string(n) + " of " + std::to_string(points));
    const std::string console = copyConsole("kill-img-at");
    setenv("KX_KILL_AT", std::to_string(n).c_str(), 1);
    Result killed = runKestrelux(console, script, "", tempDir("kill-img-at-w"));
    unsetenv("KX_KILL_AT");
    ASSERT_NE(killed.status, 0) << "the kill came";
    // Their driver mounts what the kill left (finishing a journalled step).
    Result mounted = run(quoted(pfsshell()) + " " + quoted(console + "/small.raw") + " 'mount +KILL' 'ls -l' 'cd KX' 'ls -l'");
    EXPECT_EQ(mounted.status, 0) << mounted.output;
    EXPECT_EQ(mounted.output.find("(!)"), std::string::npos) << mounted.output;
    Result again = runKestrelux(console, restart, "", tempDir("kill-img-again-w"));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("could not be settled"), std::string::npos) << again.output;
    std::map<std::string, std::string> now = theirKx(console + "/small.raw", tempDir("kill-img-tar"));
    for (int i = 0; i < 3; ++i) {
      const std::string& text = now[kTreeNames[i]];
      EXPECT_TRUE(text == treeText(i, false) || text == treeText(i, true))
          << kTreeNames[i] << " is neither old nor new (" << text.size() << " bytes)";
    }
    for (const auto& [name, text] : now) EXPECT_EQ(name.find(".~KX"), std::string::npos) << name << " left";
    fs::remove_all(fs::path(console).parent_path());
  }
}

}  // namespace

namespace {

// The files of a card image's folder in directory order, with their bytes.
std::vector<std::pair<std::string, std::string>> imageFolder(const std::string& image, const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  storage::CardImage card;
  if (!storage::imageLoad(card, std::vector<uint8_t>(image.begin(), image.end()))) return out;
  storage::ImageLookup at;
  std::vector<std::pair<storage::ImageRef, storage::ImageEntry>> list;
  if (storage::imageResolve(card, {folder}, at) < 0 || storage::imageList(card, at.ref, list) < 0) return out;
  for (const auto& [ref, e] : list) {
    std::string bytes(e.length(), '\0');
    const int got = storage::imageRead(card, ref, 0, reinterpret_cast<uint8_t*>(bytes.data()), e.length());
    bytes.resize(got < 0 ? 0 : (size_t)got);
    out.emplace_back(e.name(), bytes);
  }
  return out;
}

}  // namespace

// A settings save on a card image, killed at each change it makes to the
// image: after the next start the settings file is old or new, in its own
// slot between icon.sys and BOOT.ELF, no replacement name is left, and the
// emulator's card tool (mymcplus) finds nothing wrong but lost clusters.
TEST(KillImageCard, ASettingsSaveLeavesTheFileOldOrNewInItsSlot) {
  const std::string sample = makeFolderDiskConsole("killimg");
  fs::remove(sample + "/hdd0.raw");
  addToConfig(sample, "clock = 2026-02-03 04:05:06\nmc0 = boot.ps2\n");
  const CardDateTime made{0, 0, 0, 9, 1, 3, 2024};
  const std::string oldText = readFile(sample + "/mc0/BOOT/KESTRELUX.CNF");
  const std::string icon(964, 'i'), elf = readFile(sample + "/mc0/BOOT/BOOT.ELF");
  const std::string image = cardImageWith(
      {{"BOOT/icon.sys", icon, made}, {"BOOT/KESTRELUX.CNF", oldText, made}, {"BOOT/BOOT.ELF", elf, made}}, made);
  ASSERT_FALSE(image.empty());
  writeFile(sample + "/boot.ps2", image);
  const std::string script = kCases[0].script;

  const std::string whole = copyOf(sample, "killimg-ref");
  setenv("KX_KILL_AT", "count", 1);
  Result r = runKestrelux(whole, script, "", tempDir("killimg-ref-w"));
  unsetenv("KX_KILL_AT");
  ASSERT_EQ(r.status, 0) << r.output;
  const int points = mutationPoints(r.output);
  const auto after = imageFolder(readFile(whole + "/boot.ps2"), "BOOT");
  ASSERT_EQ(after.size(), 3u);
  const std::string newText = after[1].second;
  ASSERT_NE(newText, oldText) << "the run saves the settings";

  std::printf("image card settings save: %d kill points\n", points);
  const std::vector<int> kills = sweepPoints(points, "KX_KILL_SWEEP", {points * 2 / 3});
  const std::string tool = witness();
  for (int n : kills) {
    SCOPED_TRACE("killed at point " + std::to_string(n) + " of " + std::to_string(points));
    const std::string console = copyOf(sample, "killimg-at");
    setenv("KX_KILL_AT", std::to_string(n).c_str(), 1);
    Result killed = runKestrelux(console, script, "", tempDir("killimg-at-w"));
    unsetenv("KX_KILL_AT");
    ASSERT_NE(killed.status, 0) << "the kill came";
    Result again = runKestrelux(console, "wait 5\n", "", tempDir("killimg-again-w"));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("could not be settled"), std::string::npos) << again.output;
    const auto now = imageFolder(readFile(console + "/boot.ps2"), "BOOT");
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], (std::pair<std::string, std::string>{"icon.sys", icon}));
    EXPECT_EQ(now[1].first, "KESTRELUX.CNF");
    EXPECT_TRUE(now[1].second == oldText || now[1].second == newText) << "neither old nor new";
    EXPECT_EQ(now[2].first, "BOOT.ELF");
    EXPECT_TRUE(now[2].second == elf);
    if (!tool.empty()) {
      Ran check = runTool("'" + tool + "' '" + console + "/boot.ps2' check");
      std::istringstream lines(check.output);
      for (std::string line; std::getline(lines, line);)
        // The lost clusters are listed by number after their count.
        EXPECT_TRUE(line.find_first_not_of("0123456789 \r") == std::string::npos || line == "No errors found." ||
                    isLostClustersLine(line))
            << line;
    }
    fs::remove_all(fs::path(console).parent_path());
  }
}

// The kill point is an option of the command line only: the kill tests' own
// variable left in a user's environment kills nothing, and the settings save
// it would have stopped is made.
TEST(KillHook, TheVariableInTheEnvironmentAloneKillsNothing) {
  const std::string console = makeFolderDiskConsole("kill-env");
  fs::remove(console + "/hdd0.raw");
  const std::map<std::string, std::string> before = userFiles(console);
  const std::string w = tempDir("kill-env-w");
  writeFile(w + "/input.script", kCases[0].script);
  Result r = run("KX_KILL_AT=1 '" + std::string(KX_BINARY_DIR) + "/kestrelux' --headless --console '" + console +
                 "' --input '" + w + "/input.script'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(userFiles(console), before) << "the settings were saved";
  Result armed = run("'" + std::string(KX_BINARY_DIR) + "/kestrelux' --headless --console '" + console +
                     "' --input '" + w + "/input.script' --test-kill-at 1");
  EXPECT_NE(armed.status, 0) << "the option kills";
}
