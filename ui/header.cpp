/*
 * Keeps the status message in an 81-byte buffer and draws the header lines every full screen
 * shares. drawScreenHeader only queues drawing; showStatusMessage and refreshStatusMessage repaint
 * just the status strip and present the frame.
 */
#include "ui/header.h"

#include "settings/settings.h"
#include "ui/display.h"
#include "ui/text.h"

namespace {
char gStatus[81] = "";  // the status message: at most 80 bytes

void setStatus(const char* message) {
  // Cut at 80 bytes; a null message clears it. memmove allows a message overlapping gStatus, and
  // gStatus itself is only truncated.
  size_t n = message ? strnlen(message, 80) : 0;
  if (message && message != gStatus) std::memmove(gStatus, message, n);
  gStatus[n] = 0;
}

void drawStatusLine() {
  // Covers from one line above the message down to the frame top.
  fillBackgroundRect(gSettings.GUI_Col_1_ABGR, 0, gLayout.messageY - 1, gLayout.width, gLayout.frameTopY);
  drawText(gStatus, 16, gLayout.messageY, gSettings.GUI_Col_3_ABGR, 1, 0);
  presentFrame();
}
}  // namespace

const char kProductLine[] = " \xFF" "4 Kestrelux v4.06 \xFF" "4";

void drawScreenHeader(const char* message, const char* hint) {
  drawText(gSettings.Menu_Title, 16, gLayout.titleY, gSettings.GUI_Col_4_ABGR, 1, 0);
  // The product line sits 192 pixels in from the right edge.
  drawText(kProductLine, gLayout.width - 192, gLayout.titleY, gSettings.GUI_Col_2_ABGR, 1, 0);
  setStatus(message);
  drawText(gStatus, 16, gLayout.messageY, gSettings.GUI_Col_3_ABGR, 1, 0);
  if (gSettings.Menu_Frame)
    outlineRect(16, gLayout.frameTopY, gLayout.width - 16, gLayout.frameBottomY, gSettings.GUI_Col_2_ABGR);
  drawText(hint ? hint : "", 16, gLayout.hintY, gSettings.GUI_Col_3_ABGR, 1, 0);
}

void showStatusMessage(const char* message) {
  setStatus(message);
  drawStatusLine();
}

void refreshStatusMessage() { drawStatusLine(); }

const char* statusMessage() { return gStatus; }
