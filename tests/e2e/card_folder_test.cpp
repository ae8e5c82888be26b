// The program on memory-card folders written by the console emulator: its
// settings and programs are found by their card names, and the emulator's
// index comes through untouched.
#include <gtest/gtest.h>

#include <utility>

#include "common/card_image_bytes.h"
#include "common/witness_tool.h"
#include "e2e/run_fixture.h"
#include "platform/host/cards/card_image.h"
#include "platform/host/files/storage_nodes.h"

using namespace e2e;

TEST(CardFolder, StartsWithSettingsAndProgramsOnAnEmulatorWrittenCard) {
  std::string console = makeConsole("emucard");
  run("rm -f '" + console + "/mc0/BOOT/KESTRELUX.CNF'");
  const std::string sjis("\x83\x51\x81\x5B\x83\x80", 6);  // a Shift-JIS name, one trail byte "["
  const std::string index =
      "{$ROOT: {timeCreated: 1709327700, timeModified: 1709327702}, KESTRELUX.CNF: {order: 2, timeCreated: "
      "1709327700, timeModified: 1709327701}, '" + sjis + ".ELF': {order: 1, timeCreated: 1709327700, "
      "timeModified: 1709327703}, LOST: {order: 3, timeCreated: 1, timeModified: 2}}";
  const std::string folder = console + "/mc0/SYS-CONF";
  run("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  writeFile(folder + "/_pcsx2_index", index);
  writeFile(folder + "/KESTRELUX.CNF",
            "CNF_version = 3\r\nLK_Cross_E1 = mc0:/SYS-CONF/" + sjis + ".ELF\r\n");
  run("cp '" + std::string(KX_BINARY_DIR) + "/hello-elf' '" + folder + "/" + sjis + ".ELF'");
  std::string w = tempDir("emucard");
  Result r = runKestrelux(console, "wait 5\npress cross\nwait 30\n", "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  // Cross is bound only by the settings file on the card: its launch shows it was read.
  EXPECT_NE(r.output.find("loader: start \"mc0:/SYS-CONF/" + sjis + ".ELF\""), std::string::npos) << r.output;
  EXPECT_EQ(readFile(folder + "/_pcsx2_index"), index);
}

TEST(CardFolder, ABrowserDeleteInAnEmulatorWrittenSaveKeepsTheOtherRecords) {
  std::string console = makeConsole("emudel");
  const std::string folder = console + "/mc1/BESLES-50000EMU";
  run("mkdir -p '" + folder + "'");
  for (const char* f : {"A.DAT", "B.DAT", "C.DAT"}) writeFile(folder + "/" + f, std::string(100, f[0]));
  const std::string root = "$ROOT: {timeCreated: 1709327700, timeModified: 1709327702, extra: kept}";
  const std::string a = "A.DAT: {order: 3, timeCreated: 1709327700, timeModified: 1709327701}";
  const std::string c = "C.DAT: {order: 1, timeCreated: 1709327600, timeModified: 1709327603}";
  writeFile(folder + "/_pcsx2_index",
            "{" + root + ", " + a + ", B.DAT: {order: 2, timeCreated: 1, timeModified: 2}, " + c + "}");
  // The browser: mc1:/, the save (after ../ and the puzzle save), B.DAT (the
  // middle one of three, after ../), Delete (third enabled item) and OK.
  std::string w = tempDir("emudel");
  Result r = runKestrelux(console,
                          "wait 5\npress circle\nwait 5\npress down\npress circle\nwait 3\npress down\npress down\n"
                          "press circle\nwait 3\npress down\npress down\nscreenshot save\npress r1\nwait 2\n"
                          "press down\npress down\npress circle\nwait 2\npress circle\nwait 5\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(run("test -e '" + folder + "/B.DAT'").status == 0) << readFile(w + "/trace.txt");
  const std::string after = readFile(folder + "/_pcsx2_index");
  for (const std::string& record : {root, a, c}) EXPECT_NE(after.find(record), std::string::npos) << after;
  EXPECT_EQ(after.find("B.DAT: {order: 2"), std::string::npos) << after;
}

namespace {
// The settings screen: Configure, toggle "Show launch titles", OK.
const char* const kSettingsSave =
    "wait 5\npress select\nwait 5\npress right\npress circle\nwait 2\npress right\npress circle\nwait 10\n";
// 2026-02-03 04:05:06 on the console's clock, stored as the card's fields read as UTC.
const int64_t kClockStored = 1770091506;
}  // namespace

// The emulator's BOOT/ lists icon.sys, KESTRELUX.CNF, BOOT.ELF in that order;
// saving the settings replaces KESTRELUX.CNF, which keeps its place and its
// creation time and gets the save's modification time.
TEST(CardFolder, ASettingsSaveKeepsTheFilesPlaceInAnEmulatorWrittenFolder) {
  std::string console = makeConsole("emuboot");
  addToConfig(console, "clock = 2026-02-03 04:05:06\n");
  const std::string folder = console + "/mc0/BOOT";
  writeFile(folder + "/icon.sys", std::string(964, 'i'));
  run("rm -rf '" + folder + "/_pcsx2_meta' '" + folder + "/ELISA100.FNT'");
  writeFile(folder + "/_pcsx2_index",
            "{$ROOT: {timeCreated: 1709327700, timeModified: 1709327702}, icon.sys: {order: 1, timeCreated: "
            "1709327700, timeModified: 1709327701}, KESTRELUX.CNF: {order: 2, timeCreated: 1709327600, "
            "timeModified: 1709327603}, BOOT.ELF: {order: 3, timeCreated: 1709327500, timeModified: 1709327504}}");
  const std::string before = readFile(folder + "/KESTRELUX.CNF");
  Result r = runKestrelux(console, kSettingsSave, "", tempDir("emuboot"));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(readFile(folder + "/KESTRELUX.CNF"), before) << "the settings were saved";

  storage::forgetIndexCache();
  storage::FolderIndex index = storage::readIndex(folder);
  ASSERT_EQ(index.files.size(), 3u) << readFile(folder + "/_pcsx2_index");
  const struct {
    const char* name;
    uint32_t order;
    int64_t created;
  } expect[] = {{"icon.sys", 1, 1709327700}, {"KESTRELUX.CNF", 2, 1709327600}, {"BOOT.ELF", 3, 1709327500}};
  for (const auto& e : expect) {
    const storage::IndexRecord* rec = index.find(e.name);
    ASSERT_TRUE(rec) << e.name;
    EXPECT_EQ(rec->order, e.order) << e.name;
    EXPECT_EQ(rec->created, e.created) << e.name;
  }
  const int64_t modified = index.find("KESTRELUX.CNF")->modified;
  EXPECT_GE(modified, kClockStored);
  EXPECT_LT(modified, kClockStored + 120) << "modified when the settings were saved";
}

// The same on a card image: the new file takes the old entry's slot, and the
// emulator's card tool (mymcplus, the outside witness) lists the folder in
// that order and finds the card clean.
TEST(CardFolder, ASettingsSaveKeepsTheFilesSlotOnACardImage) {
  std::string console = makeConsole("imgboot");
  addToConfig(console, "clock = 2026-02-03 04:05:06\nmc0 = boot.ps2\n");
  const CardDateTime made{0, 0, 0, 9, 1, 3, 2024}, created{0, 20, 10, 8, 2, 3, 2024};
  const std::string settings = readFile(console + "/mc0/BOOT/KESTRELUX.CNF");
  const std::string image = cardImageWith({{"BOOT/icon.sys", std::string(964, 'i'), made},
                                           {"BOOT/KESTRELUX.CNF", settings, created},
                                           {"BOOT/BOOT.ELF", readFile(console + "/mc0/BOOT/BOOT.ELF"), made}},
                                          made);
  ASSERT_FALSE(image.empty());
  writeFile(console + "/boot.ps2", image);
  Result r = runKestrelux(console, kSettingsSave, "", tempDir("imgboot"));
  ASSERT_EQ(r.status, 0) << r.output;

  storage::CardImage after;
  const std::string bytes = readFile(console + "/boot.ps2");
  ASSERT_TRUE(storage::imageLoad(after, std::vector<uint8_t>(bytes.begin(), bytes.end())));
  std::vector<std::string> names;
  storage::ImageLookup at;
  ASSERT_EQ(storage::imageResolve(after, {"BOOT"}, at), 0);
  std::vector<std::pair<storage::ImageRef, storage::ImageEntry>> list;
  ASSERT_EQ(storage::imageList(after, at.ref, list), 0);
  for (const auto& [ref, e] : list) names.push_back(e.name());
  EXPECT_EQ(names, (std::vector<std::string>{"icon.sys", "KESTRELUX.CNF", "BOOT.ELF"}));
  ASSERT_EQ(list.size(), 3u);
  const storage::ImageEntry& cnf = list[1].second;
  EXPECT_EQ(cnf.created().year, 2024);
  EXPECT_EQ(cnf.created().hour, 8);
  EXPECT_EQ(cnf.created().min, 10);
  EXPECT_EQ(cnf.modified().year, 2026);
  EXPECT_EQ(cnf.modified().month, 2);
  EXPECT_EQ(cnf.modified().hour, 4);
  EXPECT_NE(cnf.length(), settings.size()) << "the settings were saved";

  const std::string tool = witness();
  if (tool.empty()) GTEST_SKIP() << "mymcplus-run not found (set KX_MYMCPLUS to its path)";
  Ran check = runTool("'" + tool + "' '" + console + "/boot.ps2' check");
  EXPECT_EQ(check.status, 0) << check.output;
  Ran ls = runTool("'" + tool + "' '" + console + "/boot.ps2' ls BOOT");
  const size_t icon = ls.output.find("icon.sys"), cnfAt = ls.output.find("KESTRELUX.CNF"),
               elf = ls.output.find("BOOT.ELF");
  ASSERT_NE(cnfAt, std::string::npos) << ls.output;
  EXPECT_LT(icon, cnfAt) << ls.output;
  EXPECT_LT(cnfAt, elf) << ls.output;
}
