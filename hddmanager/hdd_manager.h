// The hard-disk manager screen (MISC/HddManager).
#pragma once
#include <cstdint>

void hddManagerScreen();

// One full drawing of the manager's screen (not presented), for the screen
// loop and its benchmark.
void drawHddManager(int cursor, int first);
// The pie chart of a free percentage centred on (cx, cy) in the TV mode's
// radii: 360 spokes of three lines each.
void drawPieChart(int cx, int cy, int freePercent);
// The colour of the spoke at whole degree i for a free percentage.
uint64_t pieSpokeColour(int degree, int freePercent);

// The list's visible rows and the cursor/first-row clamp of the screen loop.
int hddVisibleRows();
struct HddListPosition {
  int cursor;
  int first;
};
HddListPosition moveHddCursor(HddListPosition at, uint32_t presses, int count, int rows);
