// Network Settings: the IP address, netmask and gateway edited octet by
// octet and saved to the card's network settings file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/config_menu.h"
#include "settings/network.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

// Rows 1-3 are the three addresses, 4 is Save and 5 is Return; row 0 is never selected.
constexpr int kRowSave = 4, kRowReturn = 5;
constexpr int kLabels[3] = {kMsgIpAddress, kMsgNetmask, kMsgGateway};

struct NetworkEditor {
  // One row per address in the order IP, netmask, gateway, filled by splitAddress when the screen
  // opens.
  int octets[3][4];
  // Column 1 is the label, and columns 2-5 are the four octets, so a column's octet index is
  // column - 2.
  int row = 1, column = 1;
  char message[160] = "";
};

std::string hint(const NetworkEditor& e) {
  if (e.row <= 3) return withReturn(e.column == 1 ? std::string(messageText(kMsgRightDPadToEdit)) : twoButtonHint(kMsgAdd, kMsgSubtract));
  return withReturn(oneButtonHint(e.row == kRowSave ? kMsgSave : kMsgOk));
}

void draw(const NetworkEditor& e) {
  const Settings& s = gSettings;
  clearScreen(s.GUI_Col_1_ABGR);
  const int x = gLayout.listLeftX, top = gLayout.listTopY;
  drawText(messageText(kMsgNetworkSettingsCaps), x, top, s.GUI_Col_4_ABGR, 1, 0);
  size_t longest = 0;
  for (int id : kLabels) longest = std::max(longest, std::strlen(messageText(id)));
  char buf[160];
  for (int r = 0; r < 3; ++r) {
    const int y = top + 24 + 16 * r;
    formatLine(buf, sizeof buf, "%s:", messageText(kLabels[r]));
    drawText(buf, x + 16, y, s.GUI_Col_4_ABGR, 1, 0);
    const int* o = e.octets[r];
    // %.3i pads each octet to three digits, so 7 is shown as 007.
    formatLine(buf, sizeof buf, "%.3i . %.3i . %.3i . %.3i", o[0], o[1], o[2], o[3]);
    // The values start past the longest label plus five characters, at 8 pixels per character.
    drawText(buf, x + 8 * (int)(longest + 5), y, s.GUI_Col_4_ABGR, 1, 0);
  }
  formatLine(buf, sizeof buf, "  %s \"mc0:/SYS-CONF/IPCONFIG.DAT\"", messageText(kMsgSaveTo));
  drawText(buf, x, top + 80, s.GUI_Col_4_ABGR, 1, 0);
  formatLine(buf, sizeof buf, "  %s", messageText(kMsgReturnCaps));
  drawText(buf, x, top + 104, s.GUI_Col_4_ABGR, 1, 0);
  const int rowY[6] = {0, top + 24, top + 40, top + 56, top + 80, top + 104};
  // Octet columns are 48 pixels apart: column 2 puts the cursor at x + 111 and column 5 at x +
  // 255.
  const int cursorX = e.column == 1 ? x : x + 48 * e.column + 15;
  drawGlyph(267, cursorX, rowY[e.row], s.GUI_Col_4_ABGR);
  drawScreenHeader(e.message, hint(e).c_str());
}

void save(NetworkEditor& e) {
  char* texts[3] = {gNetConfig.ip, gNetConfig.netmask, gNetConfig.gateway};
  for (int r = 0; r < 3; ++r) {
    const int* o = e.octets[r];
    std::snprintf(texts[r], sizeof gNetConfig.ip, "%i.%i.%i.%i", o[0], o[1], o[2], o[3]);
  }
  // The outcome text goes into e.message, and the header shows it from the next frame.
  saveIpConfig(e.message, sizeof e.message);
}

}  // namespace

void networkSettings() {
  NetworkEditor e;
  splitAddress(gNetConfig.ip, e.octets[0]);
  splitAddress(gNetConfig.netmask, e.octets[1]);
  splitAddress(gNetConfig.gateway, e.octets[2]);
  for (;;) {
    draw(e);
    presentFrame();
    awaitPadState(0, 0);
    if (!pollInput()) continue;
    const uint32_t p = gInput.newPresses;
    const bool onOctet = e.row <= 3 && e.column >= 2;
    if (p & kPadUp) {
      if (e.row == 1) {
        // Up from the first address wraps to Return and resets the column to the label.
        e.row = kRowReturn;
        e.column = 1;
      } else {
        --e.row;
      }
    } else if (p & kPadDown) {
      e.row = e.row == kRowReturn ? 1 : e.row + 1;
      // Moving onto Save or Return resets the column, so moving up from them into row 3 lands on
      // the label.
      if (e.row >= kRowSave) e.column = 1;
    } else if (p & kPadLeft) {
      if (e.row <= 3 && e.column > 1) --e.column;
    } else if (p & kPadRight) {
      if (e.row <= 3 && e.column < 5) ++e.column;
    } else if (p & kPadTriangle) {
      return;
    } else if (p & cancelButton()) {
      // Octets stay within 0-255: cancel lowers a value only when it is at least 1, and confirm
      // raises it only below 255.
      if (onOctet && e.octets[e.row - 1][e.column - 2] >= 1) --e.octets[e.row - 1][e.column - 2];
    } else if (p & confirmButton()) {
      if (onOctet) {
        int& v = e.octets[e.row - 1][e.column - 2];
        if (v < 255) ++v;
      } else if (e.row == kRowSave) {
        save(e);
      } else {
        // gNetConfig changes only in save, so leaving here keeps any edits that were not saved
        // only in e, and they are lost.
        return;
      }
    }
  }
}
