// The real program with one write, sync, rename or close of the virtual
// console failing once (console.cfg's fail_once) while it goes on: after the
// next start every file that was there holds its old or its new content, a
// new file is whole or absent, the operation tells of a failure exactly when
// it did not complete, and the outside tools find the images clean.
//
// `make test` tries one failing call per case; KX_FAULT_SWEEP=1 tries every
// write, sync, rename and close the case makes (docs/crash-safety.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/card_image_bytes.h"
#include "common/image_partition.h"
#include "common/witness_tool.h"
#include "e2e/run_fixture.h"
#include "e2e/tree_fixture.h"
#include "e2e/save_fixture.h"
#include "platform/host/cards/card_image.h"
#include "platform/host/disks/pfs_image.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

const std::string kSettingsSave =
    "wait 5\npress select\nwait 5\npress right\npress circle\nwait 2\npress right\npress circle\nwait 10\n";
constexpr int64_t kMade = 1767225600;



// Every user file of the console folder (not the virtual console's own
// records, nor the images, which their own readers judge).
Files folderFiles(const std::string& console) {
  Files out;
  for (auto it = fs::recursive_directory_iterator(console); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || name.rfind("_pcsx2_", 0) == 0 || name == "virtual-hard-disk-partition-table.txt" ||
        ext == ".raw" || ext == ".ps2")
      continue;
    out[fs::relative(it->path(), console).string()] = readFile(it->path().string());
  }
  return out;
}

// The folder files and the files of mc0's image folder BOOT, in the card's
// order (the order is part of what must survive).
Files cardImageFiles(const std::string& console) {
  Files out = folderFiles(console);
  const std::string bytes = readFile(console + "/boot.ps2");
  storage::CardImage card;
  if (!storage::imageLoad(card, std::vector<uint8_t>(bytes.begin(), bytes.end()))) return out;
  storage::ImageLookup at;
  std::vector<std::pair<storage::ImageRef, storage::ImageEntry>> list;
  if (storage::imageResolve(card, {"BOOT"}, at) < 0 || storage::imageList(card, at.ref, list) < 0) return out;
  int slot = 0;
  for (const auto& [ref, e] : list) {
    std::string text(e.length(), '\0');
    const int got = storage::imageRead(card, ref, 0, reinterpret_cast<uint8_t*>(text.data()), e.length());
    text.resize(got < 0 ? 0 : (size_t)got);
    out["boot.ps2:BOOT/" + std::to_string(slot++) + ":" + e.name()] = text;
  }
  return out;
}


// The folder files and +KILL/KX/ of the disk image, as pfsshell's tar reads it.
Files pfsImageFiles(const std::string& console) {
  Files out = folderFiles(console);
  const std::string work = tempDir("fault-tar");
  fs::create_directories(work + "/x");
  Result t = run(quoted(pfsshell()) + " --tar " + quoted(console + "/small.raw") + " +KILL " +
                 quoted(work + "/k.tar") + " && tar -xf " + quoted(work + "/k.tar") + " -C " + quoted(work + "/x"));
  EXPECT_EQ(t.status, 0) << t.output;
  if (fs::exists(work + "/x/+KILL/KX"))
    for (auto& e : fs::directory_iterator(work + "/x/+KILL/KX"))
      out["small.raw:KX/" + e.path().filename().string()] = readFile(e.path().string());
  fs::remove_all(work);
  return out;
}

// What mymcplus check finds wrong in a card image ("" when nothing).
std::string cardWitness(const std::string& image) {
  const std::string tool = witness();
  if (tool.empty()) return "";
  Ran check = runTool(quoted(tool) + " " + quoted(image) + " check");
  std::istringstream in(check.output);
  std::string wrong;
  for (std::string line; std::getline(in, line);)
    if (!(line.find_first_not_of("0123456789 \r") == std::string::npos || line == "No errors found." ||
          isLostClustersLine(line)))
      wrong += line + "\n";
  return wrong;
}
std::string cardImageWitness(const std::string& console) { return cardWitness(console + "/boot.ps2"); }
std::string mc1ImageWitness(const std::string& console) { return cardWitness(console + "/card1.ps2"); }

// One entry for a whole save (its names, sizes and bytes in the order
// given): the save must come out wholly old or wholly new.
std::string wholeSave(const SaveFiles& files) {
  std::string out;
  for (const auto& [name, data] : files) out += name + ":" + std::to_string(data.size()) + ":" + data + "\n";
  return out;
}

// The folder files, and mc1's image card1.ps2: the names in its root (no
// replacement name may stay there) and the files of its folder KX in the
// card's order.
Files mc1ImageFiles(const std::string& console) {
  Files out = folderFiles(console);
  const std::string image = readFile(console + "/card1.ps2");
  std::string root;
  for (const auto& [name, data] : imageFolder(image, "")) root += name + "\n";
  out["card1.ps2:/"] = root;
  int slot = 0;
  for (const auto& [name, data] : imageFolder(image, "KX")) out["card1.ps2:KX/" + std::to_string(slot++) + ":" + name] = data;
  return out;
}

// The save on mc1 as one entry, with the rest of the console's files.
Files saveOnImageFiles(const std::string& console) {
  Files out = mc1ImageFiles(console);
  out["card1.ps2:" + kSave] = wholeSave(saveOnMc1(console, kImage));
  return out;
}
Files saveOnFolderCardFiles(const std::string& console) {
  Files out;
  for (const auto& [path, text] : folderFiles(console))
    if (path.rfind("mc1/" + kSave + "/", 0) != 0) out[path] = text;
  out["mc1/" + kSave] = wholeSave(saveOnMc1(console, kFolderCard));
  return out;
}

std::string pfsImageWitness(const std::string& console) {
  Result ls = run(quoted(pfsshell()) + " " + quoted(console + "/small.raw") + " 'mount +KILL' 'ls -l' 'cd KX' 'ls -l'");
  if (ls.status != 0 || ls.output.find("(!)") != std::string::npos) return ls.output;
  return "";
}

struct FaultCase {
  const char* name;
  void (*setup)(const std::string& console);
  std::string script;
  std::string restart;  // lists the folders the operation used
  std::vector<std::string> failureWords;
  Files (*files)(const std::string& console);
  std::string (*witness)(const std::string& console);  // null: none
  std::string (*tool)();  // the outside tool the witness runs ("" when missing); null: none
};

// mass:/NEW/KX copied, pasted into mass:/ over mass:/KX.
const std::string kPasteOnStick = kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 6) +
                                  "press circle\nwait 2\npress down\n" + kCopy + "press triangle\nwait 2\n" +
                                  lines("press up", 6) + kPasteMerging;
// mass:/NEW/KX copied, pasted into mc1:/ over mc1:/KX.
const std::string kPasteOnMc1 = kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 5) +
                                "press circle\nwait 2\npress down\n" + kCopy + "press triangle\nwait 2\npress triangle\n" +
                                "wait 2\npress up\npress up\npress up\npress circle\nwait 2\n" + kPasteMerging;
const std::string kListMc1 = kOpen + "press down\npress circle\nwait 2\n";
const std::string kListStick =
    kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 4) + "press circle\nwait 2\n";

void smallImage(const std::string& c) {
  ImagePartition p;
  ASSERT_EQ(makeImageWithPartition(c + "/small.raw", 3, "+KILL", 128, kMade, p), 0);
  storage::PfsRef dir, file;
  ASSERT_EQ(storage::pfsCreate(p.vol, p.vol.root, "KX", true, kMade, dir), 0);
  for (int f = 0; f < 3; ++f) {
    const std::string text = treeText(f, false);
    ASSERT_EQ(storage::pfsCreate(p.vol, dir, kTreeNames[f], false, kMade, file), 0);
    ASSERT_EQ(storage::pfsWriteFile(p.vol, file, 0, text.data(), (uint32_t)text.size()), (int)text.size());
  }
  putTree(c + "/mass/NEW/KX", true);
  addToConfig(c, "hdd0 = small.raw\n");
}

const FaultCase kCases[] = {
    {"SettingsSaveOnAFolderCard", [](const std::string&) {}, kSettingsSave, "wait 5\n",
     {"Failed writing", "Failed To Save", "Saved Failed"}, folderFiles, nullptr, nullptr},
    {"SettingsSaveOnACardImage",
     [](const std::string& c) {
       const CardDateTime made{0, 0, 0, 9, 1, 3, 2024};
       const std::string image = cardImageWith({{"BOOT/icon.sys", std::string(964, 'i'), made},
                                                {"BOOT/KESTRELUX.CNF", readFile(c + "/mc0/BOOT/KESTRELUX.CNF"), made},
                                                {"BOOT/BOOT.ELF", readFile(c + "/mc0/BOOT/BOOT.ELF"), made}},
                                               made);
       ASSERT_FALSE(image.empty());
       writeFile(c + "/boot.ps2", image);
       addToConfig(c, "clock = 2026-02-03 04:05:06\nmc0 = boot.ps2\n");
     },
     kSettingsSave, "wait 5\n", {"Failed writing", "Failed To Save", "Saved Failed"}, cardImageFiles,
     cardImageWitness, witness},
    {"EditorSaveOnTheStick",
     [](const std::string& c) {
       std::string text;
       for (int i = 0; text.size() < 120000; ++i) text += "line of a save that meets a failing call " + std::to_string(i) + "\r\n";
       writeFile(c + "/mass/DOCS/README.TXT", text);
     },
     // The editor (L2): Open mass:/DOCS/README.TXT, type one character, Save.
     "wait 5\npress l2\nwait 10\npress down\npress circle\nwait 5\n" + lines("press down", 4) +
         "press circle\nwait 5\npress down\npress down\npress circle\nwait 5\npress down\npress down\n"
         "press circle\nwait 5\npress select\npress circle\npress select\nwait 2\npress r1\nwait 3\n" +
         lines("press down", 3) + "press circle\nwait 10\n",
     kOpen + lines("press down", 4) + "press circle\nwait 2\npress down\npress down\npress circle\nwait 2\n",
     {"Failed Saving File"}, folderFiles, nullptr, nullptr},
    {"PasteOverFilesOnTheStick",
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       putTree(c + "/mass/KX", false);
     },
     kPasteOnStick, kListStick, {"Paste Failed"}, folderFiles, nullptr, nullptr},
    {"PasteOverFilesOnAPartition",
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       putTree(c + "/hdd0/__net/KX", false);
     },
     kPasteKxOntoPartition, kListPartitionKx,
     {"Paste Failed"}, folderFiles, nullptr, nullptr},
    {"PasteOverFilesOnAnImagePartition", smallImage,
     kOpen + lines("press down", 4) + "press circle\nwait 2\n" + lines("press down", 5) +
         "press circle\nwait 2\npress down\n" + kCopy + "press triangle\nwait 2\npress triangle\nwait 2\npress up\npress up\n" +
         "press circle\nwait 2\n" + lines("press down", 6) + "press circle\nwait 2\n" + kPasteMerging,
     kOpen + "press down\npress down\npress circle\nwait 2\n" + lines("press down", 6) +
         "press circle\nwait 2\npress down\npress circle\nwait 2\n",
     {"Paste Failed"}, pfsImageFiles, pfsImageWitness, pfsshell},
    // The network host, whose root is its list file (elflist.txt), not a
    // folder: pasted into host:/TOOLS/ over its KX.
    {"PasteOverFilesOnTheHost",
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       putTree(c + "/host/TOOLS/KX", false);
     },
     kPasteKxOntoHostTools, kListHostToolsKx,
     {"Paste Failed"}, folderFiles, nullptr, nullptr},
    // mass:/NEW/KX pasted into mc1:/ over its KX, on the folder card and on
    // a card image.
    {"PasteOverFilesOnAFolderCard",
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       putTree(c + "/mc1/KX", false);
     },
     kPasteOnMc1, kListMc1 + "press down\npress down\npress circle\nwait 2\n", {"Paste Failed"}, folderFiles,
     nullptr, nullptr},
    {"PasteOverFilesOnACardImage",
     [](const std::string& c) {
       putTree(c + "/mass/NEW/KX", true);
       std::vector<CardImageFile> files;
       for (int i = 0; i < 3; ++i) files.push_back({std::string("KX/") + kTreeNames[i], treeText(i, false), kSaveMade});
       const std::string image = cardImageWith(files, kSaveMade);
       ASSERT_FALSE(image.empty());
       writeFile(c + "/card1.ps2", image);
       addToConfig(c, "mc1 = card1.ps2\n");
     },
     kPasteOnMc1, kListMc1 + "press down\npress circle\nwait 2\n", {"Paste Failed"}, mc1ImageFiles, mc1ImageWitness,
     witness},
    // A save replaced on mc1: the backup folder mass:/BASLUS-20777KX by
    // mcPaste, or mass:/BASLUS-20777KX.psu by psuPaste.
    {"McPasteOverASaveOnACardImage",
     [](const std::string& c) {
       putOldSave(c, kImage);
       putBackup(c + "/mass/" + kSave, kNewSave);
     },
     mcPasteBackupOntoMc1(), listMc1(), {"Paste Failed"}, saveOnImageFiles, mc1ImageWitness, witness},
    {"McPasteOverASaveOnAFolderCard",
     [](const std::string& c) {
       putOldSave(c, kFolderCard);
       putBackup(c + "/mass/" + kSave, kNewSave);
     },
     mcPasteBackupOntoMc1(), listMc1(), {"Paste Failed"}, saveOnFolderCardFiles, nullptr, nullptr},
    {"PsuPasteOverASaveOnACardImage",
     [](const std::string& c) {
       putOldSave(c, kImage);
       writeFile(c + "/mass/" + kSave + ".psu", psu(kNewSave));
     },
     psuPasteOntoMc1(), listMc1(), {"Paste Failed"}, saveOnImageFiles, mc1ImageWitness, witness},
    {"PsuPasteOverASaveOnAFolderCard",
     [](const std::string& c) {
       putOldSave(c, kFolderCard);
       writeFile(c + "/mass/" + kSave + ".psu", psu(kNewSave));
     },
     psuPasteOntoMc1(), listMc1(), {"Paste Failed"}, saveOnFolderCardFiles, nullptr, nullptr},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

bool toldFailure(const std::string& trace, const FaultCase& c) {
  for (const std::string& w : c.failureWords)
    if (trace.find(w) != std::string::npos) return true;
  return false;
}

class FaultRun : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultRun, OneFailingCallLeavesEveryFileOldOrNewAndIsTold) {
  const FaultCase& c = GetParam();
  if (c.tool && c.tool().empty())
    GTEST_SKIP() << "the witness tool is not found (set KX_PFSSHELL or KX_MYMCPLUS to its path)";
  static const std::string sample = [] {
    const std::string made = makeFolderDiskConsole("fault");
    fs::remove(made + "/hdd0.raw");
    return made;
  }();
  const std::string base = copyOf(sample, std::string("fault-") + c.name);
  c.setup(base);
  const Files before = c.files(base);

  const std::string whole = copyOf(base, "fault-ref");
  setFailOnce(whole, "count");
  const std::string refWork = tempDir("fault-ref-w");
  Result r = runKestrelux(whole, c.script, "", refWork);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(toldFailure(readFile(refWork + "/trace.txt"), c)) << "the run without a fault succeeds";
  const int points = faultPoints(r.output, "any");
  ASSERT_GT(points, 2) << r.output;
  setFailOnce(whole, "");
  ASSERT_EQ(runKestrelux(whole, c.restart, "", tempDir("fault-ref-again")).status, 0);
  const Files after = c.files(whole);
  ASSERT_NE(after, before) << "the run changes files";

  std::printf("%s: %d writes, syncs, renames and closes (%d writes, %d syncs, %d renames, %d closes)\n", c.name,
              points, faultPoints(r.output, "write"), faultPoints(r.output, "sync"), faultPoints(r.output, "rename"),
              faultPoints(r.output, "close"));
  const std::vector<int> faults = sweepPoints(points, "KX_FAULT_SWEEP", {points / 2});
  int failedRuns = 0;
  for (int n : faults) {
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(points) + " failed");
    const std::string console = copyOf(base, "fault-at");
    // An I/O error for a write, a sync, a rename and a close alike.
    setFailOnce(console, "any " + std::to_string(n) + " -5");
    const std::string w = tempDir("fault-at-w");
    Result failed = runKestrelux(console, c.script, "", w);
    ASSERT_EQ(failed.status, 0) << failed.output;
    const bool told = toldFailure(readFile(w + "/trace.txt"), c);
    setFailOnce(console, "");
    Result again = runKestrelux(console, c.restart, "", tempDir("fault-again-w"));
    ASSERT_EQ(again.status, 0) << again.output;
    const Files now = c.files(console);
    for (const auto& [path, old] : before) {
      if (!after.count(path)) continue;  // one the operation itself removes
      if (!now.count(path)) {
        ADD_FAILURE() << path << " is gone";
        continue;
      }
      EXPECT_TRUE(now.at(path) == old || now.at(path) == after.at(path))
          << path << " is neither old nor new (" << now.at(path).size() << " bytes)";
    }
    for (const auto& [path, text] : now)
      if (!before.count(path)) {
        EXPECT_TRUE(after.count(path)) << path << " is no file the operation makes";
        if (after.count(path)) {
          EXPECT_EQ(text, after.at(path)) << path << " was left cut short";
        }
      }
    for (const auto& [path, text] : now) EXPECT_EQ(path.find(".~KX"), std::string::npos) << path << " left";
    EXPECT_EQ(told, now != after) << (told ? "told of a failure, yet everything is new"
                                           : "told of no failure, yet not everything is new");
    if (c.witness) {
      EXPECT_EQ(c.witness(console), "");
    }
    failedRuns += told;
    fs::remove_all(fs::path(console).parent_path());
  }
  std::printf("%s: %d of %zu tried calls failed the operation\n", c.name, failedRuns, faults.size());
}

INSTANTIATE_TEST_SUITE_P(Fault, FaultRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
