// The R1 menu of partition operations and the size chooser.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hddmanager/partition_ops.h"
#include "platform/hdd.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

// Row j of the popup shows the label of action j, and the menu returns the cursor row as the
// action, so this table must follow the order of the kAction constants.
constexpr int kActionMessage[kActionCount] = {kMsgCreate, kMsgRemove, kMsgRename, kMsgExpand, kMsgFormat,
                                                kMsgInstallGame, kMsgExtractGame, kMsgBrowseGame};

// Erases the hint line and writes a hint in the selection colour.
void replaceHint(const char* hint) {
  // The cleared band starts one row above the hint line and ends 16 below it, so a shorter hint
  // leaves nothing of a longer one behind.
  fillBackgroundRect(gSettings.GUI_Col_1_ABGR, 0, gLayout.hintY - 1, gLayout.width, gLayout.hintY + 16);
  drawText(hint, 16, gLayout.hintY, gSettings.GUI_Col_3_ABGR, 1, 0);
}

// "confirm:OK cancel:Cancel triangle:Back" in the order of the active buttons.
int buttonsHint(char* out, size_t size) {
  // When keys are swapped, the first two glyph codes trade places. The third glyph, for Back,
  // stays fixed. The returned length lets drawSizeChooser append more keys after this text.
  const char* first = gInput.swapKeys ? "\xFF" "1" : "\xFF" "0";
  const char* second = gInput.swapKeys ? "\xFF" "0" : "\xFF" "1";
  return snprintf(out, size, "%s:%s %s:%s \xFF" "3:%s", first, messageText(kMsgOk), second, messageText(kMsgCancel),
                  messageText(kMsgBack));
}

// Steps wrap in both directions through the double modulo: from 0 with step -1 gives ((-1 % 8) +
// 8) % 8 = 7. The last step lands on `from` itself, so `from` comes back when no other entry is
// enabled.
int nextEnabled(int from, int step, const bool enabled[kActionCount]) {
  for (int k = 1; k <= kActionCount; ++k) {
    int j = ((from + step * k) % kActionCount + kActionCount) % kActionCount;
    if (enabled[j]) return j;
  }
  return from;
}

void drawMenu(int cursor, const bool enabled[kActionCount]) {
  size_t longest = 0;
  for (int id : kActionMessage) longest = std::max(longest, strlen(messageText(id)));
  // The right edge is fixed and the left edge moves 8 pixels per character of the longest label.
  // With a width of 640 and a longest label of 12 characters, x1 = 640 - 96 - 67 = 477.
  int x1 = gLayout.width - 8 * (int)longest - 67, x2 = gLayout.width - 35;
  // One 16-pixel row per action plus a margin: 64 + 128 + 16 = 208.
  const int y2 = 64 + 16 * kActionCount + 16;
  fillPopupRect(gSettings.GUI_Col_1_ABGR, x1, 64, x2, y2);
  outlineRect(x1, 64, x2, y2, gSettings.GUI_Col_2_ABGR);
  // Disabled entries are still listed, drawn in the frame colour.
  for (int j = 0; j < kActionCount; ++j)
    drawText(messageText(kActionMessage[j]), x1 + 16, 72 + 16 * j,
             enabled[j] ? gSettings.GUI_Col_4_ABGR : gSettings.GUI_Col_2_ABGR, 1, 0);
  drawGlyph(kGlyphCursor, x1 + 8, 72 + 16 * cursor, gSettings.GUI_Col_4_ABGR);
  char hint[160];
  buttonsHint(hint, sizeof hint);
  replaceHint(hint);
}

void drawSizeChooser(int v) {
  int cx = gLayout.width / 2, cy = gLayout.height / 2;
  uint64_t frame = gSettings.GUI_Col_2_ABGR;
  fillPopupRect(gSettings.GUI_Col_1_ABGR, cx - 96, cy - 48, cx + 96, cy + 48);
  outlineRect(cx - 96, cy - 48, cx + 96, cy + 48, frame);
  char text[64];
  snprintf(text, sizeof text, "%d %s", v, messageText(kMsgMb));
  // Centred by assuming 8 pixels per character.
  drawText(text, cx - 4 * (int)strlen(text), cy - 32, gSettings.GUI_Col_4_ABGR, 1, 0);
  outlineRect(cx - 40, cy - 40, cx + 40, cy - 8, frame);
  snprintf(text, sizeof text, "128%s             32%s", messageText(kMsgMb), messageText(kMsgGb));
  drawText(text, cx - 88, cy, gSettings.GUI_Col_4_ABGR, 1, 0);
  fillSolidRect(frame, cx - 76, cy + 30, cx + 76, cy + 32);
  // For v = 128, the thumb bar lands at cx-78 because 12800/32640 is 0. For v = 32768, 100 * 152 /
  // 100 = 152 puts it at cx+74..cx+76, the right end of the scale. Integer division moves it in
  // steps of about 326 MB.
  int p = partitionSizeThumb(cx, v);
  fillSolidRect(frame, p + 18, cy + 24, p + 20, cy + 40);
  char hint[256];
  // The size keys are appended right after the button hint, at its returned length.
  int n = buttonsHint(hint, sizeof hint);
  const char* mb = messageText(kMsgMb);
  snprintf(hint + n, sizeof hint - (size_t)n, " %s:+128%s Left:-128%s R1:+1024%s L1:-1024%s",
           messageText(kMsgRight), mb, mb, mb, mb);
  replaceHint(hint);
}

}  // namespace

void partitionMenuEnabled(const HddPartition* entry, bool enabled[kActionCount]) {
  for (int j = 0; j < kActionCount; ++j) enabled[j] = gHdd.connected != 0;
  // No disk: nothing to make or format. An unformatted disk can only be formatted.
  if (!gHdd.connected) return;
  if (!gHdd.formatted) {
    for (int j = 0; j < kActionCount; ++j) enabled[j] = j == kActionFormat;
    return;
  }
  // Extract and Browse take a game under the cursor.
  const bool game = entry && (entry->kind == kKindGame || entry->kind == kKindGameLoaded);
  enabled[kActionExtractGame] = enabled[kActionBrowseGame] = game;
  if (!entry) {
    // Nothing under the cursor (no partitions, unformatted disk).
    enabled[kActionRemove] = enabled[kActionRename] = enabled[kActionExpand] = false;
    return;
  }
  // System partitions can't be removed, renamed or expanded.
  if (entry->group == kHddGroupSystem)
    enabled[kActionRemove] = enabled[kActionRename] = enabled[kActionExpand] = false;
  if (entry->group == kHddGroupApplication) enabled[kActionRename] = false;
  if (entry->kind == kKindGame) enabled[kActionRename] = enabled[kActionExpand] = false;
  // This runs after the group rules, so a loaded game can be renamed whatever its group. runRename
  // then edits its game title.
  if (entry->kind == kKindGameLoaded) {
    enabled[kActionRename] = true;
    enabled[kActionExpand] = false;
  }
}

int partitionActionMenu(const HddPartition* entry) {
  bool enabled[kActionCount];
  partitionMenuEnabled(entry, enabled);
  // When nothing is enabled, the menu returns -1 without drawing.
  if (std::find(enabled, enabled + kActionCount, true) == enabled + kActionCount) return -1;
  int cursor = enabled[0] ? 0 : nextEnabled(0, 1, enabled);
  // A change is drawn on the next two frames, then drawing stops until the cursor moves again.
  int redraw = 2;
  for (;;) {
    awaitPadState(0, 0);
    if (pollInput()) {
      uint32_t p = gInput.newPresses;
      // Cancel is checked first, so a press of cancel and confirm together cancels.
      if (p & (kPadTriangle | cancelButton())) return -1;
      if (p & confirmButton()) return cursor;
      int before = cursor;
      if (p & kPadUp) cursor = nextEnabled(cursor, -1, enabled);
      else if (p & kPadDown) cursor = nextEnabled(cursor, 1, enabled);
      if (cursor != before) redraw = 2;
    }
    if (redraw > 0) {
      --redraw;
      drawMenu(cursor, enabled);
    }
    presentFrame();
  }
}

// Only the first matching key counts, in the order Right, Left, R1, L1. R1 below 1024 jumps to
// 1024, so 128 becomes 1024 and 1024 becomes 2048. L1 from 1500 gives 476, then the floor at start
// applies.
int nextPartitionSize(int v, int start, uint32_t presses) {
  if (presses & (kPadTriangle | cancelButton())) return kSizeCancelled;
  if (presses & confirmButton()) return kSizeConfirmed;
  if (presses & kPadRight) v = std::min(v + kPartitionSizeStepMb, kMaxPartitionSizeMb);
  else if (presses & kPadLeft) v -= kPartitionSizeStepMb;
  else if (presses & kPadR1) v = v >= 1024 ? std::min(v + 1024, kMaxPartitionSizeMb) : 1024;
  else if (presses & kPadL1) v -= 1024;
  // A start above the largest size (a partition already grown past it) stays
  // the only value.
  return std::max(v, start);
}

int partitionSizeThumb(int cx, int v) { return cx - 96 + v * 100 / 32640 * 152 / 100; }

// Returns -1 on a cancel, and otherwise the value shown when confirm was pressed.
int choosePartitionSize(int start) {
  int v = start;
  int redraw = 2;
  for (;;) {
    awaitPadState(0, 0);
    if (pollInput() && gInput.newPresses) {
      int next = nextPartitionSize(v, start, gInput.newPresses);
      if (next == kSizeCancelled) return -1;
      if (next == kSizeConfirmed) return v;
      if (next != v) redraw = 2;
      v = next;
    }
    if (redraw > 0) {
      --redraw;
      drawSizeChooser(v);
    }
    presentFrame();
  }
}
