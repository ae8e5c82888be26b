// Skin Settings: the skin picture chosen with a preview at the chosen
// brightness, applied only on request.
#include <cstdio>
#include <string>

#include "browser/browser.h"
#include "platform/gs.h"
#include "config/config_menu.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

// Items are numbered from 1 in screen order. draw places item n at 24·n pixels below the title,
// and skinSettingsMove wraps between 1 and 4.
constexpr int kItemPath = 1, kItemApply = 2, kItemBrightness = 3, kItemReturn = 4;
// This is the browser mode that browseFiles gets when the user picks the skin picture.
constexpr int kBrowseSkin = 3;

// The buffer holds a full settings path plus room for the label. The brightness shown is the local
// working value, which reaches the settings only through Apply.
std::string lineText(int item, int brightness) {
  const Settings& s = gSettings;
  char buf[kSettingsPathLength + 64];
  switch (item) {
    case kItemPath:
      // An empty SKIN_FILE is shown as the null message instead of a blank value.
      formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgSkinPath), s.SKIN_FILE[0] ? s.SKIN_FILE : messageText(kMsgNull));
      break;
    case kItemApply: formatLine(buf, sizeof buf, "  %s", messageText(kMsgApplyNewSkin)); break;
    case kItemBrightness: formatLine(buf, sizeof buf, "  %s: %d", messageText(kMsgBrightness), brightness); break;
    default: formatLine(buf, sizeof buf, "  %s", messageText(kMsgReturnCaps)); break;
  }
  return buf;
}

// The path item offers Edit and Clear, and Brightness offers Add and Subtract. Apply and Return
// offer only OK. Each hint also carries the Return hint.
std::string hint(int item) {
  if (item == kItemPath) return withReturn(twoButtonHint(kMsgEdit, kMsgClear));
  if (item == kItemBrightness) return withReturn(twoButtonHint(kMsgAdd, kMsgSubtract));
  return withReturn(oneButtonHint(kMsgOk));
}

// The box covers the middle half of the screen, shifted down 30 pixels. On a 640×448 layout it
// runs from x 160 to 480 and from y 142 to 366. Without a loaded preview the box is filled with
// the background colour, and the outline is drawn either way.
void drawPreview(int brightness) {
  const Settings& s = gSettings;
  const int w = gLayout.width, h = gLayout.height;
  const int x1 = w / 4, y1 = h / 4 + 30, x2 = 3 * w / 4, y2 = 3 * h / 4 + 30;
  if (skinPreviewLoaded()) {
    // The same value goes into red, green and blue, so brightness scales the picture without
    // changing its hue.
    const int t = textureTintValue(brightness);
    gsTexturedRect(displayContext(), &skinPreviewTexture(), (float)x1, (float)y1, 0, 0, (float)x2, (float)y2,
                   (float)skinPreviewTexture().width, (float)skinPreviewTexture().height, 0,
                   gsRgba(t, t, t, 0x80));
  } else {
    fillSolidRect(s.GUI_Col_1_ABGR, x1, y1, x2, y2);
  }
  outlineRect(x1, y1, x2, y2, s.GUI_Col_2_ABGR);
}

// The cursor glyph is drawn on the selected line only, and the preview is drawn after the list.
void draw(int selected, int brightness) {
  const Settings& s = gSettings;
  clearScreen(s.GUI_Col_1_ABGR);
  const int x = gLayout.listLeftX, top = gLayout.listTopY;
  drawText(messageText(kMsgSkinSettingsCaps), x, top, s.GUI_Col_4_ABGR, 1, 0);
  for (int item = kItemPath; item <= kItemReturn; ++item) {
    const int y = top + 24 * item;
    drawText(lineText(item, brightness).c_str(), x, y, s.GUI_Col_4_ABGR, 1, 0);
    if (item == selected) drawGlyph(267, x, y, s.GUI_Col_4_ABGR);
  }
  drawPreview(brightness);
  drawScreenHeader("", hint(selected).c_str());
}

}  // namespace

// Up and Down step through the items and wrap: Up from 1 gives 4, Down from 4 gives 1. Left jumps
// to the first item, or to Return if already there, and Right does the reverse. Any other key
// leaves the item unchanged.
int skinSettingsMove(int item, uint32_t key) {
  switch (key) {
    case kPadUp: return item == kItemPath ? kItemReturn : item - 1;
    case kPadDown: return item == kItemReturn ? kItemPath : item + 1;
    case kPadLeft: return item == kItemPath ? kItemReturn : kItemPath;
    case kPadRight: return item == kItemReturn ? kItemPath : kItemReturn;
    default: return item;
  }
}

void skinSettings() {
  Settings& s = gSettings;
  int brightness = s.SKIN_Brightness;
  // SKIN_FILE is edited in place, so this copy lets Triangle and Return put the old path back.
  // Only Apply keeps a new path.
  const std::string skinBefore = s.SKIN_FILE;
  auto restore = [&] { std::snprintf(s.SKIN_FILE, sizeof s.SKIN_FILE, "%s", skinBefore.c_str()); };
  // The call with 1 is repeated after every path change, so the preview always matches SKIN_FILE.
  loadJpegTexture(1, s.SKIN_FILE, 0);
  int selected = kItemPath;
  for (;;) {
    draw(selected, brightness);
    presentFrame();
    awaitPadState(0, 0);
    // With no new input the loop just redraws.
    if (!pollInput()) continue;
    const uint32_t p = gInput.newPresses;
    // A direction press wins over any button pressed in the same frame.
    if (p & (kPadUp | kPadDown | kPadLeft | kPadRight)) {
      selected = skinSettingsMove(selected, directionKey(p));
    } else if (p & kPadTriangle) {
      restore();
      return;
    } else if (p & confirmButton()) {
      switch (selected) {
        case kItemPath:
          // browseFiles writes the chosen path straight into SKIN_FILE.
          browseFiles(s.SKIN_FILE, kBrowseSkin);
          loadJpegTexture(1, s.SKIN_FILE, 0);
          break;
        case kItemApply:
          // Apply is the only way out that keeps both the new path and the brightness.
          loadJpegTexture(0, s.SKIN_FILE, 0);
          s.SKIN_Brightness = brightness;
          return;
        case kItemBrightness:
          // Brightness stays within 0 to 100 and changes only while a preview is loaded.
          if (skinPreviewLoaded() && brightness < 100) ++brightness;
          break;
        // Return leaves the same way as Triangle, putting the old path back.
        default: restore(); return;
      }
    } else if (p & cancelButton()) {
      if (selected == kItemPath) {
        // Clearing the path reloads the preview with an empty name.
        s.SKIN_FILE[0] = 0;
        loadJpegTexture(1, s.SKIN_FILE, 0);
      } else if (selected == kItemBrightness && skinPreviewLoaded() && brightness > 0) {
        --brightness;
      }
    }
  }
}
