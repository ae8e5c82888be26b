// HDLoader game records through the game-information module: loading,
// damaged records, renaming and the stale game list.
#include <cstring>
#include <string>

#include "hdd_fixture.h"
#include "hddmanager/hdl_info.h"
#include "launcher/modules.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/files/storage_nodes.h"
#include "storage/storage.h"

namespace {
std::string recordName(const std::string& header) {
  return std::string(header.c_str() + 8, strnlen(header.c_str() + 8, 0xA4));
}
}  // namespace

class GameTest : public HddTest {
 protected:
  void SetUp() override {
    HddTest::SetUp();
    ASSERT_EQ(hddFormat(), 0);
    ASSERT_GT(hddMakeFilesystem(128, "HDLoader Settings", kHddGroupApplication), 0);
    put("hdd0/HDLoader Settings/gamelist.log", "list");
    addGame("PP.HDL.RACER", "Racer", 0x14);
    addGame("PP.HDL.PUZZLE", "Puzzle", 0x12);
    addGame("PP.HDL.QUIZ", "Quiz", 0x12);
    scanHddInformation();
  }
  int load(const char* name) { return loadHdlGameInfo(findHddPartition(name)); }
  std::string header(const char* partition) { return get(std::string("hdd0/") + partition + "/hdloader_header.bin"); }
};

TEST_F(GameTest, UnboundClientAnswersMinusOneWithoutCalling) {
  HdlGameInfo info;
  EXPECT_EQ(HdlGetGameInfo("PP.HDL.RACER", &info), -1);
  EXPECT_EQ(HdlRenameGame("Racer", "Other"), -1);
  EXPECT_EQ(recordName(header("PP.HDL.RACER")), "Racer");
}

TEST_F(GameTest, LoadingFillsTheRecordAndTheKind) {
  ASSERT_EQ(load("PP.HDL.RACER"), 0);
  const HddPartition* e = entry("PP.HDL.RACER");
  EXPECT_EQ(e->kind, kKindGameLoaded);
  EXPECT_STREQ(e->game.partition, "PP.HDL.RACER");
  EXPECT_STREQ(e->game.game, "Racer");
  EXPECT_STREQ(e->game.startup, "SLUS_000.01");
  EXPECT_EQ(e->game.discType, 1u);
  ASSERT_EQ(load("PP.HDL.PUZZLE"), 0);
  EXPECT_NE(entry("PP.HDL.PUZZLE")->game.discType, 1u);
  // A loaded entry is left alone.
  EXPECT_EQ(load("PP.HDL.RACER"), 0);
  // Partition names longer than the request's field never reach the module.
  HdlGameInfo info;
  EXPECT_EQ(HdlGetGameInfo(std::string(33, 'P').c_str(), &info), -1);
}

TEST_F(GameTest, DamagedRecordsShowTheModulesAnswerOrStayInTheirFields) {
  std::string record = header("PP.HDL.QUIZ");
  struct Case {
    const char* what;
    std::string content;
  } bad[] = {
      {"short", record.substr(0, 100)},
      {"wrong magic", "\x01\x02\x03\x04" + record.substr(4)},
  };
  for (const Case& c : bad) {
    put("hdd0/PP.HDL.QUIZ/hdloader_header.bin", c.content);
    trace.clear();
    script("wait 2\npress circle\n");
    EXPECT_NE(load("PP.HDL.QUIZ"), 0) << c.what;
    EXPECT_EQ(entry("PP.HDL.QUIZ")->kind, kKindGame) << c.what;
    EXPECT_TRUE(traced("HdlGetGameInfo(\"PP.HDL.QUIZ\",bf)")) << c.what;
    EXPECT_TRUE(traced("=> ")) << c.what;
  }
  // Names that fill their fields without an end and carry a "/".
  std::string full = record;
  for (size_t i = 0x08; i < 0xAC; ++i) full[i] = i == 0x10 ? '/' : 'G';
  for (size_t i = 0xAC; i < 0xEC; ++i) full[i] = 'S';
  put("hdd0/PP.HDL.QUIZ/hdloader_header.bin", full);
  ASSERT_EQ(load("PP.HDL.QUIZ"), 0);
  const HddPartition* e = entry("PP.HDL.QUIZ");
  EXPECT_EQ(strlen(e->game.game), 64u);
  EXPECT_EQ(e->game.game[8], '/');
  EXPECT_EQ(strlen(e->game.startup), 13u);
  EXPECT_STREQ(e->game.partition, "PP.HDL.QUIZ");
}

TEST_F(GameTest, RenameWritesTheRecordAndDropsTheGameList) {
  for (const char* p : {"PP.HDL.RACER", "PP.HDL.PUZZLE", "PP.HDL.QUIZ"}) ASSERT_EQ(load(p), 0);
  int racer = findHddPartition("PP.HDL.RACER");

  // The current name: only the progress line shows.
  EXPECT_EQ(renameHdlGame(racer, "Racer"), 0);
  EXPECT_TRUE(traced("Renaming Game..."));
  EXPECT_FALSE(traced("Game Renamed"));
  EXPECT_TRUE(exists("hdd0/HDLoader Settings/gamelist.log"));

  EXPECT_EQ(renameHdlGame(racer, "Racer Deluxe"), 0);
  EXPECT_EQ(recordName(header("PP.HDL.RACER")), "Racer Deluxe");
  EXPECT_STREQ(gHdd.parts[racer].game.game, "Racer Deluxe");
  EXPECT_STREQ(gHdd.parts[racer].name, "PP.HDL.RACER");  // the partition keeps its name
  EXPECT_FALSE(exists("hdd0/HDLoader Settings/gamelist.log"));
  EXPECT_TRUE(traced("Game Renamed"));
  EXPECT_STREQ(mountSlotName(0), "");

  // Two games to the same name: the second gets the first free suffix.
  EXPECT_EQ(renameHdlGame(findHddPartition("PP.HDL.PUZZLE"), "Same"), 0);
  EXPECT_EQ(renameHdlGame(findHddPartition("PP.HDL.QUIZ"), "Same"), 0);
  EXPECT_EQ(recordName(header("PP.HDL.QUIZ")), "Same1");

  // A later scan and load shows the new name.
  scanHddInformation();
  ASSERT_EQ(load("PP.HDL.RACER"), 0);
  EXPECT_STREQ(entry("PP.HDL.RACER")->game.game, "Racer Deluxe");
}

TEST_F(GameTest, RenameRefusalsChangeNothing) {
  for (const char* p : {"PP.HDL.RACER", "PP.HDL.PUZZLE"}) ASSERT_EQ(load(p), 0);
  std::string long32(32, 'N');
  ASSERT_EQ(renameHdlGame(findHddPartition("PP.HDL.PUZZLE"), long32.c_str()), 0);
  trace.clear();
  // A 32-character name that another game carries: refused before any call.
  EXPECT_EQ(renameHdlGame(findHddPartition("PP.HDL.RACER"), long32.c_str()), 0);
  EXPECT_TRUE(traced("Failed Renaming Game"));
  EXPECT_EQ(recordName(header("PP.HDL.RACER")), "Racer");
  // Longer than the record's name field: refused, never written.
  trace.clear();
  EXPECT_EQ(renameHdlGame(findHddPartition("PP.HDL.RACER"), std::string(64, 'X').c_str()), 0);
  EXPECT_TRUE(traced("Failed Renaming Game"));
  EXPECT_EQ(recordName(header("PP.HDL.RACER")), "Racer");
  EXPECT_EQ(HdlRenameGame("Racer", std::string(64, 'X').c_str()), -1);
  EXPECT_EQ(HdlRenameGame(std::string(64, 'X').c_str(), "Y"), -1);
}

TEST_F(GameTest, ModuleFailureIsShownAndTheNameKept) {
  ASSERT_EQ(load("PP.HDL.RACER"), 0);
  int racer = findHddPartition("PP.HDL.RACER");
  put("hdd0/PP.HDL.RACER/hdloader_header.bin", "damaged");  // the module cannot find the game now
  script("wait 2\npress circle\n");
  EXPECT_NE(renameHdlGame(racer, "New"), 0);
  // The failure message from the table; the module's raw call is no text for the user.
  EXPECT_FALSE(traced("HdlRenameGame(\"Racer\","));
  EXPECT_TRUE(traced("Failed Renaming Game"));
  EXPECT_STREQ(gHdd.parts[racer].game.game, "Racer");
  EXPECT_TRUE(exists("hdd0/HDLoader Settings/gamelist.log"));
}

TEST_F(GameTest, ModuleStartedAnewIsBoundAgain) {
  ASSERT_EQ(load("PP.HDL.RACER"), 0);
  EXPECT_TRUE(hdlInfoBound());
  gModules.hdlInfo = false;  // as after an IOP reset
  ASSERT_EQ(load("PP.HDL.PUZZLE"), 0);
  EXPECT_TRUE(hdlInfoBound());
  EXPECT_EQ(entry("PP.HDL.PUZZLE")->kind, kKindGameLoaded);
}

// Two games titled alike (the loader lets them be): Rename acts on the game
// under the cursor, found by its partition, and the other keeps its title.
TEST_F(GameTest, RenameOfOneOfTwoGamesTitledAlikeChangesThatOne) {
  addGame("PP.HDL.RACER2", "Racer", 0x14);
  scanHddInformation();
  ASSERT_EQ(load("PP.HDL.RACER"), 0);
  ASSERT_EQ(load("PP.HDL.RACER2"), 0);
  EXPECT_EQ(renameHdlGame(findHddPartition("PP.HDL.RACER2"), "Racer Two"), 0);
  EXPECT_TRUE(traced("Game Renamed"));
  EXPECT_EQ(recordName(header("PP.HDL.RACER2")), "Racer Two");
  EXPECT_EQ(recordName(header("PP.HDL.RACER")), "Racer");
  EXPECT_STREQ(entry("PP.HDL.RACER")->game.game, "Racer");
}
