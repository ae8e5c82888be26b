// Screen Settings: the 8 x 3 colour grid (changes show at once), TV mode,
// offsets, interlacing, the menu title and frame, opaque popups, the skin
// screen, and the defaults.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "browser/browser.h"
#include "config/config_menu.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

// Items 0-23 form the colour grid, with item = (colour - 1) * 3 + component and components 0 = R,
// 1 = G, 2 = B; item 7 is colour 3, green.
constexpr int kGridItems = 24;
constexpr int kItemTvMode = 24, kItemX = 25, kItemY = 26, kItemInterlace = 27, kItemSkin = 28,
              kItemTitle = 29, kItemFrame = 30, kItemPopups = 31, kItemReturn = 32, kItemDefaults = 33;
constexpr int kItems = 34;
constexpr int kMenuTitleEditLength = 36;
// Lines below the grid, by item from 24: pixels under the list top.
constexpr int kLineY[10] = {112, 136, 152, 176, 200, 224, 248, 264, 288, 304};
constexpr int kColourNames[4] = {kMsgBackgr, kMsgFrames, kMsgSelect, kMsgNormal};

int component(int item) {
  // The component index picks a byte of the colour: item 5 is colour 2 shifted right by 16, which
  // gives its blue byte.
  const uint64_t colour = guiColour(gSettings, item / 3 + 1);
  return (int)((colour >> (8 * (item % 3))) & 0xFF);
}

void setComponent(int item, int value) {
  // The colour is rebuilt from its low three bytes only, so any bits above the low 24 are cleared
  // when a component is set.
  uint64_t& colour = guiColour(gSettings, item / 3 + 1);
  int rgb[3] = {(int)(colour & 0xFF), (int)((colour >> 8) & 0xFF), (int)((colour >> 16) & 0xFF)};
  rgb[item % 3] = value;
  // For example, rgb {0x10, 0x20, 0x30} becomes 0x302010.
  colour = (uint64_t)rgb[0] + (uint64_t)rgb[1] * 256 + (uint64_t)rgb[2] * 65536;
}

const char* onOff(int v) { return messageText(v ? kMsgOnCaps : kMsgOffCaps); }

std::string lineText(int item) {
  const Settings& s = gSettings;
  char buf[160];
  switch (item) {
    case kItemTvMode:
      formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgTvMode),
                    s.TV_mode == 1 ? "NTSC" : s.TV_mode == 2 ? "PAL" : "AUTO");
      break;
    case kItemX: formatLine(buf, sizeof buf, "  %s: %d", messageText(kMsgScreenXOffset), s.Screen_X); break;
    case kItemY: formatLine(buf, sizeof buf, "  %s: %d", messageText(kMsgScreenYOffset), s.Screen_Y); break;
    case kItemInterlace: formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgInterlace), onOff(s.Screen_Interlace)); break;
    case kItemSkin: formatLine(buf, sizeof buf, "  %s...", messageText(kMsgSkinSettings)); break;
    case kItemTitle:
      formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgMenuTitle), s.Menu_Title[0] ? s.Menu_Title : messageText(kMsgNull));
      break;
    case kItemFrame: formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgMenuFrame), onOff(s.Menu_Frame)); break;
    case kItemPopups: formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgPopupsOpaque), onOff(s.Popup_Opaque)); break;
    case kItemReturn: formatLine(buf, sizeof buf, "  %s", messageText(kMsgReturnCaps)); break;
    default: formatLine(buf, sizeof buf, "  %s", messageText(kMsgUseDefaultScreenSettings)); break;
  }
  return buf;
}

std::string hint(int item) {
  // Grid items and the two offsets step up and down, so they get add/subtract.
  if (item < kGridItems || item == kItemX || item == kItemY) return withReturn(twoButtonHint(kMsgAdd, kMsgSubtract));
  if (item == kItemTitle) return withReturn(twoButtonHint(kMsgEdit, kMsgClear));
  if (item == kItemTvMode || item == kItemInterlace || item == kItemFrame || item == kItemPopups)
    return withReturn(oneButtonHint(kMsgChange));
  return withReturn(oneButtonHint(kMsgOk));
}

}  // namespace

void drawScreenSettings(int selected) {
  const Settings& s = gSettings;
  clearScreen(s.GUI_Col_1_ABGR);
  const int left = gLayout.listLeftX, top = gLayout.listTopY;
  // The width left after the margin and 64 pixels is split into 8 columns, and colour n's column
  // is centred at left + n * step. With a width of 640 and left 30, step is 68.
  const int step = (gLayout.width - left - 64) / 8;
  char buf[64];
  for (int n = 1; n <= 8; ++n) {
    const int cx = left + n * step;
    formatLine(buf, sizeof buf, "%s%d", messageText(kMsgColor), n);
    drawText(buf, cx - 24, top, s.GUI_Col_4_ABGR, 1, 0);
    if (n <= 4) formatLine(buf, sizeof buf, "%s", messageText(kColourNames[n - 1]));
    else formatLine(buf, sizeof buf, "%s%d", messageText(kMsgGraph), n - 4);
    drawText(buf, cx - 24, top + 16, s.GUI_Col_4_ABGR, 1, 0);
    for (int c = 0; c < 3; ++c) {
      const int item = (n - 1) * 3 + c;
      formatLine(buf, sizeof buf, "%s%02X", c == 0 ? "R:" : c == 1 ? "G:" : "B:", component(item));
      drawText(buf, cx - 16, top + 32 + 16 * c, s.GUI_Col_4_ABGR, 1, 0);
      if (item == selected) drawGlyph(267, cx - 24, top + 32 + 16 * c, s.GUI_Col_4_ABGR);
    }
    // Each colour's swatch is drawn in that colour itself, so a grid edit shows on the next frame.
    drawText("\xFF" "4", cx - 8, top + 88, guiColour(s, n), 1, 0);
  }
  for (int item = kItemTvMode; item < kItems; ++item) {
    const int y = top + kLineY[item - kItemTvMode];
    drawText(lineText(item).c_str(), left, y, s.GUI_Col_4_ABGR, 1, 0);
    if (item == selected) drawGlyph(267, left, y, s.GUI_Col_4_ABGR);
  }
  drawScreenHeader("", hint(selected).c_str());
}

namespace {

// Clears the skin and reloads the texture from the emptied name. From a fresh default record it
// takes only the eight colours; the other screen fields are set directly, and fields it does not
// name, such as Menu_Title, stay as they are.
void useDefaults() {
  Settings& s = gSettings;
  s.SKIN_FILE[0] = 0;
  loadJpegTexture(0, s.SKIN_FILE, 0);
  Settings fresh{};
  fillDefaultSettings(fresh);
  for (int n = 1; n <= 8; ++n) guiColour(s, n) = guiColour(fresh, n);
  s.Screen_X = gLayout.defaultX;
  s.Screen_Y = gLayout.defaultY;
  s.Menu_Frame = 1;
  s.SKIN_Brightness = 50;
  s.Popup_Opaque = 0;
  s.TV_mode = 0;
  s.Screen_Interlace = 1;
  applyScreenMode(false);
}

// The confirm (+1) or cancel (-1) button on an item; false when the screen is left.
bool press(int item, int step) {
  Settings& s = gSettings;
  if (item < kGridItems) {
    setComponent(item, stepComponent(component(item), step));
    return true;
  }
  switch (item) {
    case kItemTvMode:
      if (step > 0) {
        // Cycles 0, 1, 2, 0: AUTO, NTSC, PAL. The cancel button leaves it unchanged.
        s.TV_mode = (s.TV_mode + 1) % 3;
        applyScreenMode(true);
      }
      break;
    case kItemX:
    case kItemY: {
      int& v = item == kItemX ? s.Screen_X : s.Screen_Y;
      // Offsets stay between 0 and the int maximum, and each step is applied to the screen at
      // once.
      if (step > 0 && v < 0x7FFFFFFF) ++v;
      if (step < 0 && v > 0) --v;
      applyScreenMode(false);
      break;
    }
    case kItemInterlace:
      if (step > 0) {
        s.Screen_Interlace = !s.Screen_Interlace;
        applyScreenMode(true);
      }
      break;
    case kItemSkin:
      if (step > 0) skinSettings();
      break;
    case kItemTitle:
      if (step > 0) {
        char title[kMenuTitleEditLength + 1];
        std::snprintf(title, sizeof title, "%s", s.Menu_Title);
        // The title is replaced only when editName returns 0 or more, and snprintf keeps it within
        // the field.
        if (editName(title, kMenuTitleEditLength) >= 0) std::snprintf(s.Menu_Title, sizeof s.Menu_Title, "%s", title);
      } else {
        s.Menu_Title[0] = 0;
      }
      break;
    case kItemFrame:
      if (step > 0) s.Menu_Frame = !s.Menu_Frame;
      break;
    case kItemPopups:
      if (step > 0) s.Popup_Opaque = !s.Popup_Opaque;
      break;
    // Confirm returns false and leaves the screen; cancel returns true, so it stays.
    case kItemReturn: return step < 0;
    case kItemDefaults:
      if (step > 0) useDefaults();
      break;
  }
  return true;
}

}  // namespace

// The grid moves as 8 columns of 3 rows. Up and Down run through the items in order, so Up from
// the top of one column gives the bottom of the previous one. Down from any bottom row goes to TV
// mode, and Up from TV mode goes to item 2. Left and Right move by 3 items, one column.
int screenSettingsMove(int item, uint32_t key) {
  switch (key) {
    case kPadUp:
      if (item == 0) return kItemDefaults;
      return item == kItemTvMode ? 2 : item - 1;
    case kPadDown:
      if (item < kGridItems && item % 3 == 2) return kItemTvMode;
      return item == kItemDefaults ? 0 : item + 1;
    case kPadLeft:
      // Left in the first column stays put; Left from TV mode goes to the last column's top item,
      // 21.
      if (item < kGridItems) return item >= 3 ? item - 3 : item;
      switch (item) {
        case kItemTvMode: return 21;
        case kItemX: case kItemY: return kItemTvMode;
        case kItemInterlace: return kItemX;
        case kItemSkin: return kItemInterlace;
        case kItemTitle: return kItemSkin;
        case kItemFrame: case kItemPopups: return kItemTitle;
        default: return kItemFrame;
      }
    case kPadRight:
      // For example, Right on item 4 gives 7; Right from the last column (21-23) goes to TV mode.
      if (item < 21) return item + 3;
      if (item < kGridItems) return kItemTvMode;
      switch (item) {
        case kItemTvMode: return kItemX;
        case kItemX: case kItemY: return kItemInterlace;
        case kItemInterlace: return kItemSkin;
        case kItemSkin: return kItemTitle;
        case kItemTitle: return kItemFrame;
        default: return kItemReturn;
      }
    default: return item;
  }
}

// Keeps no copy of its own: every change lands on gSettings as it is made and can only be undone
// by Cancel in configMenu.
void screenSettings() {
  int selected = 0;
  for (;;) {
    drawScreenSettings(selected);
    presentFrame();
    awaitPadState(0, 0);
    if (!pollInput()) continue;
    const uint32_t p = gInput.newPresses;
    if (p & (kPadUp | kPadDown | kPadLeft | kPadRight))
      selected = screenSettingsMove(selected, directionKey(p));
    else if (p & kPadTriangle)
      return;
    else if (p & confirmButton()) {
      // press returns false only for confirm on Return.
      if (!press(selected, 1)) return;
    } else if (p & cancelButton()) {
      press(selected, -1);
    }
  }
}
