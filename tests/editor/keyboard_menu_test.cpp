// The on-screen keyboard's moves and characters, and the file menu's
// enabling rules.
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/editor_keyboard.h"
#include "editor/editor_state.h"

namespace {

TEST(EditorKeyboard, MovesWrapAsTheLayoutSays) {
  const struct {
    int from;
    uint32_t direction;
    int to;
  } cases[] = {
      {5, kKbUp, 0},      {0, kKbUp, 80},     {19, kKbUp, 99},    {45, kKbUp, 25},
      {81, kKbDown, 99},  {98, kKbDown, 99},  {99, kKbDown, 19},  {80, kKbDown, 0},
      {25, kKbDown, 45},  {0, kKbLeft, 99},   {99, kKbRight, 0},  {42, kKbLeft, 41},
  };
  for (const auto& c : cases) EXPECT_EQ(moveKeyboardKey(c.from, c.direction), c.to) << c.from;
}

TEST(EditorKeyboard, CharactersFollowTheLayout) {
  EXPECT_EQ(keyboardCharacter(2), '0');
  EXPECT_EQ(keyboardCharacter(4), 'A');
  EXPECT_EQ(keyboardCharacter(38), ',');
  EXPECT_EQ(keyboardCharacter(98), '\'');
  for (int k : {89, 90, 91}) EXPECT_EQ(keyboardCharacter(k), ' ') << k;
}

TEST(EditorMenu, ItemsNeedAWindowAsTheRulesSay) {
  enterEditorState();
  countWindowsInUse();
  // All windows free: New, Open and Exit only.
  for (int item = 0; item < kMenuItems; ++item)
    EXPECT_EQ(editorMenuItemEnabled(item), item == kMenuNew || item == kMenuOpen || item == kMenuExit) << item;
  EditorWindow& w = activeWindow();
  w.inUse = w.untitled = true;
  countWindowsInUse();
  // An untitled window: no Save, but Save As, Close and Windows.
  const bool untitled[7] = {true, true, true, false, true, true, true};
  for (int item = 0; item < kMenuItems; ++item) EXPECT_EQ(editorMenuItemEnabled(item), untitled[item]) << item;
  w.untitled = false;
  EXPECT_TRUE(editorMenuItemEnabled(kMenuSave));
  EXPECT_FALSE(editorMenuItemEnabled(kMenuItems));
}

}  // namespace
