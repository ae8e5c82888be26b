// Pads, the USB keyboard's byte stream and the input script.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pad.h"
#include "platform/usbkbd.h"
#include "platform/host/system/console.h"
#include "platform/host/input/input_host.h"
#include "platform/host/input/script.h"

namespace {
// Resets the host console headless, with only the given comma-separated modules resident.
void fresh(const char* resident) {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  o.residentModules = resident;
  hostResetConsole(o);
}
}  // namespace

TEST(Pad, StatusRecordIsActiveLowWithSticks) {
  fresh("sio2man,padman");
  alignas(64) static uint8_t work[256];
  ASSERT_EQ(padServiceInit(), 1);
  ASSERT_EQ(padOpenPort(0, 0, work), 1);
  EXPECT_EQ(padState(0, 0), kPadStateStable);
  // Index -1 asks for the number of modes, and index 1 is the DualShock mode.
  EXPECT_EQ(padModeTable(0, 0, -1), 2);
  EXPECT_EQ(padModeTable(0, 0, 1), kPadModeDualShock);
  HostPadInput in;
  in.buttons = 0x2000 | 0x0010;
  in.lx = 0;
  hostSetPadInput(0, in);
  uint8_t st[32];
  ASSERT_EQ(padReadStatus(0, 0, st), 1);
  // Bytes 2 and 3 form a little-endian button word in which pressed bits read as 0: 0xFFFF &
  // ~0x2010 = 0xDFEF.
  EXPECT_EQ(st[2] | st[3] << 8, 0xFFFF & ~(0x2000 | 0x0010));
  // Byte 6 carries lx, set to 0 above. Byte 4 carries rx, which is not set here and reads 128.
  EXPECT_EQ(st[6], 0);
  EXPECT_EQ(st[4], 128);
  padSetMainMode(0, 0, 0, 0);  // digital: sticks read centred
  padReadStatus(0, 0, st);
  EXPECT_EQ(st[6], 128);
  // Port 1 was never opened.
  EXPECT_EQ(padState(1, 0), kPadStateDisconnected);
}

// Every byte of the status record from distinct stick values, in both main
// modes, so that two fields swapped or one read from the wrong stick shows.
TEST(Pad, StatusRecordFieldsEachCarryTheirOwnValue) {
  fresh("sio2man,padman");
  alignas(64) static uint8_t work[256];
  ASSERT_EQ(padServiceInit(), 1);
  ASSERT_EQ(padOpenPort(0, 0, work), 1);
  HostPadInput in;
  // Active low, 0x8001 reads as 0x7FFE, giving bytes 0xFE and 0x7F in the table.
  in.buttons = 0x8001;  // the lowest and highest button bits
  in.rx = 11;
  in.ry = 22;
  in.lx = 33;
  in.ly = 255;
  hostSetPadInput(0, in);
  const struct {
    int mainMode;
    uint8_t bytes[8];
  } cases[] = {
      {1, {0, 0x73, 0xFE, 0x7F, 11, 22, 33, 255}},
      {0, {0, 0x41, 0xFE, 0x7F, 128, 128, 128, 128}},
  };
  for (const auto& c : cases) {
    padSetMainMode(0, 0, c.mainMode, 0);
    uint8_t st[kPadStatusSize];
    // The buffer is pre-filled with 0xAA so that any byte the read leaves alone fails the zero
    // check beyond byte 8.
    std::memset(st, 0xAA, sizeof st);
    ASSERT_EQ(padReadStatus(0, 0, st), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(st[i], c.bytes[i]) << "mode " << c.mainMode << " byte " << i;
    for (int i = 8; i < kPadStatusSize; ++i) EXPECT_EQ(st[i], 0) << "byte " << i;
  }
  // A press and release between two reads is still seen once, then the
  // present state.
  HostPadInput press;
  press.buttons = 0x0040;
  hostSetPadInput(0, press);
  // The press and its release both come before the next read. That read must still report 0x0040
  // as pressed (0xFFBF), and the read after it reports none.
  hostSetPadInput(0, HostPadInput{});
  uint8_t st[kPadStatusSize];
  padReadStatus(0, 0, st);
  EXPECT_EQ(st[2] | st[3] << 8, 0xFFFF & ~0x0040);
  padReadStatus(0, 0, st);
  EXPECT_EQ(st[2] | st[3] << 8, 0xFFFF);
  // A closed port or a second pad that is not there reads nothing.
  EXPECT_EQ(padReadStatus(1, 0, st), 0);
  EXPECT_EQ(padReadStatus(0, 1, st), 0);
  padClosePort(0, 0);
  EXPECT_EQ(padReadStatus(0, 0, st), 0);
  EXPECT_EQ(padState(0, 0), kPadStateDisconnected);
}

TEST(Pad, ServiceNeedsItsDriver) {
  // Only sio2man is resident, without padman, so the service does not start.
  fresh("sio2man");
  EXPECT_EQ(padServiceInit(), 0);
}

TEST(Keyboard, BytesArriveInOrderOnceOpened) {
  fresh("usb_host_driver,usb_kbd_driver");
  // The bytes are pushed before the open, stay queued while kbdRead returns 0, and are delivered
  // once the keyboard is opened.
  hostKbdPush("a\x1b\x2c");
  uint8_t buf[8];
  EXPECT_EQ(kbdRead(buf, 8), 0);  // not opened yet
  ASSERT_GE(kbdOpen(), 0);
  // The read is capped at 2 bytes, so the third byte, 0x2c, comes alone on the next read.
  EXPECT_EQ(kbdRead(buf, 2), 2);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], 27);
  EXPECT_EQ(kbdRead(buf, 8), 1);
  EXPECT_EQ(buf[0], 0x2c);
  uint8_t keyMap[768] = {};
  EXPECT_EQ(kbdDevctl(4, keyMap, (int)sizeof keyMap), 0);
  // Request 9 lies outside the key-map range and is refused.
  EXPECT_LT(kbdDevctl(9, keyMap, 1), 0);
}

// The key-map requests are 4 to 7; each reaches the keyboard with its
// request number, its size and its bytes.
TEST(Keyboard, DeviceControlRecordsEachKeyMapRequestWhole) {
  fresh("usb_host_driver,usb_kbd_driver");
  // The length constructor keeps the embedded NUL bytes, so the record must hold all 6 bytes.
  const std::string block("\x01\x00\x02map", 6);
  const struct {
    int request;
    bool taken;
  } cases[] = {{3, false}, {4, true}, {5, true}, {6, true}, {7, true}, {8, false}};
  for (const auto& c : cases) {
    const size_t before = kbdHostMapLog().size();
    const int r = kbdDevctl(c.request, block.data(), (int)block.size());
    EXPECT_EQ(r >= 0, c.taken) << c.request;
    // The log grows by exactly one record for requests 4 to 7, and by none for 3 and 8.
    ASSERT_EQ(kbdHostMapLog().size(), before + (c.taken ? 1 : 0)) << c.request;
    if (!c.taken) continue;
    const KbdMapRecord& rec = kbdHostMapLog().back();
    EXPECT_EQ(rec.request, c.request);
    EXPECT_EQ(rec.size, 6);
    EXPECT_EQ(rec.data, block);
  }
  // Only the host driver is resident, with no keyboard driver, so both the open and the device
  // control fail.
  fresh("usb_host_driver");  // no keyboard driver: no keyboard
  EXPECT_LT(kbdOpen(), 0);
  EXPECT_LT(kbdDevctl(4, block.data(), (int)block.size()), 0);
}

TEST(Script, ParsesEveryCommand) {
  std::vector<ScriptStep> steps;
  std::string err;
  const char* text =
      "# a comment\n"
      "wait 3\n"
      "press cross+circle 2  # trailing comment\n"
      "hold up 4\n"
      "lstick 0 128 5\n"
      "rstick 255 0\n"
      "kbd \"a#b\\n\\x41\\\"\"\n"
      "\n"
      "screenshot home-1\n"
      "quit\n";
  ASSERT_EQ(parseScript(text, "s", steps, err), 0) << err;
  // The comment line and the blank line make no step, so the ten lines give 8 steps: wait, press,
  // hold, lstick, rstick, kbd, screenshot, quit.
  ASSERT_EQ(steps.size(), 8u);
  // cross+circle combines the two button bits.
  EXPECT_EQ(steps[1].buttons, 0x4000 | 0x2000);
  EXPECT_EQ(steps[1].frames, 2);
  EXPECT_EQ(steps[3].x, 0);
  // rstick without a frame count lasts 1 frame.
  EXPECT_EQ(steps[4].frames, 1);
  // Inside quotes a # is kept as text, \x41 becomes 'A', and \" becomes a quote.
  EXPECT_EQ(steps[5].text, "a#b\nA\"");
  EXPECT_EQ(steps[6].text, "home-1");
}

TEST(Script, RefusesMalformedLinesWithTheirNumber) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"wait\n", "s:1:"},
      {"wait 2\npress jump\n", "s:2:"},
      {"hold up\n", "s:1:"},
      {"press up 0\n", "s:1:"},
      {"lstick 300 0\n", "s:1:"},
      {"kbd \"open\n", "s:1:"},
      {"kbd \"\\xZZ\"\n", "s:1:"},
      {"screenshot ../x\n", "s:1:"},
      {"quit now\n", "s:1:"},
      {"\n\nfly 3\n", "s:3:"},
      {"key\n", "s:1:"},
      {"wait 1\nkey F1 Hyper\n", "s:2:"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps;
    std::string err;
    EXPECT_EQ(parseScript(c.text, "s", steps, err), -1) << c.text;
    // rfind at position 0 checks that the error starts with "s:<line>:", for example "s:3:" when
    // two blank lines come before the bad command.
    EXPECT_EQ(err.rfind(c.where, 0), 0u) << err;
  }
}

TEST(Script, PressHoldsThenReleasesForOneFrame) {
  fresh("");
  std::vector<ScriptStep> steps;
  std::string err;
  ASSERT_EQ(parseScript("press cross 2\nhold up 1\n", "s", steps, err), 0);
  ScriptRunner run(steps);
  run.start();
  std::vector<uint16_t> seen;
  // Input is sampled before each frameDone, so the state set by start() comes first. The loop ends
  // when frameDone returns false.
  do {
    seen.push_back(hostPadInput(0).buttons);
  } while (run.frameDone());
  // press cross 2 gives two frames of 0x4000 and one released frame, then hold up 1 gives one
  // frame of 0x0010.
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x4000, 0x4000, 0, 0x0010}));
}

TEST(Script, SpecialKeysArriveWholeInOneFrame) {
  fresh("usb_host_driver,usb_kbd_driver");
  ASSERT_GE(kbdOpen(), 0);
  std::vector<ScriptStep> steps;
  std::string err;
  ASSERT_EQ(parseScript("kbd \"a\\e&\\e\\e\"\nkey F1 delete Up ctrl+r Backspace Enter\n", "s", steps, err),
            0)
      << err;
  ScriptRunner run(steps);
  run.start();
  std::vector<std::string> frames;
  do {
    uint8_t buf[8];
    const int n = kbdRead(buf, sizeof buf);
    // A read that returns 0 or less records an empty frame.
    frames.emplace_back(reinterpret_cast<char*>(buf), n > 0 ? n : 0);
  } while (run.frameDone());
  // The escapes in the kbd text are grouped per frame, and each named key in the key line arrives
  // as its own frame, giving nine frames in all.
  EXPECT_EQ(frames, (std::vector<std::string>{"a", "\x1b&", "\x1b\x1b", "\x1b\x01", "\x1b&",
                                              "\x1b,", "\x12", "\x07", "\n"}));
}
