// The recipe of docs/emulator-files.md: console.cfg puts the emulator's own
// card image in slot 1. That card has no BOOT folder, so the settings live in
// the console folder's own mass/BOOT/: they load at start (the launch keys
// are there), Configure's OK saves them there, and the card is not written.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {
// Toggle "Show launch titles", then OK (Select opens the configuration).
const char kToggleAndSave[] = "wait 5\npress select\nwait 5\npress right\npress circle\nwait 2\npress right\n"
                              "press circle\nwait 10\n";

std::string emulatorConsole(const std::string& tag) {
  std::string console = makeConsole(tag);
  // The sample's mc1.ps2 is a card image as the emulator keeps it, without BOOT.
  run("cp '" + console + "/mc1.ps2' '" + console + "/Mcd001.ps2'");
  addToConfig(console, "mc0 = Mcd001.ps2\n");
  return console;
}
}  // namespace

TEST(EmulatorCard, SettingsLoadAndSaveBesideTheCardAndTheCardIsNotWritten) {
  std::string console = emulatorConsole("emu-card");
  const std::string card = readFile(console + "/Mcd001.ps2");
  const std::string ownSettings = readFile(console + "/mc0/BOOT/KESTRELUX.CNF");
  ASSERT_EQ(card.size(), 8650752u);
  std::string w = tempDir("emu-card");
  Result r = runKestrelux(console, kToggleAndSave, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("mc0 (Mcd001.ps2) has no BOOT folder"), std::string::npos) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Loaded Config (mass:/BOOT/KESTRELUX.CNF)"), std::string::npos) << trace.substr(0, 2000);
  EXPECT_NE(trace.find("Browse files"), std::string::npos);  // a launch key's title
  EXPECT_EQ(trace.find("Failed To Load"), std::string::npos);
  EXPECT_NE(trace.find("Saved Config (mass:/BOOT/KESTRELUX.CNF)"), std::string::npos);
  EXPECT_NE(readFile(console + "/mass/BOOT/KESTRELUX.CNF").find("Menu_Show_Titles = 0\r\n"), std::string::npos);
  EXPECT_EQ(readFile(console + "/Mcd001.ps2"), card);
  // The console's own card folder keeps its settings as they were.
  EXPECT_EQ(readFile(console + "/mc0/BOOT/KESTRELUX.CNF"), ownSettings);
  // The next start reads what was saved.
  std::string w2 = tempDir("emu-card2");
  r = runKestrelux(console, "wait 10\n", "", w2);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w2 + "/trace.txt").find("Loaded Config (mass:/BOOT/KESTRELUX.CNF)"), std::string::npos);
}

TEST(EmulatorCard, ACardWithABootFolderOrAGivenStartPathKeepsTheCardsPlace) {
  std::string console = makeConsole("emu-boot"), w = tempDir("emu-boot");
  // A folder card elsewhere that has BOOT: the sample's own card, named by path.
  addToConfig(console, "mc0 = " + console + "/mc0\n");
  Result r = runKestrelux(console, "wait 10\n", "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("has no BOOT folder"), std::string::npos) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("Loaded Config (mc0:/BOOT/KESTRELUX.CNF)"), std::string::npos);
  // The emulator's card with the start path given: the given one is used.
  console = emulatorConsole("emu-given");
  w = tempDir("emu-given");
  r = runKestrelux(console, "wait 10\n", "--start-path mc0:/BOOT/BOOT.ELF", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("has no BOOT folder"), std::string::npos) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("Failed To Load"), std::string::npos);
  EXPECT_EQ(run("test -e '" + console + "/mass/BOOT'").status, 1);
}
