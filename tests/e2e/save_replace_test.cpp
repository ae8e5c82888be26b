// A save replaced through the real program: onto a card (mcPaste of a
// backup folder, psuPaste of a PSU, a downloaded MAX file) on a card image
// and on a folder card, and a card save backed up onto the stick over an
// older backup. A card too short for both saves keeps the old one; a kill
// at any change leaves, after the next start, the old save or the new one
// (on the stick: every file old or new), no replacement name, and a card
// image the emulator's tool finds nothing wrong with but lost clusters.
//
// `make test` runs one kill point per case; KX_KILL_SWEEP=1 runs every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "browser/save_formats/lzari.h"
#include "browser/save_transfer.h"
#include "common/card_image_bytes.h"
#include "common/witness_tool.h"
#include "e2e/run_fixture.h"
#include "e2e/save_fixture.h"
#include "e2e/tree_fixture.h"
#include "platform/host/cards/card_image.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

using Files = SaveFiles;
const CardDateTime& kNewer = kSaveNewer;
const Files& kOld = kOldSave;
const Files& kNew = kNewSave;

// On "..": mcPaste (the second item) or psuPaste (the third), then OK to
// the question whether to replace the save there.
const std::string kMcPaste = "press r1\nwait 2\npress down\npress circle\nwait 4\npress circle\nwait 20\n";
const std::string kPsuPaste = "press r1\nwait 2\npress down\npress down\npress circle\nwait 4\npress circle\nwait 20\n";
// From the device list (on mass:) to mc1:/.
const std::string kToMc1 = "press triangle\nwait 2\npress up\npress up\npress up\npress circle\nwait 2\n";
// mass:/ lists .. APPS then the backup folder; its files come after the
// six folders.
const std::string kBackupOnStick = kOpen + "press down\npress down\npress down\npress down\npress circle\nwait 2\n";
const std::string kListMc1 = kOpen + "press down\npress circle\nwait 2\n";

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)(v >> (8 * i));
  return s;
}

std::string fixed(std::string s, size_t n) {
  s.resize(n, '\0');
  return s;
}

// A MAX Drive save as downloaded (header, CRC, one LZARI stream).
std::string maxSave(const Files& files) {
  std::string body;
  for (const auto& [name, data] : files) {
    body += le32((uint32_t)data.size()) + fixed(name, 32) + data;
    while ((body.size() + 8) % 16) body += '\0';
  }
  const std::vector<uint8_t> packed = packLzari(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  std::string out = "Ps2PowerSave" + le32(0) + fixed(kSave, 32) + fixed("Downloaded", 32) +
                    le32((uint32_t)packed.size() + 4) + le32((uint32_t)files.size()) + le32((uint32_t)body.size());
  out.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  const uint32_t crc = (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(out.data()), (uInt)out.size());
  out.replace(12, 4, le32(crc));
  return out;
}

Files sortedFiles(Files f) {
  std::sort(f.begin(), f.end());
  return f;
}

// Names, sizes and first bytes: what a failure prints instead of the bytes.
std::string describe(const Files& files) {
  std::string out;
  for (const auto& [name, data] : files)
    out += name + ":" + std::to_string(data.size()) + ":" + (data.empty() ? std::string() : data.substr(0, 1)) + " ";
  return out;
}

std::vector<std::string> mc1Root(const std::string& console, Card card) {
  std::vector<std::string> names;
  if (card == kImage) {
    for (const auto& [name, data] : imageFolder(readFile(console + "/card1.ps2"), "")) names.push_back(name);
  } else {
    for (const auto& e : fs::directory_iterator(console + "/mc1")) names.push_back(e.path().filename().string());
  }
  return names;
}

// What mymcplus check says beyond lost clusters; "" when nothing.
std::string checkComplaints(const std::string& image) {
  const std::string tool = witness();
  if (tool.empty()) return "";
  Ran check = runTool("'" + tool + "' '" + image + "' check");
  std::istringstream lines(check.output);
  std::string complaints;
  for (std::string line; std::getline(lines, line);)
    if (!(line.find_first_not_of("0123456789 \r") == std::string::npos || line == "No errors found." ||
          isLostClustersLine(line)))
      complaints += line + "\n";
  return complaints;
}

const std::string& sampleConsole() {
  static const std::string sample = [] {
    const std::string made = makeConsole("saverep");
    fs::remove(made + "/hdd0.raw");
    return made;
  }();
  return sample;
}

}  // namespace

// A card too short for the old and the new save side by side refuses the
// new one before anything is removed, and says why.
TEST(SaveReplaceNoRoom, ACardShortForBothSavesKeepsTheOldOne) {
  const Files big = {{"icon.sys", std::string(964, 'n')}, {"DATA", std::string(2u << 20, 'n')}};
  const Files bigOld = {{"icon.sys", std::string(964, 'o')}, {"DATA", std::string(2u << 20, 'o')}};
  const struct {
    const char* name;
    Card card;
    bool mcPaste;
  } cases[] = {{"image, mcPaste", kImage, true},
               {"folder card, mcPaste", kFolderCard, true},
               {"image, psuPaste", kImage, false},
               {"folder card, psuPaste", kFolderCard, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string console = copyOf(sampleConsole(), "saverep-room");
    // The old 2 MB save and 4 MB more: the new 2 MB fits where the old one
    // is, not beside it.
    putOldSave(console, c.card, bigOld, 4u << 20);
    if (c.mcPaste) putBackup(console + "/mass/" + kSave, big);
    else writeFile(console + "/mass/" + kSave + ".psu", psu(big));
    const std::string script = c.mcPaste ? kBackupOnStick + "press down\npress down\n" + kCopy + kToMc1 + kMcPaste
                                         : kBackupOnStick + "press down\npress down\npress down\npress down\npress down\n"
                                                            "press down\npress down\n" + kCopy + kToMc1 + kPsuPaste;
    const std::string w = tempDir("saverep-room-w");
    Result r = runKestrelux(console, script, "", w);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(readFile(w + "/trace.txt").find("Paste Failed: no room on the device"), std::string::npos);
    EXPECT_EQ(describe(sortedFiles(saveOnMc1(console, c.card))), describe(sortedFiles(bigOld)));
    EXPECT_TRUE(sortedFiles(saveOnMc1(console, c.card)) == sortedFiles(bigOld));
    for (const std::string& name : mc1Root(console, c.card)) EXPECT_EQ(name.find(".~KX"), std::string::npos) << name;
    if (c.card == kImage) {
      EXPECT_EQ(checkComplaints(console + "/card1.ps2"), "");
    }
    fs::remove_all(fs::path(console).parent_path());
  }
}

// A backup folder (or one taken back and forth) goes onto a card in the
// order its attribute file records, not the order the stick lists.
TEST(SaveReplaceOrder, McPasteOntoACardKeepsTheRecordedOrder) {
  const std::string console = copyOf(sampleConsole(), "saverep-order");
  putOldSave(console, kImage);
  putBackup(console + "/mass/" + kSave, kNew);
  Result r = runKestrelux(console, kBackupOnStick + "press down\npress down\n" + kCopy + kToMc1 + kMcPaste, "",
                          tempDir("saverep-order-w"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(describe(saveOnMc1(console, kImage)), describe(kNew));
  EXPECT_EQ(checkComplaints(console + "/card1.ps2"), "");
  fs::remove_all(fs::path(console).parent_path());
}

namespace {

enum Source { kMcPasteBackup, kPsuFile, kMaxFile, kBackupOntoStick };

struct KillCase {
  const char* name;
  Source source;
  Card card;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

const KillCase kCases[] = {
    {"McPasteOntoAnImage", kMcPasteBackup, kImage},  {"McPasteOntoAFolderCard", kMcPasteBackup, kFolderCard},
    {"PsuPasteOntoAnImage", kPsuFile, kImage},        {"PsuPasteOntoAFolderCard", kPsuFile, kFolderCard},
    {"MaxOntoAnImage", kMaxFile, kImage},             {"MaxOntoAFolderCard", kMaxFile, kFolderCard},
    {"McPasteOntoTheStick", kBackupOntoStick, kImage},
};

// The console before the run, the script, and the run that lists what
// the replacement used.
std::string setUp(const KillCase& c, std::string& script, std::string& restart) {
  const std::string console = copyOf(sampleConsole(), std::string("saverep-") + c.name);
  const std::string sevenDown = "press down\npress down\npress down\npress down\npress down\npress down\npress down\n";
  restart = kListMc1;
  switch (c.source) {
    case kMcPasteBackup:
      putOldSave(console, c.card);
      putBackup(console + "/mass/" + kSave, kNew);
      script = kBackupOnStick + "press down\npress down\n" + kCopy + kToMc1 + kMcPaste;
      break;
    case kPsuFile:
      putOldSave(console, c.card);
      writeFile(console + "/mass/" + kSave + ".psu", psu(kNew));
      script = kBackupOnStick + sevenDown + kCopy + kToMc1 + kPsuPaste;
      break;
    case kMaxFile:
      putOldSave(console, c.card);
      writeFile(console + "/mass/" + kSave + ".max", maxSave(kNew));
      script = kBackupOnStick + sevenDown + kCopy + kToMc1 + kPsuPaste;
      break;
    case kBackupOntoStick: {
      // The new save on a card image, the old backup on the stick.
      std::vector<CardImageFile> files;
      for (const auto& [name, data] : kNew) files.push_back({kSave + "/" + name, data, kNewer});
      writeFile(console + "/card1.ps2", cardImageWith(files, kNewer));
      addToConfig(console, "mc1 = card1.ps2\n");
      putBackup(console + "/mass/" + kSave, kOld);
      script = kListMc1 + "press down\n" + kCopy +
               "press triangle\nwait 2\npress down\npress down\npress down\npress circle\nwait 2\n" + kMcPaste;
      restart = kBackupOnStick + "press down\npress down\npress circle\nwait 2\n";
      break;
    }
  }
  return console;
}

// The stick's backup folder: every file by name.
Files backupOnStick(const std::string& console) { return pcFolder(console + "/mass/" + kSave); }

class SaveReplaceKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(SaveReplaceKill, TheOldSaveOrTheNewOneAfterEveryKill) {
  const KillCase& c = GetParam();
  std::string script, restart;
  const std::string base = setUp(c, script, restart);
  const bool stick = c.source == kBackupOntoStick;
  const Files before = stick ? backupOnStick(base) : sortedFiles(saveOnMc1(base, c.card));

  const std::string whole = copyOf(base, std::string("saverep-ref-") + c.name);
  setenv("KX_KILL_AT", "count", 1);
  Result r = runKestrelux(whole, script, "", tempDir("saverep-ref-w"));
  unsetenv("KX_KILL_AT");
  ASSERT_EQ(r.status, 0) << r.output;
  const int points = mutationPoints(r.output);
  ASSERT_GT(points, 3) << r.output;
  const Files after = stick ? backupOnStick(whole) : sortedFiles(saveOnMc1(whole, c.card));
  ASSERT_NE(describe(after), describe(before)) << "the run replaces the save";
  if (!stick) {
    EXPECT_EQ(describe(after), describe(sortedFiles(kNew)));
    // The card's order is the save's own, from the attribute file or the
    // save file.
    if (c.card == kImage) {
      EXPECT_EQ(describe(saveOnMc1(whole, kImage)), describe(kNew));
    }
  } else {
    const std::map<std::string, std::string> made(after.begin(), after.end());
    ASSERT_EQ(made.size(), 3u) << "the new files and the attribute file, no file of the old backup";
    for (const auto& [name, data] : kNew) EXPECT_TRUE(made.count(name) && made.at(name) == data) << name;
  }

  std::printf("%s: %d kill points\n", c.name, points);
  const std::vector<int> kills = sweepPoints(points, "KX_KILL_SWEEP", {points * 2 / 3});
  for (int n : kills) {
    SCOPED_TRACE("killed at point " + std::to_string(n) + " of " + std::to_string(points));
    const std::string console = copyOf(base, "saverep-at");
    setenv("KX_KILL_AT", std::to_string(n).c_str(), 1);
    Result killed = runKestrelux(console, script, "", tempDir("saverep-at-w"));
    unsetenv("KX_KILL_AT");
    ASSERT_NE(killed.status, 0) << "the kill came";
    Result again = runKestrelux(console, restart, "", tempDir("saverep-again-w"));
    ASSERT_EQ(again.status, 0) << again.output;
    if (stick) {
      std::map<std::string, std::string> old(before.begin(), before.end()), fresh(after.begin(), after.end());
      const Files now = backupOnStick(console);
      for (const auto& [name, text] : now) {
        EXPECT_EQ(name.find(".~KX"), std::string::npos) << name << " left";
        EXPECT_TRUE((old.count(name) && old[name] == text) || (fresh.count(name) && fresh[name] == text))
            << name << " is neither old nor new (" << text.size() << " bytes)";
      }
      // Nothing of the old backup is lost but what the new one leaves out.
      const std::map<std::string, std::string> there(now.begin(), now.end());
      for (const auto& [name, text] : before)
        if (fresh.count(name)) {
          EXPECT_TRUE(there.count(name)) << name << " is gone";
        }
    } else {
      const Files now = sortedFiles(saveOnMc1(console, c.card));
      EXPECT_TRUE(now == before || now == after) << "the save is neither old nor new: " << describe(now);
      for (const std::string& name : mc1Root(console, c.card)) EXPECT_EQ(name.find(".~KX"), std::string::npos) << name << " left";
    }
    if (c.card == kImage) {
      EXPECT_EQ(checkComplaints(console + "/card1.ps2"), "");
    }
    fs::remove_all(fs::path(console).parent_path());
  }
  fs::remove_all(fs::path(whole).parent_path());
  fs::remove_all(fs::path(base).parent_path());
}

INSTANTIATE_TEST_SUITE_P(Kill, SaveReplaceKill, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}  // namespace
