// What the text drawing reports to the virtual console's text trace, and the
// ShowFont display driven by scripted presses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/screen/frame_host.h"
#include "platform/host/input/script.h"
#include "ui_display/console_fixture.h"
#include "ui/input.h"
#include "ui/text.h"

namespace {

// The script's end ends the run; if that happens inside the display, the
// process must not look like a pass.
bool gInsideShowFont = false;
void failIfStillWaiting() {
  if (gInsideShowFont) _exit(1);
}

class Trace : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    selectFont("");
    startDisplay();
    tracePath_ = dir_ + "/trace.txt";
    ASSERT_EQ(frameHostOpenTrace(tracePath_), 0);
  }
  std::string traced() {
    frameHostFinish();
    std::ifstream in(tracePath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string tracePath_;
};

TEST_F(Trace, TextsAndLoneGlyphsAreReportedOnce) {
  drawText("Hi \xFF" "0", 16, 32, gsRgba(1, 2, 3, 0), 1, 0);
  drawText("measured only", 16, 48, 0, 0, 0);
  drawGlyph(267, 8, 64, gsRgba(255, 0, 0, 0));
  drawSjisText("\x82\x60", 40, 80, 0, 1);
  presentFrame();
  EXPECT_EQ(traced(),
            "frame 1\n"
            "text 16 32 0x00030201 Hi \\xFF0\n"
            "glyph 8 64 0x000000FF 267\n"
            "text 40 80 0x00000000 \\x82`\n");
}

TEST_F(Trace, ShowFontWaitsForTwoPresses) {
  resetConsole("ntsc", "sio2man,padman");
  startDisplay();
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_EQ(parseScript("wait 2\npress circle\nwait 2\npress cross\nwait 1000\n", "t", steps,
                        error),
            0)
      << error;
  frameHostSetScript(steps);
  initPads();
  gSettings.GUI_Col_2_ABGR = gsRgba(0, 255, 0, 0);
  clearScreen(kRed);
  std::atexit(failIfStillWaiting);
  gInsideShowFont = true;
  showFontScreen();
  gInsideShowFont = false;
  // The second showing is one pixel lower: its top rule starts at 35.
  EXPECT_EQ(pixel(208, 35), 0x00FF00u);
  const uint64_t frames = frameHostCount();
  EXPECT_GE(frames, 5u);
  EXPECT_LE(frames, 12u);
  closePads();
}

}  // namespace
