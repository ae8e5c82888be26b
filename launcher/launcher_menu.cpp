/*
 * Draws the launcher's home screen and turns pad presses there into launches, cursor moves or MISC
 * actions. drawLauncherMenu fills the SELECT, Left and Right keys with their MISC commands, draws
 * the countdown line and one row per launch key with a path, and records how many rows it drew.
 * handleLauncherPress reads that count, so a draw must come before the presses it governs. In
 * button mode, a press launches its key. Up or Down switches to cursor mode, where the cursor
 * picks a row by its position on screen.
 */
#include "launcher/launcher_menu.h"

#include "launcher/launch.h"
#include "launcher/settings_pages.h"
#include "launcher/state.h"
#include "config/config_menu.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {
// Rows drawn by the last drawLauncherMenu; the cursor wraps and the MISC rows are found by this
// count.
int gShownEntries = 0;

// Fixed labels, nine characters wide; Left and Right take messages 4 and 5.
const char* const kLabels[13] = {
    "Default: ",     "     \xFF" "0: ", "     \xFF" "1: ", "     \xFF" "2: ", "     \xFF" "3: ",
    "     L1: ",     "     R1: ",       "     L2: ",       "     R2: ",       "     L3: ",
    "     R3: ",     "  START: ",       " SELECT: "};

// Keys 0 to 12 use the fixed table; 13 gets the Left text and any higher key the Right text, each
// followed by ": ".
void labelOf(int key, char* out, int size) {
  if (key < 13)
    snprintf(out, size, "%s", kLabels[key]);
  else
    snprintf(out, size, "%s: ", messageText(key == 13 ? kMsgLeftCaps : kMsgRightCaps));
}

// One pad button and the launch key it fires; needsPages marks keys that only act with two or more
// settings pages. Key 0 has no button here.
struct PressKey {
  uint32_t button;
  int key;
  bool needsPages;
};
constexpr PressKey kPressKeys[] = {
    {kPadCircle, 1, false}, {kPadCross, 2, false}, {kPadSquare, 3, false},
    {kPadTriangle, 4, false}, {kPadL1, 5, false},  {kPadR1, 6, false},
    {kPadL2, 7, false},     {kPadR2, 8, false},    {kPadL3, 9, false},
    {kPadR3, 10, false},    {kPadStart, 11, false}, {kPadSelect, 12, false},
    {kPadLeft, 13, true},   {kPadRight, 14, true}};

void launchKey(int key) {
  // A key without a path does nothing, but the caller still stops at it.
  if (!gSettings.LK_Path[key][0]) return;
  // Stops the countdown before launching.
  gLauncher.halted = 1;
  char path[kSettingsPathLength + 1];
  // launchPath is given a local copy, not a pointer into gSettings.
  snprintf(path, sizeof path, "%s", gSettings.LK_Path[key]);
  launchPath(path);
}
}  // namespace

// A non-empty title wins when titles are shown. With paths hidden, only the text after the last
// slash is kept, cut at its last dot: "mc0:/BOOT/APP.ELF" gives "APP", and "mc0:APP.ELF", which
// has no slash, gives "mc0:APP".
const char* launcherEntryText(int key, char* buffer, int size) {
  const char* path = gSettings.LK_Path[key];
  if (gSettings.Menu_Show_Titles && gSettings.LK_Title[key][0]) {
    snprintf(buffer, size, "%s", gSettings.LK_Title[key]);
  } else if (gSettings.Menu_Hide_Paths) {
    const char* slash = strrchr(path, '/');
    snprintf(buffer, size, "%s", slash ? slash + 1 : path);
    if (char* dot = strrchr(buffer, '.')) *dot = 0;
  } else {
    snprintf(buffer, size, "%s", path);
  }
  return buffer;
}

int drawLauncherMenu() {
  Settings& s = gSettings;
  // A key whose flag is clear takes its MISC command as its path. Left and Right only do this when
  // there are several pages.
  if (!s.LK_Flag[12]) copyCut(s.LK_Path[12], sizeof s.LK_Path[12], s.Misc_Configure);
  if (gLauncher.pageCount >= 2) {
    if (!s.LK_Flag[13]) copyCut(s.LK_Path[13], sizeof s.LK_Path[13], s.Misc_Load_CNFprev);
    if (!s.LK_Flag[14]) copyCut(s.LK_Path[14], sizeof s.LK_Path[14], s.Misc_Load_CNFnext);
  }
  clearScreen(s.GUI_Col_1_ABGR);
  int x = gLayout.listLeftX, y = gLayout.listTopY;
  // Counters are in frames, so they are shown as seconds. Without a positive frame rate, 60 is
  // assumed; initDelay 300 then shows 5.
  int rate = gLauncher.frameRate > 0 ? gLauncher.frameRate : 60;
  char line[kSettingsPathLength + 64];
  bool countdown = true;
  if (gLauncher.initDelay) {
    snprintf(line, sizeof line, "%s: %d", messageText(kMsgInitDelay), gLauncher.initDelay / rate);
  } else if (s.LK_Path[0][0]) {
    if (gLauncher.halted)
      snprintf(line, sizeof line, "%s: %s", messageText(kMsgTimeout), messageText(kMsgHalted));
    else
      snprintf(line, sizeof line, "%s: %d", messageText(kMsgTimeout), gLauncher.autoLaunch / rate);
  } else {
    // With no init delay and no default path, there is no countdown line and the list starts at
    // the top.
    countdown = false;
  }
  if (countdown) {
    drawText(line, x, y, s.GUI_Col_4_ABGR, 1, 0);
    y += 32;
  }
  char left[64], right[64];
  snprintf(left, sizeof left, "%s: ", messageText(kMsgLeftCaps));
  snprintf(right, sizeof right, "%s: ", messageText(kMsgRightCaps));
  // The label column is at least nine cells wide, or wider for a longer Left or Right text. The
  // paths start 8 pixels per cell to its right.
  int labelCells = std::max(9, (int)std::max(strlen(left), strlen(right)));
  int textX = x + 8 * labelCells;
  int shown = 0;
  for (int key = 0; key < kLaunchKeyCount; ++key) {
    if (!s.LK_Path[key][0]) continue;
    // shown counts drawn rows, so cursorIndex numbers visible rows, not keys.
    uint64_t colour = gLauncher.cursorMode && shown == gLauncher.cursorIndex ? s.GUI_Col_3_ABGR
                                                                            : s.GUI_Col_4_ABGR;
    char label[64];
    labelOf(key, label, sizeof label);
    // This call, with its fifth argument 0, is used for the width it returns, so the label can be
    // drawn right-aligned against textX.
    int labelWidth = drawText(label, 0, 0, colour, 0, 0);
    drawText(label, textX - labelWidth, y, colour, 1, 0);
    char text[kSettingsPathLength + 1];
    drawText(launcherEntryText(key, text, sizeof text), textX, y, colour, 1, 0);
    y += 16;
    ++shown;
  }
  char hint[256];
  if (gLauncher.cursorMode)
    snprintf(hint, sizeof hint, gLauncher.swapKeys ? "\xFF" "1:%s \xFF" "0:%s" : "\xFF" "0:%s \xFF" "1:%s",
             messageText(kMsgOk), messageText(kMsgCancel));
  else
    snprintf(hint, sizeof hint, "%s!", messageText(kMsgPushAnyButtonOrDPad));
  drawScreenHeader(gLauncher.message, hint);
  gShownEntries = shown;
  return shown;
}

// Buttons are checked in table order, and the first one pressed ends the call even if its key is
// empty.
void handleLauncherPress(uint32_t buttons) {
  if (!gLauncher.cursorMode) {
    for (const PressKey& p : kPressKeys) {
      if (!(buttons & p.button)) continue;
      if (p.needsPages && gLauncher.pageCount < 2) continue;
      launchKey(p.key);
      return;
    }
    // Entering cursor mode also stops the countdown and puts the cursor on the first row.
    if (buttons & (kPadUp | kPadDown)) {
      gLauncher.cursorMode = 1;
      gLauncher.halted = 1;
      gLauncher.cursorIndex = 0;
    }
    return;
  }
  int n = gShownEntries;
  if (buttons & kPadUp) {
    if (--gLauncher.cursorIndex < 0) gLauncher.cursorIndex = n - 1;
  } else if (buttons & kPadDown) {
    if (++gLauncher.cursorIndex >= n) gLauncher.cursorIndex = 0;
  } else if (buttons & cancelButton()) {
    gLauncher.cursorMode = 0;
  } else if (buttons & confirmButton()) {
    int i = gLauncher.cursorIndex;
    // Rows are drawn in key order, so with several pages the last three rows are SELECT, Left and
    // Right, and with one page the last row is SELECT. The row is chosen by its position, whatever
    // path it holds.
    if (gLauncher.pageCount >= 2 && i == n - 1) {
      gLauncher.cursorMode = 0;
      nextConfig();
    } else if (gLauncher.pageCount >= 2 && i == n - 2) {
      gLauncher.cursorMode = 0;
      previousConfig();
    } else if ((gLauncher.pageCount >= 2 && i == n - 3) || (gLauncher.pageCount < 2 && i == n - 1)) {
      gLauncher.cursorMode = 0;
      configMenu(gLauncher.message, gLauncher.settingsName);
    } else {
      launchCursorEntry();
    }
  }
}

// Counts the non-empty keys 0 to 11 to find the cursorIndex-th visible row. An index past them
// launches nothing.
void launchCursorEntry() {
  int count = 0;
  for (int key = 0; key <= 11; ++key) {
    if (!gSettings.LK_Path[key][0]) continue;
    if (count == gLauncher.cursorIndex) {
      gLauncher.halted = 1;
      char path[kSettingsPathLength + 1];
      snprintf(path, sizeof path, "%s", gSettings.LK_Path[key]);
      launchPath(path);
      return;
    }
    ++count;
  }
}
