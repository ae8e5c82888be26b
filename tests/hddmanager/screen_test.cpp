// The manager's screen: layout in both TV modes, the pie charts, the details
// per kind, the list's scroll bar and leaving the screen.
#include <string>

#include "hdd_fixture.h"
#include "hddmanager/hdd_manager.h"
#include "hddmanager/hdl_info.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/screen/gs_host.h"
#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/display.h"

namespace {
// Drops the top byte, so colours are compared on their low 24 bits whatever alpha the frame holds.
uint32_t pixel(int x, int y) { return gsHostPixel(x, y) & 0xFFFFFF; }
}  // namespace

TEST_F(HddTest, PieSpokesSplitByTheFreePercentage) {
  struct Case {
    int percent, freeSpokes;
  } cases[] = {{0, 0}, {1, 4}, {25, 90}, {50, 180}, {83, 299}, {100, 360}};
  for (const Case& c : cases) {
    int n = 0;
    // Counts how many of the 360 one-degree spokes take the free colour. At 1 percent that is 3.6
    // spokes and comes out as 4; at 83 percent it is 298.8 and comes out as 299.
    for (int i = 0; i < 360; ++i) n += pieSpokeColour(i, c.percent) == gSettings.GUI_Col_5_ABGR;
    EXPECT_EQ(n, c.freeSpokes) << c.percent;
  }
  // Drawn from the top, clockwise: a quarter free covers the upper right.
  gSettings.GUI_Col_5_ABGR = gsRgba(255, 0, 0, 0);
  gSettings.GUI_Col_6_ABGR = gsRgba(0, 0, 255, 0);
  clearScreen(0);
  drawPieChart(200, 200, 25);
  gsQueueExec(displayContext());
  // The free colour was set with gsRgba(255, 0, 0, 0) and reads back as 0x0000FF; the used colour
  // gsRgba(0, 0, 255, 0) reads back as 0xFF0000.
  EXPECT_EQ(pixel(220, 180), 0x0000FFu);  // upper right: free
  EXPECT_EQ(pixel(180, 180), 0xFF0000u);  // upper left: used
  EXPECT_EQ(pixel(200, 230), 0xFF0000u);  // below
  EXPECT_EQ(pixel(200 + 48, 200), 0u);    // outside the NTSC radius
}

TEST_F(HddTest, LayoutInBothTvModes) {
  table("disk 40960\n0x0001 128 - __mbr\n0x0100 1024 - +DATA\n0x1337 1024 - PP.HDL.G\n0x0100 128 - +BAD\n");
  put("hdd0/+BAD", "x");
  struct Case {
    bool pal;
    int sizeY, pieTextY, detailsY, detailPieTextY;
  } cases[] = {
      {false, 56 + 26 + 27, 56 + 26 + 27 + 16 + 81 - 4, 56 + 26 + 27 + 16 + 81 + 60, 0},
      {true, 56 + 27 + 28, 56 + 27 + 28 + 16 + 96 - 4, 56 + 27 + 28 + 16 + 96 + 75, 0},
  };
  for (Case& c : cases) {
    boot("hdd_size_mb = 40960\n", c.pal);
    scanHddInformation();
    // Worked out inside the loop because it builds on detailsY: NTSC gives 266 + 32 + 65 - 8 =
    // 355, and PAL gives 298 + 32 + 80 - 8 = 402.
    c.detailPieTextY = c.detailsY + 32 + (c.pal ? 80 : 65) - 8;
    trace.clear();
    drawHddManager(1, 0);
    presentFrame();
    // The left panel's centre is 27 + (320 - 27 - 25) / 2 = 161. Centred text starts 4 pixels left
    // of it for each character.
    int cx = 27 + (640 / 2 - 27 - 25) / 2;
    auto at = [&](const std::string& text, int y) {
      return "text " + std::to_string(cx - 4 * (int)text.size()) + " " + std::to_string(y) + " ";
    };
    std::string mode = c.pal ? "PAL" : "NTSC";
    EXPECT_TRUE(traced(at("HDD STATUS", 56) + "0x00000000 HDD STATUS")) << mode;
    EXPECT_TRUE(traced(at("CONNECTED:  YES / FORMATED:  YES", c.sizeY - (c.pal ? 28 : 27)))) << mode;
    EXPECT_TRUE(traced(at("HDD SIZE: 40960 MB", c.sizeY))) << mode;
    // Used is 128 + 1024 + 1024 + 128 = 2304. That leaves 38656, which is already a multiple of
    // 128 and 94.4 percent of 40960.
    EXPECT_TRUE(traced(at("HDD USED: 2304 MB", c.sizeY + 16))) << mode;
    EXPECT_TRUE(traced(at("HDD FREE: 38656 MB", c.sizeY + 32))) << mode;
    // "94% FREE" is 8 characters long, hence cx - 32.
    EXPECT_TRUE(traced("text " + std::to_string(cx - 32) + " " + std::to_string(c.pieTextY) + " 0x00000000 94% FREE")) << mode;
    EXPECT_TRUE(traced(at("PFS SIZE: 1024 MB", c.detailsY))) << mode;
    EXPECT_TRUE(traced("text " + std::to_string(cx - 32) + " " + std::to_string(c.detailPieTextY) + " 0x00000000 100% FREE")) << mode;
    EXPECT_TRUE(traced("text 316 56 ")) << mode;  // the list at W/2 - 4
    EXPECT_TRUE(traced("PS2 HDD MANAGER")) << mode;
    EXPECT_TRUE(traced("R1:MENU  \\xFF3:Exit")) << mode;
  }
}

TEST_F(HddTest, DetailsPerKindAndTheHint) {
  table("disk 40960\n0x0001 128 - __mbr\n0x1337 1024 - PP.HDL.G\n0x0100 128 - +BAD\n");
  put("hdd0/+BAD", "x");
  // A fourth partition holding a game is added after the table's three, so cursor 3 selects it.
  addGame("PP.HDL.D", "Disc Game", 0x14);
  scanHddInformation();
  struct Case {
    int cursor;
    std::vector<std::string> texts;
  } cases[] = {
      {0, {"Raw SIZE: 128 MB", "Reserved for system", "0% FREE"}},
      {1, {"HDL SIZE: 1024 MB", "Info not loaded", "\\xFF2:Load HDL Game Info"}},
      {2, {"Raw SIZE: 128 MB", "Inaccessible", "0% FREE"}},
  };
  for (const Case& c : cases) {
    trace.clear();
    drawHddManager(c.cursor, 0);
    presentFrame();
    for (const std::string& t : c.texts) EXPECT_TRUE(traced(t)) << c.cursor << " " << t;
  }
  // Once its info is loaded, the game's title, startup file, size and type are drawn and the hint
  // to load it is gone.
  ASSERT_EQ(loadHdlGameInfo(3), 0);
  trace.clear();
  drawHddManager(3, 0);
  presentFrame();
  for (const char* t : {"GAME INFORMATION", "Disc Game", "STARTUP: SLUS_000.01", "SIZE: 1024 MB", "TYPE: DVD GAME"})
    EXPECT_TRUE(traced(t)) << t;
  EXPECT_FALSE(traced("Load HDL Game Info"));
  // discType 0 switches the type line to the CD text.
  gHdd.parts[3].game.discType = 0;
  trace.clear();
  drawHddManager(3, 0);
  presentFrame();
  // Both types stand in one column, placed by the DVD text.
  int cx = 27 + (640 / 2 - 27 - 25) / 2;
  // 14 is the length of "TYPE: DVD GAME", so the shorter CD text starts at the same x.
  EXPECT_TRUE(traced("text " + std::to_string(cx - 4 * 14) + " ")) << "TYPE: CDGAME";
  EXPECT_TRUE(traced("TYPE: CDGAME"));
}

TEST_F(HddTest, UnformattedDiskShowsNoSizesNorList) {
  boot("hdd = yes\n");
  scanHddInformation();
  drawHddManager(0, 0);
  presentFrame();
  EXPECT_TRUE(traced("CONNECTED:  YES / FORMATED:  NO"));
  // With the disk unformatted, no size lines are drawn at all.
  EXPECT_FALSE(traced("HDD SIZE"));
  boot("hdd = no\n");
  scanHddInformation();
  drawHddManager(0, 0);
  presentFrame();
  EXPECT_TRUE(traced("CONNECTED:  NO / FORMATED:  NO"));
}

TEST_F(HddTest, ScrollBarWhenTheListIsLong) {
  std::string t = "disk 40960\n";
  for (int i = 0; i < 30; ++i) t += "0x0100 128 - +P" + std::to_string(i) + "\n";
  table(t);
  scanHddInformation();
  gSettings.GUI_Col_2_ABGR = gsRgba(0, 255, 0, 0);
  drawHddManager(0, 0);
  gsQueueExec(displayContext());
  double h = 352 + 8;
  // The thumb covers 22/30 of the 360-pixel track: 360 * 22 / 30 = 264 pixels. Rows 56 + 2 and 56
  // + 258 fall inside it, and 56 + 268 is past it.
  int b = (int)(h * 22 / 30);
  EXPECT_EQ(pixel(640 - 28, 56 + 2), 0x00FF00u);      // the thumb's top part
  EXPECT_EQ(pixel(640 - 28, 56 + b - 4 - 2), 0x00FF00u);
  EXPECT_NE(pixel(640 - 28, 56 + b + 4), 0x00FF00u);  // below the thumb
}

TEST_F(HddTest, TriangleAndSelectLeaveWithNothingMounted) {
  table("disk 40960\n0x0100 1024 - +DATA\n0x0100 1024 - +MORE\n");
  for (const char* key : {"triangle", "select"}) {
    trace.clear();
    // The script waits 20 frames, presses the key, then waits 2, so the screen is drawn before it
    // closes.
    script(std::string("wait 20\npress ") + key + "\nwait 2\n");
    hddManagerScreen();
    EXPECT_TRUE(traced("HDD SIZE: 40960 MB")) << key;
    // After leaving by either key, both mount slots are empty and pfs0 has nothing left to
    // unmount.
    EXPECT_STREQ(mountSlotName(0), "") << key;
    EXPECT_STREQ(mountSlotName(1), "") << key;
    EXPECT_EQ(xioUmount("pfs0:"), kFioErrNoDevice) << key;
  }
}
