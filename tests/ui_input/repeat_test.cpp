// Pad auto-repeat by console region, the sticks, and the USB keyboard keys.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/system/console.h"
#include "platform/host/input/input_host.h"
#include "platform/usbkbd.h"
#include "settings/settings.h"
#include "ui/input.h"

namespace {
// Resets the console with the pad, USB host and keyboard modules and clears gInput, so every
// repeat counter starts over. The console folder does not exist, as these tests use no files.
void fresh(bool pal) {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  o.region = pal ? "pal" : "ntsc";
  o.residentModules = "sio2man,padman,usb_host_driver,usb_kbd_driver";
  hostResetConsole(o);
  gInput = InputState{};
  ASSERT_EQ(initPads(), 1);
}

// Frames (1-based) on which `buttons` held for `frames` frames report a press.
std::vector<int> pressFrames(uint16_t buttons, int frames) {
  std::vector<int> out;
  HostPadInput in;
  in.buttons = buttons;
  hostSetPadInput(0, in);
  for (int f = 1; f <= frames; ++f) {
    pollPadsRepeat();
    if (gInput.newPresses) out.push_back(f);
  }
  return out;
}
}  // namespace

// NTSC: a press on frame 1, the first repeat on 26, twenty more every 5 frames up to 126, then
// every 2 frames from 128. PAL: 22, then every 4 up to 102, then every 2 from 104.
TEST(Repeat, HeldCrossOnNtscAndPal) {
  struct Case {
    bool pal;
    int first, step;
  } cases[] = {{false, 26, 5}, {true, 22, 4}};
  for (const Case& c : cases) {
    fresh(c.pal);
    std::vector<int> got = pressFrames(kPadCross, 300);
    // The first repeat, then twenty more `step` frames apart, then every 2.
    std::vector<int> want = {1};
    for (int i = 0; i <= 20; ++i) want.push_back(c.first + i * c.step);
    for (int f = want.back() + 2; f <= 300; f += 2) want.push_back(f);
    EXPECT_EQ(got, want) << (c.pal ? "PAL" : "NTSC");
  }
}

// Adding Circle to a held Cross reports Circle alone; the next report comes on frame 26 counting
// the Circle press as frame 1, with both buttons, so the delay starts over.
TEST(Repeat, SecondButtonReportsOnlyItselfAndRestartsTheDelay) {
  fresh(false);
  pressFrames(kPadCross, 10);
  HostPadInput in;
  in.buttons = kPadCross | kPadCircle;
  hostSetPadInput(0, in);
  pollPadsRepeat();
  EXPECT_EQ(gInput.newPresses, kPadCircle);
  int next = 0;
  for (int f = 2; f <= 40 && !next; ++f) {
    pollPadsRepeat();
    if (gInput.newPresses) {
      next = f;
      EXPECT_EQ(gInput.newPresses, kPadCross | kPadCircle);
    }
  }
  EXPECT_EQ(next, 26);
}

// Buttons and stick are reported on alternate reads. lx 0 gives an amount of 64.
TEST(Repeat, StickAlternatesWithAHeldButton) {
  fresh(false);
  HostPadInput in;
  in.buttons = kPadSquare;
  in.lx = 0;
  hostSetPadInput(0, in);
  std::vector<uint32_t> seen;
  for (int f = 0; f < 6; ++f) {
    pollPadsRepeat();
    seen.push_back(gInput.newPresses);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{kPadSquare, kStickLLeft, kPadSquare, kStickLLeft,
                                         kPadSquare, kStickLLeft}));
  EXPECT_EQ(gInput.stickAmount, 64);
}

// At the thresholds 64 and 191 the amount is 0. Below, it is 64 - value (ly 0 gives 64, rx 10
// gives 54); above, it is value - 191 (255 gives 64, 200 gives 9).
TEST(Repeat, SticksCountFrom64DownAndFrom191Up) {
  // Each axis at its thresholds and one step inside them; the stick is
  // examined every second read.
  const struct {
    // Pointer to the axis member that this case writes.
    uint8_t HostPadInput::*axis;
    int value;
    uint32_t bit;
    int amount;
  } cases[] = {
      {&HostPadInput::lx, 64, kStickLLeft, 0},   {&HostPadInput::lx, 65, 0, 0},
      {&HostPadInput::lx, 191, kStickLRight, 0}, {&HostPadInput::lx, 190, 0, 0},
      {&HostPadInput::ly, 0, kStickLUp, 64},     {&HostPadInput::ly, 255, kStickLDown, 64},
      {&HostPadInput::rx, 10, kStickRLeft, 54},  {&HostPadInput::ry, 200, kStickRDown, 9},
  };
  for (const auto& c : cases) {
    fresh(false);
    HostPadInput in;
    in.*c.axis = (uint8_t)c.value;
    hostSetPadInput(0, in);
    pollPadsRepeat();  // the first read looks at the buttons only
    pollPadsRepeat();
    EXPECT_EQ(gInput.newPresses, c.bit) << c.value;
    if (c.bit) {
      EXPECT_EQ(gInput.stickAmount, c.amount) << c.value;
    }
  }
}

// Enter and space map to Circle and Cross and swap places when swapKeys is set; the other byte
// sequences listed map to the pad buttons shown. An unmapped key gives 0, and with USBKBD_USED off
// so does Enter.
TEST(Keyboard, KeysStandInForButtonsAndFollowTheSwap) {
  fresh(false);
  gSettings.USBKBD_USED = 1;
  ASSERT_GE(kbdOpen(), 0);
  struct Case {
    const char* bytes;
    int swap;
    uint32_t want;
  } cases[] = {{"\n", 0, kPadCircle}, {" ", 0, kPadCross},    {"\n", 1, kPadCross},
               {" ", 1, kPadCircle},  {"\x1b\x2c", 0, kPadUp}, {"j", 0, kPadSquare},
               {"\x1b\x23", 0, kPadSelect}, {"0", 0, kPadR1}};
  for (const Case& c : cases) {
    gInput.swapKeys = c.swap;
    hostKbdPush(c.bytes);
    // Cleared so that only the bit set by this key can show.
    gInput.newPresses = 0;
    EXPECT_EQ(pollKeyboardKeys(), 1) << c.bytes;
    EXPECT_EQ(gInput.newPresses, c.want) << c.bytes;
  }
  hostKbdPush("q");
  EXPECT_EQ(pollKeyboardKeys(), 0);
  gSettings.USBKBD_USED = 0;
  hostKbdPush("\n");
  EXPECT_EQ(pollKeyboardKeys(), 0);
}
