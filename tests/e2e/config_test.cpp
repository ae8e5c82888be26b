// The configuration screens driven through the real program on the sample
// console (Select opens them): what they change on screen, in the settings
// file and in the network settings file, and that Cancel and a failed save
// lose nothing.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {

std::string repeat(const char* line, int n) { return repeatLine(line, n); }

const std::string kOpenConfig = "wait 5\npress select\nwait 5\n";
const std::string kSettingsFile = "/mc0/BOOT/KESTRELUX.CNF";

}  // namespace

TEST(Config, LaunchKeyPathAndTitleAreSavedAndShownAfterARestart) {
  std::string console = makeConsole("cfg-key");
  // L3 (item 9): browse to mc0:/APPS/HELLO.ELF, then type the title "A";
  // RIGHT twice reaches OK.
  std::string script = kOpenConfig + repeat("press down\n", 9) + "press circle\nwait 5\n" +
                       "press circle\nwait 5\npress down\npress circle\nwait 5\npress down\npress circle\nwait 5\n" +
                       "press square\nwait 3\npress circle\nwait 2\npress start\nwait 2\npress circle\nwait 5\n" +
                       "press right\npress right\npress circle\nwait 10\n";
  std::string w = tempDir("cfg-key");
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Saved Config (mc0:/BOOT/KESTRELUX.CNF)"), std::string::npos);
  const std::string cnf = readFile(console + kSettingsFile);
  EXPECT_NE(cnf.find("\r\nLK_L3_E1 = mc:/APPS/HELLO.ELF\r\n"), std::string::npos) << cnf;
  EXPECT_NE(cnf.find("\r\nLK_L3_Title = A\r\n"), std::string::npos) << cnf;
  // A new start reads them back: the home screen names the key's title.
  std::string w2 = tempDir("cfg-key2");
  r = runKestrelux(console, "wait 10\n", "", w2);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string home = readFile(w2 + "/trace.txt");
  EXPECT_NE(home.find("text 27 184 0x00000000      L3: \ntext 99 184 0x00000000 A\n"), std::string::npos) << home;
}

TEST(Config, CancelBringsBackTheTvModeAndTheColours) {
  std::string console = makeConsole("cfg-cancel");
  const std::string before = readFile(console + kSettingsFile);
  // Screen Settings (RIGHT, 3 DOWN): normal text red + 3 (item 9), then TV
  // mode AUTO -> NTSC -> PAL (item 24); back, then Triangle cancels.
  std::string script = kOpenConfig + "press right\n" + repeat("press down\n", 3) + "press circle\nwait 5\n" +
                       repeat("press right\n", 3) + repeat("press circle\nwait 1\n", 3) + "wait 3\n" +
                       repeat("press right\n", 5) + "press circle\nwait 3\npress circle\nwait 5\n" +
                       "screenshot pal\npress triangle\nwait 3\npress triangle\nwait 5\nscreenshot after\n";
  std::string w = tempDir("cfg-cancel");
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  // The changed colour drew text at once.
  EXPECT_NE(trace.find(" 0x00000003 "), std::string::npos);
  EXPECT_NE(trace.find("TV mode: PAL"), std::string::npos);
  auto height = [](const std::string& png) {
    return png.size() > 24 ? (unsigned char)png[22] << 8 | (unsigned char)png[23] : 0;
  };
  EXPECT_EQ(height(readFile(w + "/pal.png")), 512);
  EXPECT_EQ(height(readFile(w + "/after.png")), 448);
  // The last frames use the colours from before.
  const std::string last = trace.substr(trace.rfind("frame "));
  EXPECT_EQ(last.find(" 0x00000003 "), std::string::npos) << last;
  EXPECT_EQ(readFile(console + kSettingsFile), before);
}

TEST(Config, NetworkAddressIsEditedAndSaved) {
  std::string console = makeConsole("cfg-net");
  // Network Settings (RIGHT, 5 DOWN); the IP address's first octet + 1, then
  // Save (row 4).
  std::string script = kOpenConfig + "press right\n" + repeat("press down\n", 5) + "press circle\nwait 5\n" +
                       "press right\npress circle\nwait 2\n" + repeat("press down\n", 3) +
                       "press circle\nwait 5\npress triangle\nwait 3\npress triangle\nwait 5\n";
  std::string w = tempDir("cfg-net");
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("Saved mc0:/SYS-CONF/IPCONFIG.DAT"), std::string::npos);
  EXPECT_EQ(readFile(console + "/mc0/SYS-CONF/IPCONFIG.DAT"), "193.168.0.10 255.255.255.0 192.168.0.1\n\r");
}

TEST(Config, ASaveOntoAFullCardLeavesTheOldSettingsFile) {
  std::string console = makeConsole("cfg-full");
  writeFile(console + "/mc0/FILL/FILLER.BIN", std::string(8000 * 1024, 'f'));
  const std::string before = readFile(console + kSettingsFile);
  // Toggle "Show launch titles" (item 12), then OK.
  std::string script = kOpenConfig + "press right\npress circle\nwait 2\npress right\npress circle\nwait 10\n";
  std::string w = tempDir("cfg-full");
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("Failed writing (KESTRELUX.CNF)"), std::string::npos);
  EXPECT_EQ(readFile(console + kSettingsFile), before);
  EXPECT_EQ(readFile(console + kSettingsFile + ".~KXN"), "");
}
