// Startup Settings: what the launcher does when it starts (IOP reset, pages,
// pad mapping, driver files, delays, keyboard, CNF_Path override, language
// and font). Language and font apply at once; the rest at the next start.
#include <cstdio>
#include <cstring>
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

// kReturn is the item after the 13 Item values, so the list runs from 1 to 14.
constexpr int kFirst = 1, kReturn = 14;
enum Item {
  kResetIop = 1, kPages, kPadMapping, kUsbd, kInitDelay, kTimeout, kKbdUsed, kKbdIrx, kKbdMap,
  kCnfPath, kUsbMass, kLanguage, kFont
};


// Path items get a pointer into gSettings that is edited in place. Any other item gets nullptr, so
// only the default branches of lineText and startupSettings and browsePath call this.
char* field(Item item) {
  Settings& s = gSettings;
  switch (item) {
    case kUsbd: return s.USBD_FILE;
    case kKbdIrx: return s.USBKBD_FILE;
    case kKbdMap: return s.KBDMAP_FILE;
    case kCnfPath: return s.CNF_Path;
    case kUsbMass: return s.USBMASS_FILE;
    case kLanguage: return s.LANG_FILE;
    case kFont: return s.FONT_FILE;
    default: return nullptr;
  }
}

// This is the browseFiles mode for each path item, and -1 for items that are not paths.
int browseMode(Item item) {
  switch (item) {
    case kUsbd: return 2;
    case kKbdIrx: return 4;
    case kKbdMap: return 5;
    case kCnfPath: return 6;
    case kUsbMass: return 10;
    case kLanguage: return 11;
    case kFont: return 12;
    default: return -1;
  }
}

// The table is indexed by item number. Entry 0 is never read, because the list starts at 1.
const int kTexts[kReturn + 1] = {kMsgNetConfig, kMsgResetIop, kMsgNumberOfCNFs, kMsgPadMapping, kMsgUsbdIrx, kMsgInitialDelay, kMsgDefaultTimeout, kMsgUsbKeyboardUsed, kMsgUsbKeyboardIrx, kMsgUsbKeyboardMap, kMsgCnfPathOverride, kMsgUsbMassIrx, kMsgLanguageFile, kMsgFontFile, kMsgReturnCaps};

const char* onOff(int v) { return messageText(v ? kMsgOnCaps : kMsgOffCaps); }

std::string lineText(int item) {
  const Settings& s = gSettings;
  char buf[kSettingsPathLength + 96];
  const char* label = messageText(kTexts[item]);
  switch (item) {
    case kResetIop: formatLine(buf, sizeof buf, "  %s: %s", label, onOff(s.Init_Reset_IOP)); break;
    case kPages: formatLine(buf, sizeof buf, "  %s: %d", label, s.Menu_Pages); break;
    case kPadMapping:
      // GUI_Swap_Keys only swaps which of the two button markers is paired with OK and which with
      // Cancel.
      formatLine(buf, sizeof buf, s.GUI_Swap_Keys ? "  %s: \xFF" "1:%s \xFF" "0:%s" : "  %s: \xFF" "0:%s \xFF" "1:%s",
                    label, messageText(kMsgOk), messageText(kMsgCancelCaps));
      break;
    case kInitDelay: formatLine(buf, sizeof buf, "  %s: %d", label, s.Init_Delay); break;
    case kTimeout: formatLine(buf, sizeof buf, "  %s: %d", label, s.LK_auto_Timer); break;
    case kKbdUsed: formatLine(buf, sizeof buf, "  %s: %s", label, onOff(s.USBKBD_USED)); break;
    case kReturn: formatLine(buf, sizeof buf, "  %s", label); break;
    default: {
      const char* value = field((Item)item);
      // An empty path reads as Default, except the CNF_Path override, which reads as None.
      const char* empty = messageText(item == kCnfPath ? kMsgNone : kMsgDefault);
      formatLine(buf, sizeof buf, "  %s: %s", label, value[0] ? value : empty);
    }
  }
  return buf;
}

// Toggles offer Change, counters offer Add and Subtract, and path items offer Browse and Clear.
std::string hint(int item) {
  switch (item) {
    case kResetIop: case kPadMapping: case kKbdUsed: return withReturn(oneButtonHint(kMsgChange));
    case kPages: case kInitDelay: case kTimeout: return withReturn(twoButtonHint(kMsgAdd, kMsgSubtract));
    case kReturn: return withReturn(oneButtonHint(kMsgOk));
    default: return withReturn(twoButtonHint(kMsgBrowse, kMsgClear));
  }
}

// Rows are 16 pixels apart, starting 24 below the title, and Return gets 8 extra pixels. For
// example, item 1 is at top+24, item 13 at top+216, and Return at top+240.
int lineY(int item) { return gLayout.listTopY + 24 + 16 * (item - 1) + (item == kReturn ? 8 : 0); }

void draw(int selected) {
  const Settings& s = gSettings;
  clearScreen(s.GUI_Col_1_ABGR);
  const int x = gLayout.listLeftX;
  drawText(messageText(kMsgStartupSettingsCaps), x, gLayout.listTopY, s.GUI_Col_4_ABGR, 1, 0);
  for (int item = kFirst; item <= kReturn; ++item)
    drawText(lineText(item).c_str(), x, lineY(item), s.GUI_Col_4_ABGR, 1, 0);
  drawGlyph(267, x, lineY(selected), s.GUI_Col_4_ABGR);
  drawScreenHeader("", hint(selected).c_str());
}

// A new language takes effect at once. selectFont returning 0 makes the font path empty again.
void afterPathChange(Item item) {
  Settings& s = gSettings;
  if (item == kLanguage) applyLanguageFile();
  // A font that cannot be used is not kept.
  if (item == kFont && selectFont(s.FONT_FILE) == 0) s.FONT_FILE[0] = 0;
}

// For the CNF_Path item the browser returns a file, and only its folder is kept. For example,
// "mc0:/DIR/FILE.CNF" becomes "mc0:/DIR/". A path with no slash is kept whole.
void browsePath(Item item) {
  char* value = field(item);
  browseFiles(value, browseMode(item));
  if (item == kCnfPath) {
    // The chosen settings file's folder is what is kept.
    if (char* slash = std::strrchr(value, '/')) slash[1] = 0;
  }
  afterPathChange(item);
}

// A step of +1 stops at the largest int, and a step of -1 stops at floor. Pages use a floor of 1,
// and both delays use 0.
int stepped(int value, int step, int floor) {
  if (step > 0) return value < 0x7FFFFFFF ? value + 1 : value;
  return value > floor ? value - 1 : value;
}

}  // namespace

// Up and Down wrap between items 1 and 14. Left and Right jump to Return, or from Return back to
// the first item.
int startupSettingsMove(int item, uint32_t key) {
  switch (key) {
    case kPadUp: return item == kFirst ? kReturn : item - 1;
    case kPadDown: return item == kReturn ? kFirst : item + 1;
    case kPadLeft:
    case kPadRight: return item == kReturn ? kFirst : kReturn;
    default: return item;
  }
}

// Every change is written to gSettings at once, and Triangle or Return leaves without undoing
// anything.
void startupSettings() {
  int selected = kFirst;
  for (;;) {
    draw(selected);
    presentFrame();
    awaitPadState(0, 0);
    if (!pollInput()) continue;
    const uint32_t p = gInput.newPresses;
    Settings& s = gSettings;
    // Confirm gives +1 and Cancel gives -1. If both are pressed, confirm wins.
    const int step = (p & confirmButton()) ? 1 : (p & cancelButton()) ? -1 : 0;
    if (p & (kPadUp | kPadDown | kPadLeft | kPadRight)) {
      selected = startupSettingsMove(selected, directionKey(p));
      continue;
    }
    if (p & kPadTriangle) return;
    if (!step) continue;
    switch (selected) {
      // Toggles flip only on confirm, and cancel does nothing on them.
      case kResetIop: if (step > 0) s.Init_Reset_IOP = !s.Init_Reset_IOP; break;
      case kPages: s.Menu_Pages = stepped(s.Menu_Pages, step, 1); break;
      case kPadMapping: if (step > 0) s.GUI_Swap_Keys = !s.GUI_Swap_Keys; break;
      case kInitDelay: s.Init_Delay = stepped(s.Init_Delay, step, 0); break;
      case kTimeout: s.LK_auto_Timer = stepped(s.LK_auto_Timer, step, 0); break;
      case kKbdUsed: if (step > 0) s.USBKBD_USED = !s.USBKBD_USED; break;
      case kReturn: if (step > 0) return; break;
      default:
        if (step > 0) {
          browsePath((Item)selected);
        } else {
          // Clearing goes through afterPathChange too, so a cleared language or font is applied at
          // once.
          field((Item)selected)[0] = 0;
          afterPathChange((Item)selected);
        }
    }
  }
}
