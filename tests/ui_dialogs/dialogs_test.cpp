// The header lines, the confirmation box and the message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/system/console.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/screen/gs_host.h"
#include "platform/host/input/input_host.h"
#include "platform/host/input/script.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"

namespace {
// Each test starts from a headless console with default layout, settings and input, and every
// drawing call is captured as a text line into trace, so assertions match strings such as "text x
// y colour string".
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostOptions o;
    o.headless = true;
    o.consoleDir = "/nonexistent";
    o.residentModules = "sio2man,padman";
    hostResetConsole(o);
    resetMessageTable();
    gLayout = ScreenLayout{};
    setDefaultOffsets(false);
    fillDefaultSettings(gSettings);
    gSettings.USBKBD_USED = 0;
    gInput = InputState{};
    initDisplay(kGsModeNtsc);
    initPads();
    frameHostCaptureTrace(&trace);
  }
  // Drives port 0 with a script for the frames the dialog runs.
  void script(const char* text) {
    // ASSERT inside a void helper only returns from the helper; a script that fails to parse stops
    // here with the parser's message.
    std::vector<ScriptStep> steps;
    std::string err;
    ASSERT_EQ(parseScript(text, "t", steps, err), 0) << err;
    frameHostSetScript(steps);
  }
  // A substring match over any captured line, so a needle also matches inside a longer line.
  bool traced(const std::string& s) {
    for (const auto& l : trace)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> trace;
};
}  // namespace

TEST_F(DialogTest, ConfirmationGeometry) {
  DialogBox one = confirmDialogGeometry("Format?");
  EXPECT_EQ(one.x2 - one.x1, 112);  // at least 96 + 16
  EXPECT_EQ(one.y2 - one.y1, 48);
  // The box is centred on a 640 by 448 screen: (640 - 112) / 2 = 264.
  EXPECT_EQ(one.x1, (640 - 112) / 2);
  EXPECT_EQ(one.y1, (448 - 48) / 2);
  DialogBox three = confirmDialogGeometry("a\nb\nc");
  // Each extra line adds 16 pixels: 48 for one line, 48 + 2 × 16 = 80 for three.
  EXPECT_EQ(three.y2 - three.y1, 80);
  DialogBox wide = confirmDialogGeometry(std::string(40, 'x').c_str());
  // Past the minimum, width follows the text at 8 pixels a character: 40 × 8 + 16 = 336.
  EXPECT_EQ(wide.x2 - wide.x1, 40 * 8 + 16);
}

TEST_F(DialogTest, InfoBoxGeometry) {
  DialogBox small = infoBoxGeometry("Hi");
  EXPECT_EQ(small.x2 - small.x1, 112);
  EXPECT_EQ(small.y2 - small.y1, 32);
  DialogBox wide = infoBoxGeometry("a much longer line of text\nsecond");
  // Width follows the longest line, 26 characters (26 × 8 + 16 = 224); the second line adds 16 to
  // the 32 of one line.
  EXPECT_EQ(wide.x2 - wide.x1, 26 * 8 + 16);
  EXPECT_EQ(wide.y2 - wide.y1, 48);
}

TEST_F(DialogTest, Answers) {
  struct Case {
    const char* script;
    int swap;
    int want;
  } cases[] = {
      {"press circle\n", 0, 1},
      {"press cross\n", 0, -1},
      {"press right\npress circle\n", 0, -1},
      {"press right\npress left\npress circle\n", 0, 1},
      {"press cross\n", 1, 1},
      {"press circle\n", 1, -1},
  };
  // Input and pads are reset per case so a swap setting or an earlier press does not carry into
  // the next answer.
  for (const Case& c : cases) {
    gInput = InputState{};
    gInput.swapKeys = c.swap;
    initPads();
    script((std::string("wait 2\n") + c.script + "wait 100\n").c_str());
    EXPECT_EQ(confirmDialog("Really?"), c.want) << c.script << " swap " << c.swap;
  }
}

TEST_F(DialogTest, ConfirmationDrawsButtonsAndCursor) {
  script("wait 3\npress circle\nwait 10\n");
  confirmDialog("Remove?");
  DialogBox b = confirmDialogGeometry("Remove?");
  // OK's text is at x1 + m + 14 and the cursor glyph at x1 + m + 6, both 28 pixels below y1.
  int m = (b.textWidth - 96) / 4;
  char ok[64];
  snprintf(ok, sizeof ok, "text %d %d 0x00000000 OK", b.x1 + m + 14, b.y1 + 16 + 12);
  EXPECT_TRUE(traced(ok)) << ok;
  char glyph[64];
  snprintf(glyph, sizeof glyph, "glyph %d %d 0x00000000 267", b.x1 + m + 6, b.y1 + 16 + 12);
  EXPECT_TRUE(traced(glyph)) << glyph;
  EXPECT_TRUE(traced("CANCEL"));
}

TEST_F(DialogTest, StatusMessageIsCutAt80Bytes) {
  std::string longText(100, 'm');
  showStatusMessage(longText.c_str());
  // The stored message and the drawn line both stop at 80 bytes; the 81-byte search proves nothing
  // longer was drawn.
  EXPECT_EQ(std::string(statusMessage()), std::string(80, 'm'));
  EXPECT_TRUE(traced("text 16 32 0x00000060 " + std::string(80, 'm')));
  EXPECT_FALSE(traced(std::string(81, 'm')));
}

TEST_F(DialogTest, OverlongTextsAreCutNotOverflowed) {
  std::string huge(5000, 'z');
  DialogBox b = confirmDialogGeometry(huge.c_str());
  // A single 5000-byte line still counts as one line.
  EXPECT_EQ(b.lines, 1);
  // The info box takes at most 2399 bytes of its text.
  showInfoBox(huge.c_str());
  size_t longest = 0;
  for (const auto& l : trace)
    if (l.rfind("text ", 0) == 0) longest = std::max(longest, (size_t)std::count(l.begin(), l.end(), 'z'));
  EXPECT_EQ(longest, 2399u);
  const DialogBox box = infoBoxGeometry("small box");
  showInfoBox("small box");
  presentFrame();
  const int cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
  // The masks drop the top byte of the ABGR colours; the left edge at mid-height carries the frame
  // colour.
  EXPECT_EQ(gsHostPixel(box.x1, cy) & 0xFFFFFF, gSettings.GUI_Col_2_ABGR & 0xFFFFFF) << "framed";
  // No text: the last box is erased to the background.
  showInfoBox(nullptr);
  presentFrame();
  // The left edge, the centre and the last column inside the box all return to the background
  // colour.
  for (int x : {box.x1, cx, box.x2 - 1})
    EXPECT_EQ(gsHostPixel(x, cy) & 0xFFFFFF, gSettings.GUI_Col_1_ABGR & 0xFFFFFF) << x;
}

TEST_F(DialogTest, HeaderWithoutFrameKeepsTheHintLine) {
  gSettings.Menu_Frame = 0;
  // With the frame off, the hint still draws at y 417 and the title at x 448.
  drawScreenHeader("msg", "hint");
  EXPECT_TRUE(traced("text 16 417 0x00000060 hint"));
  EXPECT_TRUE(traced("text 448 16 0x00404040  \\xFF4 Kestrelux v4.06 \\xFF4"));
}
