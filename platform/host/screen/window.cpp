/*
 * Provides the desktop window through SDL when KX_HAVE_SDL is defined, and otherwise stubs that
 * report no window. windowHostOpen sets up either an integer-scaled streaming texture or, under
 * software OpenGL, direct writes to the window surface. windowHostPumpEvents turns keyboard and
 * game-controller events into pad state through publish(), USB-keyboard bytes through hostKbdPush,
 * screenshots, and power-button presses. windowHostShowPicture copies the graphics chip's picture
 * out unless it is unchanged and nothing exposed the window. All of this shares the single gWin,
 * which windowHostClose resets.
 */
#include "platform/host/screen/window_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pad.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/screen/gs_host.h"
#include "platform/host/input/input_host.h"
#include "platform/host/system/poweroff_host.h"

const char* windowHostBindings() {
  return "  Arrow keys      D-pad            Return, O       circle\n"
         "  Backspace, X    cross            S               square\n"
         "  T               triangle         Space           START\n"
         "  Tab             SELECT           Q / E           L1 / R1\n"
         "  1 / 3           L2 / R2          Z / C           L3 / R3\n"
         "  I J K L         left stick       Keypad 8 4 2 6  right stick\n"
         "  F9              switch the PC keyboard between the pad and the\n"
         "                  console's USB keyboard (the window title shows which)\n"
         "  F12, Print      a screenshot of the console's screen (F12 in pad mode;\n"
         "                  Print Screen in both modes)\n"
         "  Game controller: face buttons by position (bottom cross, right circle,\n"
         "                  left square, top triangle), shoulders L1/R1, triggers L2/R2,\n"
         "                  sticks, back = SELECT, start = START\n"
         "  Escape is no pad button: on the home screen triangle launches a program.\n"
         "  Closing the window presses the console's power button.\n";
}

const char* windowHostKeyLine() {
  return "keys: arrows D-pad, Return/O circle, Backspace/X cross, S square, T triangle, "
         "Space START, Tab SELECT, Q/E L1/R1, 1/3 L2/R2, F9 USB keyboard, F12 screenshot (--help: all)";
}

#ifndef KX_HAVE_SDL

// Without SDL, opening returns -1 so callers run headless, and every other call does nothing.
int windowHostOpen(int, bool) { return -1; }
void windowHostUseInput(bool) {}
bool windowHostActive() { return false; }
void windowHostPumpEvents() {}
void windowHostShowPicture() {}
void windowHostClose() {}
const char* windowHostTitle() { return ""; }
unsigned windowHostPresents() { return 0; }

#else

#include <SDL.h>

namespace {
struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_GameController* pads[2] = {nullptr, nullptr};
  bool keyboardMode = false;
  int width = 640, height = 448;
  uint16_t keyButtons = 0;
  // Sticks driven by keys, with 128 as centre. A stick held off centre here takes the place of
  // controller 0's stick in publish().
  int lx = 128, ly = 128, rx = 128, ry = 128;
  uint16_t padButtons[2] = {0, 0};                       // the game controllers
  // Per controller slot; the order is rx, ry, lx, ly, as onControllerAxis fills it.
  uint8_t padSticks[2][4] = {{128, 128, 128, 128}, {128, 128, 128, 128}};  // rx ry lx ly
  bool useInput = true;
  // The picture last presented: a still screen is not presented again (the
  // window's renderer, often a software one, would burn a core on repeats).
  std::vector<uint32_t> shown;
  bool exposed = true;  // the window needs a present whatever the picture
  // Counts only real presents; skipped repeats of a still picture are not counted.
  unsigned presents = 0;
};
Window gWin;

struct KeyBinding {
  SDL_Keycode key;
  uint16_t button;
};
const KeyBinding kKeys[] = {
    {SDLK_UP, 0x0010},     {SDLK_RIGHT, 0x0020},  {SDLK_DOWN, 0x0040},  {SDLK_LEFT, 0x0080},
    {SDLK_RETURN, 0x2000}, {SDLK_o, 0x2000},      {SDLK_BACKSPACE, 0x4000}, {SDLK_x, 0x4000},
    {SDLK_s, 0x8000},      {SDLK_t, 0x1000},      {SDLK_SPACE, 0x0008},
    {SDLK_TAB, 0x0001},    {SDLK_q, 0x0400},      {SDLK_e, 0x0800},     {SDLK_1, 0x0100},
    {SDLK_3, 0x0200},      {SDLK_z, 0x0002},      {SDLK_c, 0x0004}};

// Special keys of the USB keyboard: ESC followed by these codes.
struct SpecialKey {
  SDL_Keycode key;
  int code;
};
// Arrow keys appear here and in kKeys, but onKey reads this table only in keyboard mode.
const SpecialKey kSpecial[] = {
    {SDLK_F1, 1},       {SDLK_F2, 2},        {SDLK_F3, 3},      {SDLK_F4, 4},
    {SDLK_F5, 5},       {SDLK_F6, 6},        {SDLK_F7, 7},      {SDLK_F8, 8},
    {SDLK_F10, 10},     {SDLK_F11, 11},      {SDLK_F12, 12},    {SDLK_ESCAPE, 27},
    {SDLK_INSERT, 35},  {SDLK_HOME, 36},     {SDLK_PAGEUP, 37}, {SDLK_DELETE, 38},
    {SDLK_END, 39},     {SDLK_PAGEDOWN, 40}, {SDLK_RIGHT, 41},  {SDLK_LEFT, 42},
    {SDLK_DOWN, 43},    {SDLK_UP, 44}};

// The title carries the keys used most, so that they are found without the
// documentation.
void setTitle() {
  SDL_SetWindowTitle(gWin.window, gWin.keyboardMode
                                      ? "Kestrelux - PC keyboard: USB keyboard (F9: pad)"
                                      : "Kestrelux - Return: circle  Backspace: cross  S: square  T: triangle  "
                                        "Space: START  Tab: SELECT  (F9: USB keyboard)");
}

// Whether the renderer just made is OpenGL without a GPU behind it (Mesa's
// llvmpipe or softpipe, a "Software" renderer string).
bool softwareGl() {
  SDL_RendererInfo info{};
  // Only renderers named "opengl..." are checked; any other renderer counts as hardware.
  if (SDL_GetRendererInfo(gWin.renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!text) return false;
  const std::string r(reinterpret_cast<const char*>(text));
  // A match on any of these substrings of the GL renderer string counts as software.
  return r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
         r.find("Software") != std::string::npos || r.find("SWR") != std::string::npos;
}

// Maps the SDL axis range to a pad byte: -32768 gives 0, 0 gives 128, and 32767 gives 255.
uint8_t axisByte(int16_t v) { return (uint8_t)((v + 32768) >> 8); }

// Both game controllers map every button the same way.
struct ControllerBinding {
  uint8_t button;  // SDL_GameControllerButton
  uint16_t bit;
};
const ControllerBinding kControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, 0x4000},           {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x8000},           {SDL_CONTROLLER_BUTTON_Y, 0x1000},
    {SDL_CONTROLLER_BUTTON_BACK, 0x0001},        {SDL_CONTROLLER_BUTTON_START, 0x0008},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0002},   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0004},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0400}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0800},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0010},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0020},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0040},   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0080}};
// SDL trigger axes run 0 to 32767, so a trigger past roughly half counts as L2 or R2 pressed.
constexpr int16_t kTriggerPressed = 16000;

// Returns the slot 0 or 1 that holds this joystick, or -1 for a controller that was never given a
// slot.
int controllerIndex(SDL_JoystickID id) {
  for (int i = 0; i < 2; ++i)
    if (gWin.pads[i] && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gWin.pads[i])) == id)
      return i;
  return -1;
}

// The controller's state as its events gave it, not as SDL holds it after the
// whole batch: every press between two pumps reaches the pad.
void onControllerButton(const SDL_ControllerButtonEvent& e, bool down) {
  const int i = controllerIndex(e.which);
  if (i < 0) return;
  for (const ControllerBinding& b : kControllerButtons)
    if (b.button == e.button) {
      if (down) gWin.padButtons[i] |= b.bit; else gWin.padButtons[i] &= (uint16_t)~b.bit;
    }
}

void onControllerAxis(const SDL_ControllerAxisEvent& e) {
  const int i = controllerIndex(e.which);
  if (i < 0) return;
  // Triggers are analog axes on SDL but buttons on the pad, so they set or clear a bit.
  auto set = [&](uint16_t bit, bool on) {
    if (on) gWin.padButtons[i] |= bit; else gWin.padButtons[i] &= (uint16_t)~bit;
  };
  switch (e.axis) {
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: set(0x0100, e.value > kTriggerPressed); break;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: set(0x0200, e.value > kTriggerPressed); break;
    case SDL_CONTROLLER_AXIS_LEFTX: gWin.padSticks[i][2] = axisByte(e.value); break;
    case SDL_CONTROLLER_AXIS_LEFTY: gWin.padSticks[i][3] = axisByte(e.value); break;
    case SDL_CONTROLLER_AXIS_RIGHTX: gWin.padSticks[i][0] = axisByte(e.value); break;
    case SDL_CONTROLLER_AXIS_RIGHTY: gWin.padSticks[i][1] = axisByte(e.value); break;
    default: break;
  }
}

// Hands the current state to the pad service; called after every input
// event so that each change becomes a state the program can read.
void publish() {
  if (!gWin.useInput) return;
  HostPadInput in;
  // Keyboard and controller 0 buttons are ORed together. Each stick takes the keyboard's value
  // while any of its keys is held, else the controller's.
  in.buttons = gWin.keyButtons | gWin.padButtons[0];
  const bool keyStick = gWin.lx != 128 || gWin.ly != 128;
  const bool keyRight = gWin.rx != 128 || gWin.ry != 128;
  in.lx = (uint8_t)(keyStick ? gWin.lx : gWin.padSticks[0][2]);
  in.ly = (uint8_t)(keyStick ? gWin.ly : gWin.padSticks[0][3]);
  in.rx = (uint8_t)(keyRight ? gWin.rx : gWin.padSticks[0][0]);
  in.ry = (uint8_t)(keyRight ? gWin.ry : gWin.padSticks[0][1]);
  hostSetPadInput(0, in);
  // Port 1 is reported connected only while a second controller is open.
  hostSetPadConnected(1, gWin.pads[1] != nullptr);
  HostPadInput p1;
  p1.buttons = gWin.padButtons[1];
  p1.rx = gWin.padSticks[1][0], p1.ry = gWin.padSticks[1][1];
  p1.lx = gWin.padSticks[1][2], p1.ly = gWin.padSticks[1][3];
  hostSetPadInput(1, p1);
}

// I/K/J/L move the left stick and keypad 8/2/4/6 the right, to full deflection. Releasing either
// key of an axis recentres it to 128.
void stickKey(SDL_Keycode k, bool down) {
  int v = down ? 1 : 0;
  switch (k) {
    case SDLK_i: gWin.ly = down ? 0 : 128; break;
    case SDLK_k: gWin.ly = down ? 255 : 128; break;
    case SDLK_j: gWin.lx = down ? 0 : 128; break;
    case SDLK_l: gWin.lx = down ? 255 : 128; break;
    case SDLK_KP_8: gWin.ry = down ? 0 : 128; break;
    case SDLK_KP_2: gWin.ry = down ? 255 : 128; break;
    case SDLK_KP_4: gWin.rx = down ? 0 : 128; break;
    case SDLK_KP_6: gWin.rx = down ? 255 : 128; break;
    default: (void)v;
  }
}

void onKey(const SDL_KeyboardEvent& e, bool down) {
  SDL_Keycode k = e.keysym.sym;
  // Key repeats are ignored so a held F9 does not flip back and forth. Clearing keyButtons keeps
  // no pad button stuck held across the switch. Text input runs only in keyboard mode, where
  // printable keys arrive as SDL_TEXTINPUT.
  if (down && k == SDLK_F9 && !e.repeat) {
    gWin.keyboardMode = !gWin.keyboardMode;
    gWin.keyButtons = 0;
    if (gWin.keyboardMode) SDL_StartTextInput(); else SDL_StopTextInput();
    setTitle();
    publish();
    return;
  }
  // F12 belongs to the USB keyboard while the PC keyboard types on it.
  if (down && !e.repeat && (k == SDLK_PRINTSCREEN || (k == SDLK_F12 && !gWin.keyboardMode))) {
    frameHostScreenshotKey();
    return;
  }
  // In keyboard mode releases send nothing. Return gives "\n", Backspace 0x07, Tab "\t", and
  // special keys ESC plus their code, so F5 gives the bytes 0x1B 0x05.
  if (gWin.keyboardMode) {
    if (!down) return;
    if (k == SDLK_RETURN || k == SDLK_KP_ENTER) { hostKbdPush("\n"); return; }
    if (k == SDLK_BACKSPACE) { hostKbdPush("\x07"); return; }
    if (k == SDLK_TAB) { hostKbdPush("\t"); return; }
    for (const SpecialKey& s : kSpecial)
      if (s.key == k) {
        hostKbdPush(std::string("\x1b") + (char)s.code);
        return;
      }
    return;  // printable keys arrive as text input
  }
  // Every matching binding is applied, not just the first.
  for (const KeyBinding& b : kKeys)
    if (b.key == k) {
      if (down) gWin.keyButtons |= b.button; else gWin.keyButtons &= (uint16_t)~b.button;
    }
  stickKey(k, down);
  publish();
}
}  // namespace

int windowHostOpen(int scale, bool pal) {
  // On failure there is no window, and windowHostActive stays false.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return -1;
  gWin.height = pal ? 512 : 448;
  // A scale below 1 becomes 1; scale 2 on NTSC makes a 1280 x 896 window.
  if (scale < 1) scale = 1;
  gWin.window = SDL_CreateWindow("Kestrelux", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 gWin.width * scale, gWin.height * scale, 0);
  if (!gWin.window) {
    SDL_Quit();
    return -1;
  }
  gWin.renderer = SDL_CreateRenderer(gWin.window, -1, 0);
  if (gWin.renderer && softwareGl()) {
    // OpenGL drawn by the processor (no GPU): its worker threads, and even
    // SDL's software scaling, cost far more than scaling the picture by a
    // whole factor straight into the window's own surface.
    SDL_DestroyRenderer(gWin.renderer);
    gWin.renderer = nullptr;
  }
  if (gWin.renderer) {
    // Logical size plus integer scaling make SDL scale by a whole factor and letterbox the rest.
    SDL_RenderSetLogicalSize(gWin.renderer, gWin.width, gWin.height);
    SDL_RenderSetIntegerScale(gWin.renderer, SDL_TRUE);
    // The texture is 512 rows tall so both the 448- and 512-line pictures fit; only the top h rows
    // are updated and copied.
    gWin.texture = SDL_CreateTexture(gWin.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                     gWin.width, 512);
  }
  // The window opens in pad mode, so text input starts off.
  SDL_StopTextInput();
  setTitle();
  fprintf(stderr, "kestrelux: %s\n", windowHostKeyLine());
  return 0;
}

bool windowHostActive() { return gWin.window != nullptr; }

const char* windowHostTitle() { return gWin.window ? SDL_GetWindowTitle(gWin.window) : ""; }

void windowHostUseInput(bool on) { gWin.useInput = on; }

void windowHostPumpEvents() {
  if (!gWin.window) return;
  SDL_Event e;
  // Drains every queued event; publish() then runs after each input event and once more at the
  // end, even when no event came.
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      // Closing the window does not quit here; it presses the console's power button.
      case SDL_QUIT: poweroffHostPressButton(); break;
      case SDL_WINDOWEVENT:
        // These events mean the window's contents may be lost, so the next show presents even an
        // unchanged picture.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN)
          gWin.exposed = true;
        break;
      case SDL_KEYDOWN: onKey(e.key, true); break;
      case SDL_KEYUP: onKey(e.key, false); break;
      case SDL_TEXTINPUT:
        // Text goes to the USB keyboard only in keyboard mode; its UTF-8 bytes are pushed as they
        // are.
        if (gWin.keyboardMode) hostKbdPush(e.text.text);
        break;
      case SDL_CONTROLLERBUTTONDOWN: onControllerButton(e.cbutton, true); publish(); break;
      case SDL_CONTROLLERBUTTONUP: onControllerButton(e.cbutton, false); publish(); break;
      case SDL_CONTROLLERAXISMOTION: onControllerAxis(e.caxis); publish(); break;
      case SDL_CONTROLLERDEVICEADDED:
        // A new controller takes the first free slot; with both slots taken it is not opened.
        for (auto& p : gWin.pads)
          if (!p) {
            p = SDL_GameControllerOpen(e.cdevice.which);
            break;
          }
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        for (auto& p : gWin.pads)
          if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == e.cdevice.which) {
            SDL_GameControllerClose(p);
            p = nullptr;
          }
        // Freed slots go back to no buttons and centred sticks, so nothing stays held after
        // unplugging.
        for (int i = 0; i < 2; ++i)
          if (!gWin.pads[i]) {
            gWin.padButtons[i] = 0;
            std::fill(std::begin(gWin.padSticks[i]), std::end(gWin.padSticks[i]), 128);
          }
        publish();
        break;
      default: break;
    }
  }
  publish();
}

namespace {
// The picture (ABGR words) scaled by the largest whole factor that fits,
// centred, straight into the window's surface. Surfaces of 32-bit RGB words
// are written directly; any other format goes through SDL's own scaling.
void showOnSurface(const std::vector<uint32_t>& pic, int w, int h) {
  SDL_Surface* s = SDL_GetWindowSurface(gWin.window);
  if (!s) return;
  // Largest whole factor, at least 1: a 1300 x 900 surface and a 640 x 448 picture give k 2, x0 10
  // and y0 2.
  const int k = std::max(1, std::min(s->w / w, s->h / h));
  const int x0 = (s->w - w * k) / 2, y0 = (s->h - h * k) / 2;
  // Only the 32-bit XRGB layout is written by hand; its words differ from the picture's only in
  // byte order.
  const bool rgb32 = s->format->BytesPerPixel == 4 && s->format->Rmask == 0x00FF0000 &&
                     s->format->Gmask == 0x0000FF00 && s->format->Bmask == 0x000000FF;
  if (!rgb32) {
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pic.data()), w, h, 32, w * 4,
                                                          SDL_PIXELFORMAT_ABGR8888);
    if (!src) return;
    SDL_FillRect(s, nullptr, 0);
    SDL_Rect to{x0, y0, w * k, h * k};
    SDL_BlitScaled(src, nullptr, s, &to);
    SDL_FreeSurface(src);
    SDL_UpdateWindowSurface(gWin.window);
    return;
  }
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  auto* base = static_cast<uint8_t*>(s->pixels);
  // Borders are cleared only when the picture does not fill the surface.
  if (x0 > 0 || y0 > 0) SDL_FillRect(s, nullptr, 0);
  // Each scaled row is built once and copied k times, once per output line.
  std::vector<uint32_t> row((size_t)w * k);
  for (int y = 0; y < h; ++y) {
    const uint32_t* in = &pic[(size_t)y * w];
    for (int x = 0; x < w; ++x) {
      const uint32_t p = in[x];
      // Swaps red and blue and drops alpha: 0x80112233 becomes 0x00332211.
      const uint32_t v = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
      for (int i = 0; i < k; ++i) row[(size_t)x * k + i] = v;
    }
    for (int i = 0; i < k; ++i)
      std::memcpy(base + (size_t)(y0 + y * k + i) * s->pitch + (size_t)x0 * 4, row.data(), row.size() * 4);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(gWin.window);
}
}  // namespace

void windowHostShowPicture() {
  if (!gWin.window) return;
  int w = 0, h = 0;
  std::vector<uint32_t> pic = gsHostPicture(&w, &h);
  // A height change, such as a switch between PAL and NTSC, forces a present and a new logical
  // size.
  if (h != gWin.height) {
    gWin.height = h;
    gWin.exposed = true;
    if (gWin.renderer) SDL_RenderSetLogicalSize(gWin.renderer, w, h);
  }
  // The whole picture is compared with the last one shown, so a still screen costs a compare but
  // no present.
  if (!gWin.exposed && pic == gWin.shown) return;
  gWin.exposed = false;
  if (gWin.renderer) {
    SDL_Rect r{0, 0, w, h};
    // Alpha is not shown: the console's picture has none.
    std::vector<uint32_t> opaque(pic);
    // Alpha is forced to opaque so the window never blends with what lies behind.
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    SDL_UpdateTexture(gWin.texture, &r, opaque.data(), w * 4);
    SDL_RenderClear(gWin.renderer);
    SDL_RenderCopy(gWin.renderer, gWin.texture, &r, nullptr);
    SDL_RenderPresent(gWin.renderer);
  } else {
    showOnSurface(pic, w, h);
  }
  // Kept for the next comparison.
  gWin.shown = std::move(pic);
  ++gWin.presents;
}

unsigned windowHostPresents() { return gWin.presents; }

void windowHostClose() {
  if (!gWin.window) return;
  for (auto& p : gWin.pads)
    if (p) SDL_GameControllerClose(p);
  if (gWin.texture) SDL_DestroyTexture(gWin.texture);
  if (gWin.renderer) SDL_DestroyRenderer(gWin.renderer);
  SDL_DestroyWindow(gWin.window);
  // Resetting gWin drops the controller slots, the mode and the kept picture, so a later open
  // starts in pad mode.
  gWin = Window{};
  SDL_Quit();
}
#endif
