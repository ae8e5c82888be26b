// The configuration screens' navigation tables, the colour arithmetic and the
// port-free launch path.
#include <gtest/gtest.h>

#include <cstring>

#include "config/config_menu.h"
#include "storage/storage.h"
#include "ui/input.h"

namespace {

// One expected step in a navigation table: pressing key on item from must land on item to.
struct Move {
  int from;
  uint32_t key;
  int to;
};

// Single-letter aliases for the pad direction masks, so each table row stays short.
const uint32_t U = kPadUp, D = kPadDown, L = kPadLeft, R = kPadRight;

// Up and down wrap around, so up from 0 gives 19 and down from 19 gives 0. Left from 11 or 17 goes
// back to 0. Right from 0 to 11 goes to 12, right from 12 to 18 goes to 18, and 19 stays put.
TEST(ConfigNavigation, FirstScreen) {
  const Move moves[] = {
      {0, U, 19}, {5, U, 4},   {19, D, 0}, {7, D, 8},   {0, L, 0},   {11, L, 0},  {17, L, 0},
      {18, L, 12}, {19, L, 12}, {0, R, 12}, {11, R, 12}, {12, R, 18}, {17, R, 18}, {18, R, 18},
      {19, R, 19},
  };
  // The message prints the start item and the key, because a failing table row shows only the
  // numbers otherwise.
  for (const Move& m : moves) EXPECT_EQ(configureMove(m.from, m.key), m.to) << m.from << " " << m.key;
}

TEST(ConfigNavigation, ScreenSettings) {
  const Move moves[] = {
      {0, U, 33},  {24, U, 2},  {10, U, 9},  {2, D, 24},  {5, D, 24},  {23, D, 24}, {33, D, 0},
      {0, D, 1},   {3, L, 0},   {2, L, 2},   {0, L, 0},   {24, L, 21}, {25, L, 24}, {26, L, 24},
      {27, L, 25}, {28, L, 27}, {29, L, 28}, {30, L, 29}, {31, L, 29}, {32, L, 30}, {33, L, 30},
      {0, R, 3},   {20, R, 23}, {21, R, 24}, {23, R, 24}, {24, R, 25}, {25, R, 27}, {26, R, 27},
      {27, R, 28}, {28, R, 29}, {29, R, 30}, {30, R, 32}, {33, R, 32},
  };
  for (const Move& m : moves) EXPECT_EQ(screenSettingsMove(m.from, m.key), m.to) << m.from << " " << m.key;
}

TEST(ConfigNavigation, SkinAndStartupSettings) {
  const Move skin[] = {{1, U, 4}, {3, U, 2}, {4, D, 1}, {2, D, 3}, {1, L, 4}, {3, L, 1}, {4, R, 1}, {2, R, 4}};
  for (const Move& m : skin) EXPECT_EQ(skinSettingsMove(m.from, m.key), m.to) << m.from << " " << m.key;
  const Move startup[] = {{1, U, 14}, {9, U, 8}, {14, D, 1}, {3, D, 4},
                          {14, L, 1}, {5, L, 14}, {14, R, 1}, {1, R, 14}};
  for (const Move& m : startup) EXPECT_EQ(startupSettingsMove(m.from, m.key), m.to) << m.from << " " << m.key;
}

// stepComponent clamps to one byte: 0xFF + 1 stays 0xFF, 0 - 1 stays 0, and 0x7F + 1 reaches 0x80.
// Browsed mc0: and mc1: paths are stored as mc:, while other devices and paths already port-free
// are left as they are.
TEST(ConfigValues, ComponentsStayInsideTheirByteAndCardPathsLoseTheirPort) {
  EXPECT_EQ(stepComponent(0xFF, 1), 0xFF);
  EXPECT_EQ(stepComponent(0, -1), 0);
  EXPECT_EQ(stepComponent(0x7F, 1), 0x80);
  const struct {
    const char* browsed;
    const char* stored;
  } paths[] = {{"mc1:/APPS/EDITOR.ELF", "mc:/APPS/EDITOR.ELF"},
               {"mc0:/BOOT/BOOT.ELF", "mc:/BOOT/BOOT.ELF"},
               {"mass:/APPS/X.ELF", "mass:/APPS/X.ELF"},
               {"mc:/A.ELF", "mc:/A.ELF"}};
  for (const auto& p : paths) {
    // makePortFree rewrites in place, so each literal is copied into a writable buffer of kMaxPath
    // + 1 bytes.
    char path[kMaxPath + 1];
    std::strcpy(path, p.browsed);
    makePortFree(path);
    EXPECT_STREQ(path, p.stored);
  }
}

}  // namespace
