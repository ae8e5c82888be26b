// The picture viewer driven through the real program on the sample console:
// R3 opens it, mass:/PICS/ holds the sample pictures.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {

// Home, R3, the device list's fifth entry (mass:), then PICS, the fifth
// folder of the stick. PICS lists: .. TRIPS BROKEN CHECKER DUSK GRADIENT
// HILLS MONO TILE TOWER.
const std::string kOpenPictures = "wait 10\npress r3\nwait 3\n" + repeatLines("press down", 4) + "press circle\nwait 3\n" +
                                  repeatLines("press down", 5) + "press circle\nwait 3\n";

// The picture named in the header of each traced frame, by frame number.
std::map<long, std::string> picturesByFrame(const std::string& trace) {
  std::map<long, std::string> out;
  std::istringstream in(trace);
  long frame = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("frame ", 0) == 0) frame = std::stol(line.substr(6));
    const size_t at = line.find("Picture: ");
    if (at != std::string::npos) out[frame] = line.substr(at + 9, line.find("  ", at + 9) - at - 9);
  }
  return out;
}

long firstFrameShowing(const std::map<long, std::string>& frames, const std::string& name) {
  for (const auto& [f, n] : frames)
    if (n == name) return f;
  return -1;
}

}  // namespace

TEST(Viewer, ListThumbnailsViewAndTurnAPicture) {
  std::string console = makeConsole("viewer"), w = tempDir("viewer");
  Result r = runKestrelux(console,
                          kOpenPictures + "screenshot list\npress square\nwait 3\nscreenshot thumbs\npress l2\n" +
                              repeatLines("press down", 4) + "wait 3\npress circle\nwait 10\nscreenshot picture\n" +
                              "press up\nwait 20\nscreenshot turned\npress select\nwait 5\npress cross\nwait 40\n"
                              "press triangle\nwait 5\npress select\nwait 5\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Jpg Viewer Path: mass:/PICS/"), std::string::npos);
  // The list: folders with "/", pictures; the thumbnail view: names under
  // the boxes, long ones cut.
  EXPECT_NE(trace.find("TOWER.JPG"), std::string::npos);
  EXPECT_NE(trace.find("TRIPS/"), std::string::npos);
  EXPECT_NE(trace.find("CHECKER..."), std::string::npos);
  EXPECT_NE(trace.find("\\xFF2:List Sel:Exit Start:SlideShow L1/R1:5sec L2/R2:Zoom"), std::string::npos);
  // The header of the picture, then width and height exchanged by the turn.
  EXPECT_NE(trace.find("Picture: DUSK.JPG  Size: 1280*720 "), std::string::npos) << trace.substr(trace.size() - 2000);
  EXPECT_NE(trace.find("Picture: DUSK.JPG  Size: 720*1280 "), std::string::npos);
  EXPECT_NE(trace.find("Transition: Off"), std::string::npos);
  // The command list, closed by any button.
  EXPECT_NE(trace.find("Right Joystick Vertical: Zoom"), std::string::npos);
  EXPECT_NE(trace.find("\\xFF0: FullScreen Mode"), std::string::npos);
  EXPECT_NE(trace.find("\\xFF3: Exit To Jpg Browser"), std::string::npos);
  EXPECT_GT(trace.rfind("Jpg Viewer Path: mass:/PICS/"), trace.find("Exit To Jpg Browser"));

  // Boxes: the selected one (colour 3) and the next (colour 4); the folder
  // icon in TRIPS's box, CHECKER's thumbnail in the fourth.
  Picture thumbs = readPng(w + "/thumbs.png");
  ASSERT_EQ(thumbs.width, 640);
  EXPECT_EQ(thumbs.at(40, 71), 0x600000u);
  EXPECT_EQ(thumbs.at(40, 71 + 86), 0x000000u);
  const uint32_t icon = thumbs.at(76, 71 + 86 + 30);
  EXPECT_GT(icon & 0xFF, (icon >> 16) + 60) << std::hex << icon;  // blue over red
  EXPECT_NE(thumbs.at(76, 71 + 3 * 86 + 27), 0x808080u);
  // The landscape picture with bands above and below, the upright one with
  // bands at the sides.
  Picture picture = readPng(w + "/picture.png"), turned = readPng(w + "/turned.png");
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(turned.width, 640);
  EXPECT_EQ(picture.at(320, 60), 0x000000u);
  EXPECT_NE(picture.at(320, 200), 0x000000u);
  EXPECT_EQ(turned.at(100, 200), 0x000000u);
  EXPECT_NE(turned.at(320, 200), 0x000000u);
}

TEST(Viewer, SlideshowAdvancesOnVirtualTimeUntilAStickStopsIt) {
  std::string console = makeConsole("slides"), w = tempDir("slides");
  // Timer down to 1 second, no transition, Start; later the right stick
  // zooms in, which stops the show.
  Result r = runKestrelux(console,
                          kOpenPictures + repeatLines("press l1", 4) + "press l2\npress start\nwait 400\n" +
                              "rstick 128 0 3\nwait 300\npress triangle\nwait 5\npress select\nwait 5\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("L1/R1:1sec"), std::string::npos);
  const auto frames = picturesByFrame(trace);
  ASSERT_FALSE(frames.empty());
  // ".." and TRIPS are no pictures and BROKEN does not load: the show
  // begins with CHECKER and moves on about once a second (60 frames).
  EXPECT_EQ(frames.begin()->second, "CHECKER.JPG");
  EXPECT_EQ(firstFrameShowing(frames, "BROKEN.JPG"), -1);
  const long checker = firstFrameShowing(frames, "CHECKER.JPG"), dusk = firstFrameShowing(frames, "DUSK.JPG"),
             gradient = firstFrameShowing(frames, "GRADIENT.JPG");
  ASSERT_GT(dusk, checker);
  ASSERT_GT(gradient, dusk);
  EXPECT_NEAR(dusk - checker, 60, 12);
  EXPECT_NEAR(gradient - dusk, 60, 12);
  // After the stick, one picture stays for the last 250 frames.
  const long last = frames.rbegin()->first;
  std::set<std::string> late;
  for (const auto& [f, n] : frames)
    if (f > last - 250) late.insert(n);
  EXPECT_EQ(late.size(), 1u);
  // Back in the browser, then home.
  EXPECT_NE(trace.rfind("Jpg Viewer Path: mass:/PICS/"), std::string::npos);
}

TEST(Viewer, FullScreenAndBackRestoresTheSkinAndTheIcons) {
  std::string console = makeConsole("full"), w = tempDir("full");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF",
            "CNF_version = 3\r\nLK_R3_E1 = MISC/JpgViewer\r\nSKIN_FILE = mass:/PICS/DUSK.JPG\r\n");
  Result r = runKestrelux(console,
                          "wait 10\nscreenshot home1\n" + kOpenPictures.substr(8) +
                              "press square\npress l2\nwait 3\nscreenshot thumbs1\n" + repeatLines("press down", 3) +
                              "press circle\nwait 10\npress circle\nwait 40\nscreenshot full\npress circle\nwait 40\n"
                              "screenshot window\npress triangle\nwait 5\nscreenshot thumbs2\npress select\nwait 5\n"
                              "screenshot home2\n",
                          "--start-path mass:/APPS/BOOT.ELF", w);
  ASSERT_EQ(r.status, 0) << r.output;
  Picture full = readPng(w + "/full.png");
  ASSERT_EQ(full.width, 640);
  // The whole screen is the picture on its background: no header, no skin.
  EXPECT_EQ(full.at(5, 5), 0x000000u);
  EXPECT_NE(full.at(5, 200), 0x000000u);
  EXPECT_NE(full.at(635, 200), 0x000000u);
  // Back from full screen the skin and the folder icons are as before.
  EXPECT_EQ(readFile(w + "/thumbs1.png"), readFile(w + "/thumbs2.png"));
  EXPECT_EQ(readFile(w + "/home1.png"), readFile(w + "/home2.png"));
  EXPECT_NE(readFile(w + "/home1.png"), readFile(w + "/full.png"));
}

TEST(Viewer, ADamagedOnlyPictureReturnsToTheBrowser) {
  std::string console = makeConsole("damaged"), w = tempDir("damaged");
  run("mkdir -p '" + console + "/mass/ONLY' && head -c 5000 '" + console + "/mass/PICS/DUSK.JPG' > '" + console +
      "/mass/ONLY/CUT.JPG'");
  // mass: lists .. APPS DOCS EMPTY MANY ONLY PICS: ONLY is the fifth folder.
  Result r = runKestrelux(console,
                          "wait 10\npress r3\nwait 3\n" + repeatLines("press down", 4) + "press circle\nwait 3\n" +
                              repeatLines("press down", 5) + "press circle\nwait 3\npress down\npress circle\nwait 5\n" +
                              "press start\nwait 5\npress down\nwait 3\nscreenshot after\npress select\nwait 5\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Jpg Viewer Path: mass:/ONLY/"), std::string::npos);
  EXPECT_EQ(trace.find("Picture: CUT.JPG"), std::string::npos);
  // The browser went on drawing and reading keys after both attempts.
  EXPECT_NE(trace.rfind("0x00000060 CUT.JPG"), std::string::npos);
}

TEST(Viewer, LeftFromTheFirstPicturePassesWhatDoesNotLoadAndWrapsToTheLast) {
  std::string console = makeConsole("left"), w = tempDir("left");
  // CHECKER is the first picture: before it lie BROKEN (damaged), TRIPS (a
  // folder) and "..". Left passes all three and wraps to TOWER, the last.
  Result r = runKestrelux(console,
                          kOpenPictures + "press l2\n" + repeatLines("press down", 3) +
                              "press circle\nwait 10\npress left\nwait 10\nscreenshot last\npress triangle\nwait 5\n"
                              "press select\nwait 5\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const auto frames = picturesByFrame(readFile(w + "/trace.txt"));
  std::set<std::string> shown;
  for (const auto& [f, n] : frames) shown.insert(n);
  EXPECT_EQ(shown, (std::set<std::string>{"CHECKER.JPG", "TOWER.JPG"}));
  EXPECT_EQ(frames.rbegin()->second, "TOWER.JPG");
}

TEST(Viewer, APartitionThatCannotBeOpenedListsNothingAndTheSlideshowReturns) {
  std::string console = makeFolderDiskConsole("damagedpart"), w = tempDir("damagedpart");
  // hdd0:/ lists .. __net __system __sysconf __common __boot +APPS
  // "HDLoader Settings" +DAMAGED +DATA.
  Result r = runKestrelux(console,
                          "wait 10\npress r3\nwait 3\n" + repeatLines("press down", 2) + "press circle\nwait 5\n" +
                              repeatLines("press down", 8) + "press circle\nwait 5\npress start\nwait 3\npress square\n"
                              "wait 3\npress triangle\nwait 5\npress select\nwait 5\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Jpg Viewer Path: hdd0:/+DAMAGED/"), std::string::npos);
  EXPECT_EQ(trace.find("Picture:"), std::string::npos);
  // Back on the partition list with the cursor on the partition we left.
  EXPECT_NE(trace.rfind("0x00000060 +DAMAGED/"), std::string::npos);
  EXPECT_GT(trace.rfind("0x00000060 +DAMAGED/"), trace.find("Jpg Viewer Path: hdd0:/+DAMAGED/"));
}

// A key pressed while a picture is still arriving (the default zoom, 100
// frames) is not lost: triangle ends the transition at once and leaves the
// picture, back to the list.
TEST(Viewer, AKeyPressedDuringATransitionIsNotLost) {
  std::string console = makeConsole("viewer-key"), w = tempDir("viewer-key");
  Result r = runKestrelux(console,
                          kOpenPictures + repeatLines("press down", 3) + "press circle\nwait 3\npress triangle\n" +
                              "wait 250\nscreenshot after\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  const auto frames = picturesByFrame(trace);
  ASSERT_FALSE(frames.empty());
  const long shown = firstFrameShowing(frames, "CHECKER.JPG");
  ASSERT_GT(shown, 0);
  // The list is drawn again after the picture's frames.
  const size_t lastPicture = trace.rfind("Picture: ");
  const size_t list = trace.rfind("Jpg Viewer Path: mass:/PICS/");
  ASSERT_NE(list, std::string::npos);
  EXPECT_GT(list, lastPicture) << "the picture was still shown at the end";
  // And the arrival was cut short: far fewer than its 100 frames showed it.
  EXPECT_LT(frames.rbegin()->first - shown, 150);
}
