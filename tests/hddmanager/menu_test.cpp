// The partition menu's rules, the size chooser, unique names and the list
// cursor.
#include <cstring>

#include "hdd_fixture.h"
#include "hddmanager/hdd_manager.h"
#include "hddmanager/partition_ops.h"
#include "platform/hdd.h"
#include "ui/input.h"

namespace {
// A bare entry for the menu rules: only name, group (derived from the name) and kind are set.
HddPartition makeEntry(const char* name, int kind) {
  HddPartition e{};
  snprintf(e.name, sizeof e.name, "%s", name);
  e.group = hddGroupOf(name);
  e.kind = kind;
  return e;
}

// One letter per action, in action order, or '-' where partitionMenuEnabled leaves it off; an
// unloaded game gives "CR--F".
std::string enabledLetters(const HddPartition* e) {
  bool on[kActionCount];
  partitionMenuEnabled(e, on);
  std::string s;
  for (int j = 0; j < kActionCount; ++j) s += on[j] ? "CRNEF"[j] : '-';
  return s;
}
}  // namespace

TEST(PartitionMenu, EnablingRules) {
  struct Case {
    const char* name;
    int kind;
    const char* want;  // Create Remove reNeme Expand Format
  } cases[] = {
      {"__common", kKindFileSystem, "C---F"},
      {"__mbr", kKindReserved, "C---F"},
      {"+DATA", kKindFileSystem, "CRNEF"},
      {"+DAMAGED", kKindInaccessible, "CRNEF"},
      {"APP", kKindFileSystem, "CR-EF"},
      {"PP.HDL.SLUS_200.05", kKindGame, "CR--F"},
      {"PP.HDL.SLUS_200.05", kKindGameLoaded, "CRN-F"},
  };
  // The rules read gHdd.connected and gHdd.formatted, so both are set here and gHdd is cleared
  // afterwards.
  gHdd = HddInfo{};
  gHdd.connected = gHdd.formatted = 1;
  for (const Case& c : cases) {
    HddPartition e = makeEntry(c.name, c.kind);
    EXPECT_EQ(enabledLetters(&e), c.want) << c.name << " kind " << c.kind;
  }
  EXPECT_EQ(enabledLetters(nullptr), "C---F");  // nothing under the cursor
  // An unformatted disk can only be formatted; with no disk (an image file
  // that is missing or empty) nothing is offered.
  gHdd.formatted = 0;
  EXPECT_EQ(enabledLetters(nullptr), "----F");
  gHdd.connected = 0;
  EXPECT_EQ(enabledLetters(nullptr), "-----");
  gHdd = HddInfo{};
}

TEST(SizeChooser, Keys) {
  gInput = InputState{};
  struct Case {
    int v, start;
    uint32_t press;
    int want;
  } cases[] = {
      {32640, 128, kPadRight, 32768},
      {32768, 128, kPadRight, 32768},
      {512, 128, kPadR1, 1024},
      {1024, 128, kPadR1, 2048},
      {32000, 128, kPadR1, 32768},
      {1024, 128, kPadL1, 128},
      {2048, 128, kPadL1, 1024},
      {128, 128, kPadLeft, 128},
      {256, 128, kPadLeft, 128},
      {4096, 4096, kPadLeft, 4096},
      {40960, 40960, kPadRight, 40960},  // already past the largest size: stays
      {512, 128, kPadCircle, kSizeConfirmed},
      {512, 128, kPadCross, kSizeCancelled},
      {512, 128, kPadTriangle, kSizeCancelled},
      {512, 128, kPadUp, 512},
  };
  // Right adds 128 up to 32768. R1 from 512 lands on 1024, not 1536, and from 32000 stops at
  // 32768. Left and L1 never go below start, so 256 with start 128 returns 128, and Up changes
  // nothing.
  for (const Case& c : cases)
    EXPECT_EQ(nextPartitionSize(c.v, c.start, c.press), c.want) << c.v << " " << c.start << " " << c.press;
  // swapKeys exchanges the confirm and cancel buttons.
  gInput.swapKeys = 1;
  EXPECT_EQ(nextPartitionSize(512, 128, kPadCross), kSizeConfirmed);
  EXPECT_EQ(nextPartitionSize(512, 128, kPadCircle), kSizeCancelled);
  gInput = InputState{};
  // For 128 MB the thumb is 96 left of the given position 320; at 32768 MB it is 152 further
  // right.
  EXPECT_EQ(partitionSizeThumb(320, 128), 320 - 96);
  EXPECT_EQ(partitionSizeThumb(320, 32768), 320 - 96 + 152);
}

TEST_F(HddTest, SizeChooserAndMenuFromThePad) {
  // 128 steps to 256 with Right, to 1024 and 2048 with R1, and back to 1024 with L1. Circle then
  // confirms 1024, and the 2048 MB reading is drawn along the way.
  script("press right\npress r1\npress r1\npress l1\npress circle\n");
  EXPECT_EQ(choosePartitionSize(128), 1024);
  EXPECT_TRUE(traced("2048 MB"));
  EXPECT_TRUE(traced("128MB             32GB"));
  EXPECT_TRUE(traced("\\xFF0:OK \\xFF1:Cancel \\xFF3:Back Right:+128MB Left:-128MB R1:+1024MB L1:-1024MB"));
  script("press triangle\n");
  EXPECT_EQ(choosePartitionSize(128), -1);

  // The cursor starts on Create and skips what is disabled, both ways round.
  HddPartition game = makeEntry("PP.HDL.X", kKindGame);
  gHdd.connected = gHdd.formatted = 1;
  // An unloaded game enables Create, Remove and Format. Down goes to Remove, two Downs skip Rename
  // and Expand to reach Format, and Up from Create wraps to Format.
  script("press down\npress circle\n");
  EXPECT_EQ(partitionActionMenu(&game), kActionRemove);
  script("press down\npress down\npress circle\n");
  EXPECT_EQ(partitionActionMenu(&game), kActionFormat);
  script("press up\npress circle\n");
  EXPECT_EQ(partitionActionMenu(&game), kActionFormat);
  script("press cross\n");
  EXPECT_EQ(partitionActionMenu(&game), -1);
  EXPECT_TRUE(traced("\\xFF0:OK \\xFF1:Cancel \\xFF3:Back"));
}

TEST_F(HddTest, UniqueNamesTakeTheFirstFreeSuffix) {
  struct Case {
    const char* table;
    const char* want;  // "" when no name fits
  } cases[] = {
      {"", "+GAMES"},
      {"0x0100 128 - +GAMES\n0x0100 128 - +GAMES1\n", "+GAMES2"},
      // The other order: a single pass would end on +GAMES1, which exists.
      {"0x0100 128 - +GAMES1\n0x0100 128 - +GAMES\n", "+GAMES2"},
      {"0x0100 128 - +GAMES\n0x0100 128 - +GAMES2\n", "+GAMES1"},
      {"0x0100 128 - __GAMES\n", "+GAMES"},
  };
  // Each case replaces the table file and rescans, so only its own names exist.
  for (const Case& c : cases) {
    table(std::string("disk 8192\n") + c.table);
    scanHddInformation();
    char out[64];
    ASSERT_EQ(uniquePartitionName("+", "GAMES", out, sizeof out), 0) << c.table;
    EXPECT_STREQ(out, c.want) << c.table;
  }
  std::string longest(31, 'L');  // "+" and 31 characters: the longest name there is
  table("disk 8192\n0x0100 128 - +" + longest + "\n");
  scanHddInformation();
  char out[64];
  // "+" with 31 L exists and any suffix would pass the 32-character limit, so no name fits. 32 L
  // is too long by itself, and 30 L makes a 31-character name not yet taken.
  EXPECT_EQ(uniquePartitionName("+", longest.c_str(), out, sizeof out), -1);
  EXPECT_EQ(uniquePartitionName("+", std::string(32, 'L').c_str(), out, sizeof out), -1);
  EXPECT_EQ(uniquePartitionName("+", longest.substr(1).c_str(), out, sizeof out), 0);
}

TEST(HddList, CursorMovesAndClamps) {
  struct Case {
    HddListPosition at;
    uint32_t press;
    int count, rows;
    HddListPosition want;
  } cases[] = {
      {{0, 0}, kPadRight, 30, 22, {11, 0}},
      {{11, 0}, kPadRight, 30, 22, {22, 1}},
      {{22, 1}, kPadRight, 30, 22, {29, 8}},
      {{29, 8}, kPadDown, 30, 22, {29, 8}},
      {{29, 8}, kPadLeft, 30, 22, {18, 8}},
      {{8, 8}, kPadUp, 30, 22, {7, 7}},
      {{0, 0}, kPadUp, 30, 22, {0, 0}},
      {{0, 0}, kPadDown, 0, 22, {0, 0}},
      {{5, 9}, 0, 6, 22, {5, 0}},  // the list got shorter
  };
  // Right jumps 11 rows and Left 11 back. The cursor is clamped to count - 1, and first follows so
  // the cursor stays within the 22 visible rows: cursor 29 gives first 29 - 21 = 8.
  for (const Case& c : cases) {
    HddListPosition got = moveHddCursor(c.at, c.press, c.count, c.rows);
    EXPECT_EQ(got.cursor, c.want.cursor) << c.at.cursor << " " << c.press;
    EXPECT_EQ(got.first, c.want.first) << c.at.cursor << " " << c.press;
  }
}
