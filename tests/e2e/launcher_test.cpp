// The home screen and launching, driven through the real program.
#include <gtest/gtest.h>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {
std::string hello() { return std::string(KX_BINARY_DIR) + "/hello-elf"; }

void copyHello(const std::string& to) {
  run("mkdir -p \"$(dirname '" + to + "')\" && cp '" + hello() + "' '" + to + "'");
}

std::string settings(const std::string& lines) { return "CNF_version = 3\r\n" + lines; }
}  // namespace

TEST(Launcher, HomeScreenWithoutSettingsFile) {
  std::string console = makeConsole("home");
  run("rm -f '" + console + "/mc0/BOOT/KESTRELUX.CNF' '" + console + "/mc0/SYS-CONF/KESTRELUX.CNF' '" +
      console + "/mc1/SYS-CONF/KESTRELUX.CNF'");
  std::string w = tempDir("home");
  Result r = runKestrelux(console, "wait 10\n", "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Failed To Load KESTRELUX.CNF"), std::string::npos) << trace;
  EXPECT_NE(trace.find("FileBrowser"), std::string::npos);
  EXPECT_NE(trace.find("Configure"), std::string::npos);
  EXPECT_NE(trace.find("PUSH ANY BUTTON or D-PAD!"), std::string::npos);
  EXPECT_NE(trace.find("Kestrelux v4.06"), std::string::npos);
}

TEST(Launcher, CountdownHaltsOnUpAndSettingsPathShows) {
  std::string console = makeConsole("halt");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF",
            settings("LK_auto_Timer = 5\r\nLK_auto_E1 = mc0:/NONE/X.ELF\r\n"));
  std::string w = tempDir("halt");
  Result r = runKestrelux(console, "wait 5\npress up\nwait 5\n", "--start-path mass:/APPS/BOOT.ELF", w);
  ASSERT_EQ(r.status, 0) << r.output;
  std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Loaded Config (mass:/APPS/KESTRELUX.CNF)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("TIMEOUT: 5"), std::string::npos);
  EXPECT_NE(trace.find("TIMEOUT: Halted"), std::string::npos);
}

TEST(Launcher, MissingFileLeavesNotFound) {
  std::string console = makeConsole("nf");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", settings("LK_Cross_E1 = mc0:/BOOT/NONE.ELF\r\n"));
  std::string w = tempDir("nf");
  Result r = runKestrelux(console, "wait 3\npress cross\nwait 3\n", "--start-path mass:/APPS/BOOT.ELF", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("mc0:/BOOT/NONE.ELF is Not Found."), std::string::npos);
}

TEST(Launcher, CardPathWithoutPortFindsCardTwo) {
  std::string console = makeConsole("mc1");
  run("rm -f '" + console + "/mc0/APPS/HELLO.ELF'");
  copyHello(console + "/mc1/APPS/HELLO.ELF");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", settings("LK_Square_E1 = mc:/APPS/HELLO.ELF\r\n"));
  std::string w = tempDir("mc1");
  Result r = runKestrelux(console, "wait 3\npress square\nwait 30\n", "--start-path mass:/APPS/BOOT.ELF", w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("loader: start \"mc1:/APPS/HELLO.ELF\" entry=0x"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nmc1:/APPS/HELLO.ELF\n"), std::string::npos) << r.output;
}

TEST(Launcher, HardDiskTargetStartsWithHostPath) {
  std::string console = makeConsole("hdd");
  copyHello(console + "/hdd0/+APPS/HELLO.ELF");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", settings("LK_L1_E1 = hdd0:/+APPS/HELLO.ELF\r\n"));
  std::string w = tempDir("hdd");
  Result r = runKestrelux(console, "wait 3\npress l1\nwait 30\n", "--start-path mass:/APPS/BOOT.ELF", w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("loader: start \"host:HELLO.ELF\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nhost:HELLO.ELF\n"), std::string::npos) << r.output;
}

TEST(Launcher, DiscStartsItsBootProgram) {
  std::string console = makeConsole("disc");
  writeFile(console + "/cdrom0/SYSTEM.CNF", "BOOT2 = cdrom0:\\HELLO.ELF;1\r\nVER = 1.00\r\n");
  copyHello(console + "/cdrom0/HELLO.ELF");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", settings("LK_R1_E1 = MISC/PS2Disc\r\n"));
  std::string w = tempDir("disc");
  Result r = runKestrelux(console, "wait 3\npress r1\nwait 30\n", "--start-path mass:/APPS/BOOT.ELF", w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("loader: start \"cdrom0:\\HELLO.ELF;1\""), std::string::npos) << r.output;
}

namespace {
// A tiny executable for the console's own processor (32-bit MIPS): one
// loadable segment of 16 bytes at 0x200000.
std::string mipsElf() {
  std::string e(52 + 32 + 16, '\0');
  auto put16 = [&](size_t at, unsigned v) { e[at] = (char)(v & 0xFF), e[at + 1] = (char)(v >> 8); };
  auto put32 = [&](size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) e[at + i] = (char)(v >> (8 * i));
  };
  e[0] = 0x7F, e[1] = 'E', e[2] = 'L', e[3] = 'F', e[4] = 1, e[5] = 1, e[6] = 1;
  put16(16, 2);  // executable
  put16(18, 8);  // MIPS
  put32(20, 1);
  put32(24, 0x200008);  // entry
  put32(28, 52);        // program headers
  put16(40, 52);
  put16(42, 32);
  put16(44, 1);
  put32(52, 1);  // PT_LOAD
  put32(56, 84);
  put32(60, 0x200000);
  put32(64, 0x200000);
  put32(68, 16);
  put32(72, 32);
  return e;
}
}  // namespace

TEST(Launcher, ProgramForTheConsolesProcessorGoesToExecCmd) {
  std::string console = makeConsole("ee");
  writeFile(console + "/mass/APPS/EE.ELF", mipsElf());
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", settings("LK_Triangle_E1 = mass:/APPS/EE.ELF\r\n"));
  std::string w = tempDir("ee");
  Result r = runKestrelux(console, "wait 3\npress triangle\nwait 30\n",
                          "--start-path mass:/APPS/BOOT.ELF --exec-cmd 'echo RAN {path}'", w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("loader: start \"mass:APPS/EE.ELF\" entry=0x00200008"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("RAN mass:APPS/EE.ELF"), std::string::npos) << r.output;
  // Without a command the run simply ends.
  r = runKestrelux(console, "wait 3\npress triangle\nwait 30\n", "--start-path mass:/APPS/BOOT.ELF", w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("RAN"), std::string::npos);
}

TEST(Launcher, SkinIsShownFromTheStartFolder) {
  std::string console = makeConsole("skin");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", settings("SKIN_FILE = mass:/PICS/CHECKER.JPG\r\n"));
  std::string w = tempDir("skin");
  Result r = runKestrelux(console, "wait 5\nscreenshot skin\n", "--start-path mass:/APPS/BOOT.ELF", w);
  ASSERT_EQ(r.status, 0) << r.output;
  std::string plain = tempDir("plain");
  run("rm -f '" + console + "/mass/APPS/KESTRELUX.CNF'");
  r = runKestrelux(console, "wait 5\nscreenshot plain\n", "--start-path mass:/APPS/BOOT.ELF", plain);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w + "/skin.png"), readFile(plain + "/plain.png"));
  EXPECT_NE(readFile(plain + "/trace.txt").find("Failed To Load KESTRELUX.CNF"), std::string::npos);
}

TEST(Launcher, LanguageFileChangesOk) {
  std::string console = makeConsole("lang");
  writeFile(console + "/mass/APPS/OKAY.LNG", "lang(55, OK, \"Okay\")\r\n");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", settings("LANG_FILE = mass:/APPS/OKAY.LNG\r\n"));
  std::string w = tempDir("lang");
  Result r = runKestrelux(console, "wait 3\npress down\nwait 3\n", "--start-path mass:/APPS/BOOT.ELF", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("\\xFF0:Okay \\xFF1:Cancel"), std::string::npos);
}

TEST(Loader, TargetItCannotLoadEndsTheRunWithAMessage) {
  std::string console = makeConsole("loader");
  // The hand-off starts the loader with exactly two arguments, the first in
  // argv[0]; `exec -a` does the same from a shell.
  auto loader = [&](const std::string& resident, const std::string& target, const std::string& partition) {
    return run("KESTRELUX_CONSOLE='" + console + "' KESTRELUX_IOP='resident=" + resident +
               "' bash -c 'exec -a \"$0\" \"$1\" \"$2\"' '" + target + "' '" + KX_BINARY_DIR +
               "/kestrelux-loader' '" + partition + "'");
  };
  Result r = loader("sio2man,mcman,mcserv", "mc0:/APPS/NONE.ELF", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("loader: cannot load \"mc0:/APPS/NONE.ELF\""), std::string::npos) << r.output;
  // A partition target with no mount left behind: the loader mounts the
  // partition its second argument names.
  r = loader("IOX/File_Manager,IOX/File_Manager_Rpc,dev9_driver,atad_driver,hdd_driver,pfs_driver",
             "pfs0:/TOOLS/HELLO.ELF", "hdd0:+APPS");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nhost:HELLO.ELF\n"), std::string::npos) << r.output;
  r = run(std::string("'") + KX_BINARY_DIR + "/kestrelux-loader'");  // one argument: its own name
  EXPECT_EQ(r.status, 1);
}
