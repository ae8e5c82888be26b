// The first configuration screen: the launch paths and titles of the keys
// Default to START, three display toggles, the sub-screens, OK and Cancel.
// Everything is edited on the live record; the record as it was is kept
// aside and comes back on Cancel.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "browser/browser.h"
#include "launcher/modules.h"
#include "config/config_menu.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

// Items 0-11 are the key rows, and their index is also the index into LK_Path, LK_Title and
// LK_Flag; items 12-19 follow them.
constexpr int kItems = 20;
constexpr int kKeyItems = 12;
constexpr int kItemTitles = 12, kItemDisc = 13, kItemHidePaths = 14, kItemScreen = 15,
              kItemStartup = 16, kItemNetwork = 17, kItemOk = 18, kItemCancel = 19;
constexpr int kBrowseElf = 1;
constexpr int kTitleEditLength = 72;

const char* const kKeyLabels[kKeyItems] = {
    "  Default: ", "  \xFF" "0     : ", "  \xFF" "1     : ", "  \xFF" "2     : ",
    "  \xFF" "3     : ", "  L1     : ", "  R1     : ", "  L2     : ",
    "  R2     : ", "  L3     : ", "  R3     : ", "  START  : "};

// Rows are 16 pixels apart, with an extra 8-pixel gap after the key rows: item 0 sits at listTopY
// + 16, item 11 at listTopY + 192 and item 12 at listTopY + 216.
int itemY(int item) {
  const int top = gLayout.listTopY + 16;
  return item < kKeyItems ? top + 16 * item : top + 16 * kKeyItems + 8 + 16 * (item - kKeyItems);
}

const char* onOff(int v) { return messageText(v ? kMsgOnCaps : kMsgOffCaps); }

// The key rows are built straight into a std::string, so a long path is not cut to the size of
// buf; the other rows use buf.
std::string itemText(int item) {
  const Settings& s = gSettings;
  char buf[kSettingsPathLength + 64];
  switch (item) {
    case kItemTitles: formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgShowLaunchTitles), onOff(s.Menu_Show_Titles)); break;
    case kItemDisc: formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgDiscControl), onOff(s.Init_CDVD_Check)); break;
    case kItemHidePaths: formatLine(buf, sizeof buf, "  %s: %s", messageText(kMsgHideFullElfPaths), onOff(s.Menu_Hide_Paths)); break;
    case kItemScreen: formatLine(buf, sizeof buf, "  %s...", messageText(kMsgScreenSettings)); break;
    case kItemStartup: formatLine(buf, sizeof buf, "  %s...", messageText(kMsgStartupSettings)); break;
    case kItemNetwork: formatLine(buf, sizeof buf, "  %s...", messageText(kMsgNetworkSettings)); break;
    case kItemOk: formatLine(buf, sizeof buf, "  %s", messageText(kMsgOk)); break;
    case kItemCancel: formatLine(buf, sizeof buf, "  %s", messageText(kMsgCancel)); break;
    default: return std::string(kKeyLabels[item]) + s.LK_Path[item];
  }
  return buf;
}

std::string itemHint(int item) {
  if (item < kKeyItems) {
    char buf[256];
    // The confirm and cancel labels swap places with gInput.swapKeys, matching twoButtonHint.
    formatLine(buf, sizeof buf,
                  gInput.swapKeys ? "\xFF" "1:%s \xFF" "0:%s \xFF" "2:%s" : "\xFF" "0:%s \xFF" "1:%s \xFF" "2:%s",
                  messageText(kMsgBrowse), messageText(kMsgClear), messageText(kMsgEditTitle));
    return withReturn(buf);
  }
  // Items 12-14 are toggles and get "change"; items 15-19 open a screen or end the menu and get
  // "ok".
  if (item <= kItemHidePaths) return withReturn(oneButtonHint(kMsgChange));
  return withReturn(oneButtonHint(kMsgOk));
}

void draw(int selected) {
  const Settings& s = gSettings;
  clearScreen(s.GUI_Col_1_ABGR);
  const int x = gLayout.listLeftX;
  drawText(messageText(kMsgButtonSettings), x, gLayout.listTopY, s.GUI_Col_4_ABGR, 1, 0);
  for (int i = 0; i < kItems; ++i) drawText(itemText(i).c_str(), x, itemY(i), s.GUI_Col_4_ABGR, 1, 0);
  drawGlyph(267, x, itemY(selected), s.GUI_Col_4_ABGR);
  // The header shows the selected key's launch title, and nothing for the other rows.
  drawScreenHeader(selected < kKeyItems ? s.LK_Title[selected] : "", itemHint(selected).c_str());
}

void browseKeyPath(int key) {
  Settings& s = gSettings;
  browseFiles(s.LK_Path[key], kBrowseElf);
  makePortFree(s.LK_Path[key]);
  // The flag follows the path after browsing: 1 when it is non-empty, 0 when it is empty.
  s.LK_Flag[key] = s.LK_Path[key][0] != 0;
}

void editTitle(int key) {
  char title[kTitleEditLength + 1];
  std::snprintf(title, sizeof title, "%s", gSettings.LK_Title[key]);
  // The title is edited in a copy limited to 72 characters; the record changes only when editName
  // returns 0 or more, and copyCut keeps the copy within the field.
  if (editName(title, kTitleEditLength) >= 0) copyCut(gSettings.LK_Title[key], sizeof gSettings.LK_Title[key], title);
}

// The record as it was before entering, restored with everything that
// follows from it.
void cancelEdits(const Settings& before, char* message) {
  // Copying the record back is not enough, because the sub-screens apply some changes as they are
  // made. Screen mode, skin texture, language, font and disc drivers are therefore applied again
  // from the restored record.
  gSettings = before;
  applyScreenMode(false);
  loadJpegTexture(0, gSettings.SKIN_FILE, 0);
  applyLanguageFile();
  selectFont(gSettings.FONT_FILE);
  message[0] = 0;
  if (gSettings.Init_CDVD_Check) loadDiscDrivers();
}

}  // namespace

// Up and Down wrap between item 0 and Cancel. Left goes to item 0 from rows 0-17, and to Titles
// from OK or Cancel. Right goes from a key row to Titles, and from rows 12-17 to OK; OK and Cancel
// stay where they are. For example, Right on item 5 gives 12.
int configureMove(int item, uint32_t key) {
  switch (key) {
    case kPadUp: return item == 0 ? kItemCancel : item - 1;
    case kPadDown: return item == kItemCancel ? 0 : item + 1;
    case kPadLeft: return item <= kItemNetwork ? 0 : kItemTitles;
    case kPadRight:
      if (item < kKeyItems) return kItemTitles;
      return item <= kItemNetwork ? kItemOk : item;
    default: return item;
  }
}

void configMenu(char* message, const char* name) {
  // The record as it was: the live record becomes the working copy.
  const std::unique_ptr<Settings> before = std::make_unique<Settings>(gSettings);
  int selected = 0;
  for (;;) {
    draw(selected);
    presentFrame();
    awaitPadState(0, 0);
    // A frame without new input is simply redrawn.
    if (!pollInput()) continue;
    const uint32_t p = gInput.newPresses;
    Settings& s = gSettings;
    // A direction takes priority over every other button pressed in the same frame; directionKey
    // picks one direction from the presses.
    if (p & (kPadUp | kPadDown | kPadLeft | kPadRight)) {
      selected = configureMove(selected, directionKey(p));
    } else if (p & kPadTriangle) {
      cancelEdits(*before, message);
      return;
    } else if (p & confirmButton()) {
      switch (selected) {
        case kItemTitles: s.Menu_Show_Titles = !s.Menu_Show_Titles; break;
        case kItemDisc: s.Init_CDVD_Check = !s.Init_CDVD_Check; break;
        case kItemHidePaths: s.Menu_Hide_Paths = !s.Menu_Hide_Paths; break;
        case kItemScreen: screenSettings(); break;
        case kItemStartup: startupSettings(); break;
        case kItemNetwork: networkSettings(); break;
        case kItemOk:
          saveConfig(message, name);
          // After saving, the disc drivers are loaded when the check is on, as on the cancel path.
          if (s.Init_CDVD_Check) loadDiscDrivers();
          return;
        case kItemCancel: cancelEdits(*before, message); return;
        // Rows 0-11 open the file browser for that key's path.
        default: browseKeyPath(selected); break;
      }
    } else if (p & cancelButton()) {
      // The cancel button clears the selected key's path, title and flag; it does nothing on the
      // other rows.
      if (selected < kKeyItems) {
        s.LK_Path[selected][0] = 0;
        s.LK_Title[selected][0] = 0;
        s.LK_Flag[selected] = 0;
      }
    } else if ((p & kPadSquare) && selected < kKeyItems) {
      editTitle(selected);
    }
  }
}
