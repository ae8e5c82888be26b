// The window's input path, with SDL's dummy video driver and pushed events:
// the key table, taps shorter than a frame, the USB-keyboard mode and the
// close button.
#include <gtest/gtest.h>

#ifdef KX_HAVE_SDL
#include <SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_folder.h"

#include "platform/host/system/console.h"
#include "platform/host/input/input_host.h"
#include "platform/host/screen/window_host.h"
#include "platform/pad.h"
#include "platform/poweroff.h"
#include "platform/usbkbd.h"

namespace {

struct Window : ::testing::Test {
  alignas(64) uint8_t work[256] = {};
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    HostOptions o;
    o.headless = true;
    o.consoleDir = "/nonexistent";
    o.residentModules = "sio2man,padman,usb_host_driver,usb_kbd_driver";
    hostResetConsole(o);
    ASSERT_EQ(windowHostOpen(1, false), 0) << SDL_GetError();
    ASSERT_EQ(padServiceInit(), 1);
    ASSERT_EQ(padOpenPort(0, 0, work), 1);
  }
  void TearDown() override { windowHostClose(); }
  static void key(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  }
  static void tap(SDL_Keycode k) {
    key(k, true);
    key(k, false);
  }
  uint16_t held() {
    uint8_t st[32];
    if (padReadStatus(0, 0, st) != 1) return 0xFFFF;
    return (uint16_t)~(st[2] | st[3] << 8);
  }
  std::string typed() {
    uint8_t buf[64];
    const int n = kbdRead(buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n > 0 ? n : 0);
  }
};

TEST_F(Window, TwoTapsInsideOnePumpAreBothSeen) {
  tap(SDLK_DOWN);
  tap(SDLK_DOWN);
  windowHostPumpEvents();
  EXPECT_EQ(held(), 0x0040);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(held(), 0x0040);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(held(), 0);
  // A held key stays held over many reads.
  key(SDLK_RETURN, true);
  windowHostPumpEvents();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(held(), 0x2000) << i;
  key(SDLK_RETURN, false);
  windowHostPumpEvents();
  EXPECT_EQ(held(), 0);
}

TEST_F(Window, KeyTableGivesEveryPadButton) {
  const struct {
    SDL_Keycode key;
    uint16_t bit;
  } cases[] = {
      {SDLK_UP, 0x0010},     {SDLK_RIGHT, 0x0020}, {SDLK_DOWN, 0x0040},      {SDLK_LEFT, 0x0080},
      {SDLK_RETURN, 0x2000}, {SDLK_o, 0x2000},     {SDLK_BACKSPACE, 0x4000}, {SDLK_x, 0x4000},
      {SDLK_s, 0x8000},      {SDLK_ESCAPE, 0},     {SDLK_t, 0x1000},         {SDLK_SPACE, 0x0008},
      {SDLK_TAB, 0x0001},    {SDLK_q, 0x0400},     {SDLK_e, 0x0800},         {SDLK_1, 0x0100},
      {SDLK_3, 0x0200},      {SDLK_z, 0x0002},     {SDLK_c, 0x0004},         {SDLK_w, 0},
  };
  for (const auto& c : cases) {
    key(c.key, true);
    windowHostPumpEvents();
    EXPECT_EQ(held(), c.bit) << SDL_GetKeyName(c.key);
    key(c.key, false);
    windowHostPumpEvents();
    EXPECT_EQ(held(), 0);
  }
  // The stick keys move the left stick to its ends.
  key(SDLK_i, true);
  windowHostPumpEvents();
  EXPECT_EQ(hostPadInput(0).ly, 0);
  key(SDLK_i, false);
  key(SDLK_l, true);
  windowHostPumpEvents();
  EXPECT_EQ(hostPadInput(0).ly, 128);
  EXPECT_EQ(hostPadInput(0).lx, 255);
}

// Escape launches nothing: triangle is a launch key on the home screen, so
// it has a key of its own (T) that no one presses to "get out".
TEST_F(Window, EscapeIsNoPadButtonAndTheTitleNamesTheKeys) {
  tap(SDLK_ESCAPE);
  key(SDLK_ESCAPE, true);
  windowHostPumpEvents();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(held(), 0) << i;
  key(SDLK_ESCAPE, false);
  const std::string title = windowHostTitle();
  for (const char* k : {"Return: circle", "Backspace: cross", "T: triangle", "Space: START", "F9"})
    EXPECT_NE(title.find(k), std::string::npos) << k << " in " << title;
  EXPECT_EQ(title.find("Escape"), std::string::npos);
  const std::string line = windowHostKeyLine();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_LE(line.size(), 200u);
  EXPECT_NE(line.find("T triangle"), std::string::npos);
  EXPECT_EQ(line.find("Escape"), std::string::npos);
  EXPECT_EQ(std::string(windowHostBindings()).find("Escape, T"), std::string::npos);
}

// A still screen costs nothing: a frame whose picture is already shown is
// not presented again, unless the window was uncovered.
TEST_F(Window, AStillPictureIsPresentedOnce) {
  const unsigned before = windowHostPresents();
  windowHostShowPicture();
  const unsigned first = windowHostPresents();
  EXPECT_LE(first, before + 1);
  for (int i = 0; i < 10; ++i) windowHostShowPicture();
  EXPECT_EQ(windowHostPresents(), first);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&e);
  windowHostPumpEvents();
  windowHostShowPicture();
  EXPECT_EQ(windowHostPresents(), first + 1);
  windowHostShowPicture();
  EXPECT_EQ(windowHostPresents(), first + 1);
}

TEST_F(Window, F9SwitchesThePcKeyboardToTheUsbKeyboard) {
  ASSERT_GE(kbdOpen(), 0);
  key(SDLK_DOWN, true);
  tap(SDLK_F9);
  windowHostPumpEvents();
  held();
  EXPECT_EQ(held(), 0) << "switching lets go of the pad's keys";
  tap(SDLK_RETURN);
  tap(SDLK_F1);
  tap(SDLK_DELETE);
  tap(SDLK_BACKSPACE);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "hi");
  SDL_PushEvent(&text);
  windowHostPumpEvents();
  EXPECT_EQ(typed(), std::string("\n\x1b\x01\x1b&\x07hi"));
  EXPECT_EQ(held(), 0) << "keys typed on the USB keyboard do not reach the pad";
  tap(SDLK_F9);
  tap(SDLK_UP);
  windowHostPumpEvents();
  EXPECT_EQ(held(), 0x0010);
}

int gPowerPressed = 0;
void onPower(void*) { ++gPowerPressed; }

TEST_F(Window, ClosingTheWindowPressesThePowerButton) {
  gPowerPressed = 0;
  ASSERT_GE(poweroffInit(), 0);
  poweroffSetCallback(onPower, nullptr);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  windowHostPumpEvents();
  EXPECT_EQ(gPowerPressed, 1);
}

// The screenshot key writes the console's own picture (not the window's
// scaled one) as numbered files beside the console folder; F12 belongs to the
// USB keyboard while the PC keyboard types on it, Print Screen never does.
TEST_F(Window, ScreenshotKeyWritesNumberedPicturesBesideTheConsole) {
  const std::string dir = makeTempFolder("window-shot");
  hostConsole().options.consoleDir = dir + "/console";
  hostConsole().options.screenshotDir.clear();
  ASSERT_GE(kbdOpen(), 0);
  auto width = [&](int n) {
    char name[64];
    std::snprintf(name, sizeof name, "/screenshots/kestrelux-%04d.png", n);
    std::ifstream in(dir + name, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (png.size() < 24 || png.substr(1, 3) != "PNG") return -1;
    return (unsigned char)png[18] << 8 | (unsigned char)png[19];
  };
  tap(SDLK_F12);
  windowHostPumpEvents();
  EXPECT_EQ(width(1), 640);
  EXPECT_EQ(held(), 0) << "the key is not a pad button";
  tap(SDLK_F9);
  tap(SDLK_F12);
  windowHostPumpEvents();
  EXPECT_EQ(width(2), -1);
  EXPECT_EQ(typed(), "\x1b\x0c");
  tap(SDLK_PRINTSCREEN);
  windowHostPumpEvents();
  EXPECT_EQ(width(2), 640);
  tap(SDLK_F9);
  windowHostPumpEvents();
  std::filesystem::remove_all(dir);
}

}  // namespace
#endif
