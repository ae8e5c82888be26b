// The manager's screen: the disk's state and the selected partition on the
// left, the partition list on the right.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hddmanager/hdd_info.h"
#include "hddmanager/hdd_manager.h"
#include "hddmanager/hdl_info.h"
#include "hddmanager/partition_ops.h"
#include "launcher/modules.h"
#include "platform/gs.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

bool pal() { return gDisplay.tvMode == kTvPal; }

// Middle of the left panel: with a width of 640 it is 27 + (320 - 52) / 2 = 161.
int panelCentreX() { return 27 + (gLayout.width / 2 - 27 - 25) / 2; }

// Left-panel texts are centred on the panel by their length.
void panelText(const char* text, int y) {
  // Moves left by 4 per character, half of an 8-unit character, so the middle of the text lands on
  // the panel's centre.
  int x = panelCentreX() - 4 * (int)strlen(text);
  drawText(text, x, y, gSettings.GUI_Col_4_ABGR, 1, gLayout.width / 2 - 52);
}

void separator(int y) { fillSolidRect(gSettings.GUI_Col_2_ABGR, 16, y - 6, gLayout.width / 2 - 20, y - 4); }

void sizeLine(int messageId, int64_t value, int y) {
  char line[128];
  snprintf(line, sizeof line, "%s: %lld %s", messageText(messageId), (long long)value, messageText(kMsgMb));
  panelText(line, y);
}

void percentText(int percent, int x, int y) {
  char line[64];
  snprintf(line, sizeof line, "%d%% %s", percent, messageText(kMsgFreeCaps));
  drawText(line, x, y, gSettings.GUI_Col_4_ABGR, 1, 0);
}

// Unit vectors of the 360 spokes, starting at the top and running clockwise.
struct Spokes {
  std::array<float, 360> cosine, sine;
  Spokes() {
    for (int i = 0; i < 360; ++i) {
      // An angle of i - 90 degrees puts spoke 0 straight up (cosine 0, sine -1, with y growing
      // downward). A growing i then turns clockwise on screen.
      double a = (i - 90) * M_PI / 180.0;
      cosine[(size_t)i] = (float)std::cos(a);
      sine[(size_t)i] = (float)std::sin(a);
    }
  }
};
const Spokes& spokes() {
  // Built once on first use and shared by every chart after that.
  static const Spokes table;
  return table;
}

void drawGameDetails(const HddPartition& e, int y0) {
  panelText(messageText(kMsgGameInformation), y0 + 4);
  panelText(e.game.game, y0 + 36);
  char line[128];
  snprintf(line, sizeof line, "%s: %s", messageText(kMsgStartup), e.game.startup);
  panelText(line, y0 + 64);
  sizeLine(kMsgSizeCaps, e.rawSize, y0 + 88);
  // Both disc types are placed by the DVD text's length, as one column.
  const char* type = messageText(e.game.discType == 1 ? kMsgTypeDvdGame : kMsgTypeCdgame);
  int x = panelCentreX() - 4 * (int)strlen(messageText(kMsgTypeDvdGame));
  drawText(type, x, y0 + 112, gSettings.GUI_Col_4_ABGR, 1, gLayout.width / 2 - 52);
}

void drawDetails(const HddPartition& e, int y0) {
  int cx = panelCentreX();
  switch (e.kind) {
    case kKindFileSystem: {
      sizeLine(kMsgPfsSize, e.totalSize, y0);
      sizeLine(kMsgPfsUsed, e.fsUsed, y0 + 16);
      sizeLine(kMsgPfsFree, e.fsFree, y0 + 32);
      int cy = y0 + 32 + (pal() ? 80 : 65);
      // percentOf gives 0 when the total is 0, for instance when no sub-partition size could be
      // read, so the chart then shows no free part.
      int percent = percentOf(e.fsFree, e.totalSize);
      drawPieChart(cx, cy, percent);
      percentText(percent, cx - 32, cy - 8);
      break;
    }
    case kKindReserved:
    case kKindInaccessible: {
      sizeLine(kMsgRawSize, e.rawSize, y0);
      panelText(messageText(e.kind == kKindReserved ? kMsgReservedForSystem : kMsgInaccessible), y0 + 16);
      int cy = y0 + 32 + (pal() ? 80 : 65);
      // These entries have no file system to measure, so the chart is drawn fully used at 0%.
      drawPieChart(cx, cy, 0);
      percentText(0, cx - 32, cy - 8);
      break;
    }
    case kKindGame:
      sizeLine(kMsgHdlSize, e.rawSize, y0);
      // Until Square loads the game record, only the raw size is known.
      panelText(messageText(kMsgInfoNotLoaded), y0 + 64);
      break;
    case kKindGameLoaded: drawGameDetails(e, y0); break;
    default: break;
  }
}

void drawList(int cursor, int first) {
  int rows = hddVisibleRows();
  int w = gLayout.width;
  // Rows stop at the end of the table, so a short list leaves the remaining rows empty.
  for (int r = 0; r < rows && first + r < gHdd.count; ++r) {
    uint64_t colour = first + r == cursor ? gSettings.GUI_Col_3_ABGR : gSettings.GUI_Col_4_ABGR;
    drawText(gHdd.parts[first + r].name, w / 2 - 4, gLayout.listTopY + 16 * r, colour, 1, w - w / 2 - 8);
  }
  // The scroll bar appears only when there are more entries than rows. The thumb spans first to
  // first + rows, scaled to the track: with h 336, 40 entries, 20 rows and first 10, the offsets
  // are 84 and 252.
  if (gHdd.count > rows) {
    outlineRect(w - 40, gLayout.frameTopY, w - 16, gLayout.frameBottomY, gSettings.GUI_Col_2_ABGR);
    double h = gLayout.listBottomY - gLayout.listTopY + 8;
    int a = (int)(h * first / gHdd.count), b = (int)(h * (rows + first) / gHdd.count);
    fillSolidRect(gSettings.GUI_Col_2_ABGR, w - 34, gLayout.listTopY + a - 4, w - 22, gLayout.listTopY + b - 4);
  }
}

void drawHint(int cursor) {
  char hint[160];
  int n = snprintf(hint, sizeof hint, "R1:%s  \xFF" "3:%s", messageText(kMsgMenuCaps), messageText(kMsgExit));
  // The Square hint is added only when the cursor's entry is a game whose record is not loaded,
  // which matches the Square test in the screen loop.
  if (cursor >= 0 && cursor < gHdd.count && gHdd.parts[cursor].kind == kKindGame)
    snprintf(hint + n, sizeof hint - (size_t)n, " \xFF" "2:%s", messageText(kMsgLoadHdlGameInfo));
  drawScreenHeader(messageText(kMsgPs2HddManager), hint);
}

}  // namespace

uint64_t pieSpokeColour(int degree, int freePercent) {
  // A spoke takes the free colour while its share in whole percent is below freePercent. At 25,
  // degrees 0 to 89 give 0 to 24 and are free, while degree 90 gives 25 and is not. A value of 0
  // colours no spoke and 100 colours all 360.
  return degree * 100 / 360 < freePercent ? gSettings.GUI_Col_5_ABGR : gSettings.GUI_Col_6_ABGR;
}

void drawPieChart(int cx, int cy, int freePercent) {
  GsContext* gs = displayContext();
  if (!gs) return;
  // The radii depend on the TV mode: 55 by 55 on PAL, 45 by 40 otherwise. Without a display
  // context nothing is drawn.
  float rx = pal() ? 55.f : 45.f, ry = pal() ? 55.f : 40.f;
  const Spokes& s = spokes();
  float x0 = (float)cx, y0 = (float)cy;
  for (int i = 0; i < 360; ++i) {
    uint64_t colour = pieSpokeColour(i, freePercent);
    float x = x0 + rx * s.cosine[(size_t)i], y = y0 + ry * s.sine[(size_t)i];
    // Each spoke is drawn a second time one unit to the right and a third time one unit down,
    // which thickens it.
    gsLine(gs, x0, y0, x, y, 1, colour);
    gsLine(gs, x0, y0, x + 1, y, 1, colour);
    gsLine(gs, x0, y0, x, y + 1, 1, colour);
  }
}

int hddVisibleRows() { return (gLayout.listBottomY - gLayout.listTopY) / 16; }

HddListPosition moveHddCursor(HddListPosition at, uint32_t presses, int count, int rows) {
  // Only one direction acts per call, tested in the order up, down, left, right. Left and right
  // jump half a page.
  if (presses & kPadUp) --at.cursor;
  else if (presses & kPadDown) ++at.cursor;
  else if (presses & kPadLeft) at.cursor -= rows / 2;
  else if (presses & kPadRight) at.cursor += rows / 2;
  // The clamps run in this order: first is kept within 0 to count - rows, then the cursor within 0
  // to count - 1, then first is moved so the cursor stays visible. An empty list ends with cursor
  // 0 and first 0, so callers must still check cursor < count. Example: count 30, rows 20, cursor
  // 25 and first 0 end with first 6.
  if (at.first > count - rows) at.first = count - rows;
  if (at.first < 0) at.first = 0;
  if (at.cursor > count - 1) at.cursor = count - 1;
  if (at.cursor < 0) at.cursor = 0;
  if (at.cursor < at.first) at.first = at.cursor;
  if (at.cursor >= at.first + rows) at.first = at.cursor - rows + 1;
  return at;
}

void drawHddManager(int cursor, int first) {
  const int w = gLayout.width;
  clearScreen(gSettings.GUI_Col_1_ABGR);
  int y = gLayout.listTopY;
  panelText(messageText(kMsgHddStatus), y);
  y += pal() ? 27 : 26;
  separator(y);
  const char* yes = messageText(kMsgYes);
  const char* no = messageText(kMsgNo);
  char status[128];
  snprintf(status, sizeof status, "%s:  %s / %s:  %s", messageText(kMsgConnected), gHdd.connected ? yes : no,
           messageText(kMsgFormated), gHdd.connected && gHdd.formatted ? yes : no);
  panelText(status, y);
  fillSolidRect(gSettings.GUI_Col_2_ABGR, w / 2 - 21, gLayout.frameTopY, w / 2 - 19, gLayout.frameBottomY);
  y += pal() ? 28 : 27;
  separator(y);
  // The sizes, the chart, the details and the list are drawn only for a formatted disk. Otherwise
  // only the status, the separators and the hint appear.
  if (gHdd.formatted) {
    sizeLine(kMsgHddSize, gHdd.totalMb, y);
    sizeLine(kMsgHddUsed, gHdd.usedMb, y + 16);
    sizeLine(kMsgHddFree, gHdd.freeMb, y + 32);
    int cx = panelCentreX(), cy = y + 16 + (pal() ? 96 : 81);
    drawPieChart(cx, cy, gHdd.freePercent);
    percentText(gHdd.freePercent, cx - 32, cy - 4);
    int y0 = cy + (pal() ? 75 : 60);
    separator(y0);
    // Details need a cursor inside the table, which an empty table does not have.
    if (cursor >= 0 && cursor < gHdd.count) drawDetails(gHdd.parts[cursor], y0);
    drawList(cursor, first);
  }
  drawHint(cursor);
}

void hddManagerScreen() {
  loadHddModules();
  scanHddInformation();
  HddListPosition at{0, 0};
  // Counts the frames still to draw. Any press sets it back to 2, and frames after those only
  // present.
  int redraw = 2;
  for (;;) {
    awaitPadState(0, 0);
    uint32_t p = pollInput() ? gInput.newPresses : 0;
    if (p) {
      redraw = 2;
      if (p & (kPadTriangle | kPadSelect)) break;
      // Square acts only on a game whose record is not loaded. R1 opens the action menu, with a
      // null entry when the cursor is past the table.
      if ((p & kPadSquare) && at.cursor < gHdd.count && gHdd.parts[at.cursor].kind == kKindGame) {
        loadHdlGameInfo(at.cursor);
      } else if (p & kPadR1) {
        const HddPartition* entry = at.cursor < gHdd.count ? &gHdd.parts[at.cursor] : nullptr;
        int action = partitionActionMenu(entry);
        if (action >= 0) runPartitionAction(action, at.cursor);
        forgetHddPartitions();
      }
    }
    // Runs every frame, with or without presses, so the position is clamped again after an action
    // changes the partition count.
    at = moveHddCursor(at, p, gHdd.count, hddVisibleRows());
    if (redraw > 0) {
      --redraw;
      drawHddManager(at.cursor, at.first);
    }
    presentFrame();
  }
  // Leaving the screen releases every mount slot that its scans or actions may hold.
  releaseAllMountSlots();
}
