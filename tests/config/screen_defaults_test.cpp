// "Use Default Screen Settings" on the real screen: every field it owns
// comes back, whatever it was.
#include <gtest/gtest.h>

#include "config/config_menu.h"
#include "settings/settings_console.h"

namespace {

class ScreenDefaults : public SettingsConsoleTest {};

TEST_F(ScreenDefaults, EveryFieldComesBack) {
  Settings& s = gSettings;
  // Every field is first set away from its default, so a field the defaults item leaves alone
  // fails its check.
  s.GUI_Col_1_ABGR = 0x11;
  s.GUI_Col_4_ABGR = 0x44;
  s.GUI_Col_8_ABGR = 0x88;
  s.Screen_X = 7;
  s.Screen_Y = 9;
  s.Menu_Frame = 0;
  s.SKIN_Brightness = 3;
  s.Popup_Opaque = 1;
  s.TV_mode = 2;
  s.Screen_Interlace = 0;
  std::snprintf(s.SKIN_FILE, sizeof s.SKIN_FILE, "%s", "mass:/SKIN.JPG");
  // Down the list to the item, confirm it, leave.
  constexpr int kDefaultsItem = 33;
  std::string script;
  // The presses follow screenSettingsMove itself, so the script tracks the navigation table; guard
  // stops at 100 presses if item 33 is never reached.
  for (int item = 0, guard = 0; item != kDefaultsItem && guard < 100; ++guard) {
    item = screenSettingsMove(item, kPadDown);
    script += "press down\n";
  }
  // Circle confirms the item and Triangle leaves the screen; the waits let each screen take its
  // input.
  script += "press circle\nwait 2\npress triangle\nwait 2\n";
  answerScreens(script.c_str());
  screenSettings();

  Settings fresh{};
  fillDefaultSettings(fresh);
  EXPECT_EQ(s.GUI_Col_1_ABGR, fresh.GUI_Col_1_ABGR);
  EXPECT_EQ(s.GUI_Col_4_ABGR, fresh.GUI_Col_4_ABGR);
  EXPECT_EQ(s.GUI_Col_8_ABGR, fresh.GUI_Col_8_ABGR);
  // The screen position is compared with the layout's defaults rather than with the fresh
  // settings.
  EXPECT_EQ(s.Screen_X, gLayout.defaultX);
  EXPECT_EQ(s.Screen_Y, gLayout.defaultY);
  EXPECT_EQ(s.Menu_Frame, 1);
  EXPECT_EQ(s.SKIN_Brightness, 50);
  EXPECT_EQ(s.Popup_Opaque, 0);
  EXPECT_EQ(s.TV_mode, 0);
  EXPECT_EQ(s.Screen_Interlace, 1);
  EXPECT_STREQ(s.SKIN_FILE, "");
}

}  // namespace
