// The program on memory-card folders written by the console emulator: its
// settings and programs are found by their card names, and the emulator's
// index comes through untouched.
#include <gtest/gtest.h>

#include "e2e/run_fixture.h"

using namespace e2e;

TEST(CardFolder, StartsWithSettingsAndProgramsOnAnEmulatorWrittenCard) {
  std::string console = makeConsole("emucard");
  run("rm -f '" + console + "/mc0/BOOT/KESTRELUX.CNF'");
  const std::string sjis("\x83\x51\x81\x5B\x83\x80", 6);  // a Shift-JIS name, one trail byte "["
  const std::string index =
      "{$ROOT: {timeCreated: 1709327700, timeModified: 1709327702}, KESTRELUX.CNF: {order: 2, timeCreated: "
      "1709327700, timeModified: 1709327701}, '" + sjis + ".ELF': {order: 1, timeCreated: 1709327700, "
      "timeModified: 1709327703}, LOST: {order: 3, timeCreated: 1, timeModified: 2}}";
  const std::string folder = console + "/mc0/SYS-CONF";
  run("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  writeFile(folder + "/_pcsx2_index", index);
  writeFile(folder + "/KESTRELUX.CNF",
            "CNF_version = 3\r\nLK_Cross_E1 = mc0:/SYS-CONF/" + sjis + ".ELF\r\n");
  run("cp '" + std::string(KX_BINARY_DIR) + "/hello-elf' '" + folder + "/" + sjis + ".ELF'");
  std::string w = tempDir("emucard");
  Result r = runKestrelux(console, "wait 5\npress cross\nwait 30\n", "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  // Cross is bound only by the settings file on the card: its launch shows it was read.
  EXPECT_NE(r.output.find("loader: start \"mc0:/SYS-CONF/" + sjis + ".ELF\""), std::string::npos) << r.output;
  EXPECT_EQ(readFile(folder + "/_pcsx2_index"), index);
}
