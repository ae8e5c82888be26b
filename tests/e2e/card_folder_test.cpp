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

TEST(CardFolder, ABrowserDeleteInAnEmulatorWrittenSaveKeepsTheOtherRecords) {
  std::string console = makeConsole("emudel");
  const std::string folder = console + "/mc1/BESLES-50000EMU";
  run("mkdir -p '" + folder + "'");
  for (const char* f : {"A.DAT", "B.DAT", "C.DAT"}) writeFile(folder + "/" + f, std::string(100, f[0]));
  const std::string root = "$ROOT: {timeCreated: 1709327700, timeModified: 1709327702, extra: kept}";
  const std::string a = "A.DAT: {order: 3, timeCreated: 1709327700, timeModified: 1709327701}";
  const std::string c = "C.DAT: {order: 1, timeCreated: 1709327600, timeModified: 1709327603}";
  writeFile(folder + "/_pcsx2_index",
            "{" + root + ", " + a + ", B.DAT: {order: 2, timeCreated: 1, timeModified: 2}, " + c + "}");
  // The browser: mc1:/, the save (after ../ and the puzzle save), B.DAT (the
  // middle one of three, after ../), Delete (third enabled item) and OK.
  std::string w = tempDir("emudel");
  Result r = runKestrelux(console,
                          "wait 5\npress circle\nwait 5\npress down\npress circle\nwait 3\npress down\npress down\n"
                          "press circle\nwait 3\npress down\npress down\nscreenshot save\npress r1\nwait 2\n"
                          "press down\npress down\npress circle\nwait 2\npress circle\nwait 5\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(run("test -e '" + folder + "/B.DAT'").status == 0) << readFile(w + "/trace.txt");
  const std::string after = readFile(folder + "/_pcsx2_index");
  for (const std::string& record : {root, a, c}) EXPECT_NE(after.find(record), std::string::npos) << after;
  EXPECT_EQ(after.find("B.DAT: {order: 2"), std::string::npos) << after;
}
