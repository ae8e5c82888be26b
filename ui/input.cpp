/*
 * Reads both pads and, when enabled, the USB keyboard into gInput, whose newPresses holds the bits
 * newly pressed at this poll. pollPadsRepeat derives presses from changes plus auto-repeat, and on
 * analog pads lets a tilted stick replace the buttons on every other poll. pollInput asks the
 * keyboard only when no pad gave a press. initPads must open the ports before polling, and the
 * confirm and cancel bits follow swapKeys.
 */
#include "ui/input.h"

#include "platform/pad.h"
#include "platform/usbkbd.h"
#include "settings/settings.h"
#include "ui/display.h"

InputState gInput;

namespace {
// One 64-byte aligned work area per port, handed to padOpenPort.
alignas(64) uint8_t gWorkArea[2][256];

// States in which a port counts as settled, connected or not.
bool readyState(int s) {
  return s == kPadStateDisconnected || s == kPadStateFindCtp1 || s == kPadStateStable;
}

// The analog sticks in the order they are examined: right x, right y, left x,
// left y; each with its low (left/up) and high (right/down) bit.
struct StickAxis {
  int byte;
  uint32_t low, high;
};
// A stick axis counts when its byte is at least 191 (high) or at most 64 (low).
constexpr StickAxis kSticks[] = {{4, kStickRLeft, kStickRRight},
                                 {5, kStickRUp, kStickRDown},
                                 {6, kStickLLeft, kStickLRight},
                                 {7, kStickLUp, kStickLDown}};

struct KeyMap {
  int code;
  int button;  // pad bit, or -1 confirm / -2 cancel
};
// Keyboard codes to pad bits; byte 10 is confirm and 32 cancel, and codes above 256 are Escape
// sequences from readKeyboardKey.
constexpr KeyMap kKeys[] = {
    {10, -1},           {32, -2},
    {109, 0x4000},      {256 + 40, 0x4000},
    {107, 0x2000},      {256 + 37, 0x2000},
    {105, 0x1000},      {256 + 27, 0x1000}, {256 + 36, 0x1000},
    {106, 0x8000},      {256 + 39, 0x8000},
    {119, 0x0010},      {256 + 44, 0x0010},
    {122, 0x0040},      {256 + 43, 0x0040},
    {97, 0x0080},       {256 + 42, 0x0080},
    {115, 0x0020},      {256 + 41, 0x0020},
    {49, 0x0400},       {256 + 1, 0x0400},
    {50, 0x0100},       {256 + 2, 0x0100},
    {51, 0x0002},       {256 + 3, 0x0002},
    {48, 0x0800},       {256 + 12, 0x0800},
    {57, 0x0200},       {256 + 11, 0x0200},
    {56, 0x0004},       {256 + 10, 0x0004},
    {256 + 35, 0x0001}, {256 + 38, 0x0008},
};
}  // namespace

uint32_t confirmButton() { return gInput.swapKeys ? kPadCross : kPadCircle; }
uint32_t cancelButton() { return gInput.swapKeys ? kPadCircle : kPadCross; }

void awaitPadState(int port, int slot) {
  // Transient states pass within a few reads; a pad stuck in another state is
  // given up on rather than hanging the screen.
  for (int tries = 0; tries < 1000; ++tries)
    if (readyState(padState(port, slot))) return;
}

void awaitAnyPad() {
  for (int tries = 0; tries < 1000; ++tries)
    if (readyState(padState(0, 0)) || readyState(padState(1, 0))) return;
}

// A pad reporting no modes is digital (1), one listing the DualShock mode is analog (2), others
// stay 0. Returns 0 as soon as a port fails to open, leaving later ports unopened.
int initPads() {
  padServiceInit();
  for (int port = 0; port < 2; ++port) {
    PadPort& p = gInput.ports[port];
    p.kind = 0;
    if (!padOpenPort(port, 0, gWorkArea[port])) return 0;
    awaitPadState(port, 0);
    int state = padState(port, 0);
    if (state != kPadStateDisconnected) {
      int n = padModeTable(port, 0, -1);
      if (n == 0) p.kind = 1;
      for (int i = 0; i < n; ++i)
        if (padModeTable(port, 0, i) == kPadModeDualShock) {
          p.kind = 2;
          break;
        }
    }
    // Analog pads and empty ports get one main mode setting, every other pad the other.
    if (p.kind == 2 || state == kPadStateDisconnected)
      padSetMainMode(port, 0, 1, 3);
    else
      padSetMainMode(port, 0, 0, 0);
    awaitPadState(port, 0);
  }
  return 1;
}

void closePads() {
  // Closed in the reverse order of opening.
  padClosePort(1, 0);
  padClosePort(0, 0);
}

int pollPadsRepeat() {
  bool pal = consoleIsPal();
  // In polls: NTSC repeats first after 25, then every 5 (counter back to 20), and after 20 repeats
  // every 2 (back to 23); PAL gives 21, then every 4, then every 2.
  int firstRepeat = pal ? 21 : 25, backTo = pal ? 17 : 20, backToFast = pal ? 19 : 23;
  int anyRead = 0;
  for (int port = 0; port < 2; ++port) {
    PadPort& p = gInput.ports[port];
    p.newPresses = 0;
    int state = padState(port, 0);
    if (state != kPadStateStable && state != kPadStateFindCtp1) continue;
    uint8_t status[kPadStatusSize];
    if (!padReadStatus(port, 0, status)) continue;
    anyRead = 1;
    // Button bits arrive active-low in bytes 2 and 3, so they are inverted.
    p.held = (uint16_t)~(status[2] | status[3] << 8);
    if (p.kind == 2) {
      // Sticks are read only when the count before the increment is odd, every other poll. A stick
      // past its threshold replaces all held bits with its one direction; the first axis in
      // kSticks order wins, and stickAmount tells how far past (255 gives 64).
      unsigned before = gInput.stickCounter++;
      if (before & 1) {
        gInput.stickAmount = 0;
        for (const StickAxis& a : kSticks) {
          int v = status[a.byte];
          if (v >= 191) {
            p.held = a.high;
            gInput.stickAmount = v - 191;
            break;
          }
          if (v <= 64) {
            p.held = a.low;
            gInput.stickAmount = 64 - v;
            break;
          }
        }
      }
    }
    // Only bits not held at the previous poll are new.
    p.newPresses = p.held & ~p.previous;
    if (p.held == p.previous) {
      if (++p.repeatCounter == firstRepeat) {
        // At the repeat point every held bit is reported again.
        p.newPresses = p.held;
        p.repeatCounter = p.repeatCount < 20 ? backTo : backToFast;
        ++p.repeatCount;
      }
    } else {
      p.previous = p.held;
      p.repeatCounter = 0;
      p.repeatCount = 0;
    }
  }
  // Both ports' presses are merged.
  gInput.newPresses = gInput.ports[0].newPresses | gInput.ports[1].newPresses;
  return anyRead;
}

int readKeyboardKey() {
  uint8_t c;
  if (kbdRead(&c, 1) != 1) return -1;
  if (c != 27) return c;
  uint8_t next;
  // Escape followed by a byte gives 256 plus that byte.
  return kbdRead(&next, 1) == 1 ? 256 + next : 256 + 27;  // a lone Escape is the Escape key
}

int pollKeyboardKeys() {
  // A disabled keyboard reports nothing and is not read.
  if (!gSettings.USBKBD_USED) return 0;
  const int code = readKeyboardKey();
  if (code < 0) return 0;
  // Only the first matching entry counts; an unmapped key is consumed and reports nothing.
  for (const KeyMap& k : kKeys)
    if (k.code == code) {
      gInput.newPresses = k.button == -1 ? confirmButton()
                          : k.button == -2 ? cancelButton()
                                           : (uint32_t)k.button;
      return 1;
    }
  return 0;
}

int pollInput() {
  int r = pollPadsRepeat();
  // A pad press wins and the keyboard is left unread this time.
  if (r && gInput.newPresses) return r;
  return pollKeyboardKeys();
}
