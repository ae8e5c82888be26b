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

// Runs Kestrelux started from mass:/APPS/ with `lines` in the settings file
// there; the trace and screenshots land in *work.
Result runFromStick(const std::string& console, const std::string& lines, const std::string& script,
                    std::string* work, const std::string& extra = "") {
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", settings(lines));
  *work = tempDir("stick");
  return runKestrelux(console, script, "--start-path mass:/APPS/BOOT.ELF " + extra, *work);
}
}  // namespace

TEST(Launcher, HomeScreenWithoutSettingsFile) {
  std::string console = makeFolderDiskConsole("home");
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
  std::string console = makeFolderDiskConsole("halt"), w;
  Result r = runFromStick(console, "LK_auto_Timer = 5\r\nLK_auto_E1 = mc0:/NONE/X.ELF\r\n",
                          "wait 5\npress up\nwait 5\n", &w);
  ASSERT_EQ(r.status, 0) << r.output;
  std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Loaded Config (mass:/APPS/KESTRELUX.CNF)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("TIMEOUT: 5"), std::string::npos);
  EXPECT_NE(trace.find("TIMEOUT: Halted"), std::string::npos);
}

TEST(Launcher, MissingFileLeavesNotFound) {
  std::string console = makeFolderDiskConsole("nf"), w;
  Result r = runFromStick(console, "LK_Cross_E1 = mc0:/BOOT/NONE.ELF\r\n", "wait 3\npress cross\nwait 3\n", &w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("mc0:/BOOT/NONE.ELF is Not Found."), std::string::npos);
}

TEST(Launcher, KeysStartProgramsOnEveryKindOfDevice) {
  struct Case {
    const char* what;
    const char* removeFile;  // relative to the console folder, or ""
    const char* helloAt;     // where the sample program goes, or ""
    const char* systemCnf;   // the disc's SYSTEM.CNF, or ""
    const char* key;
    const char* button;
    const char* path;
    const char* startLine;  // the loader's line, up to the entry
    const char* output;     // the program's own line
  } cases[] = {
      {"card path without port, file only on card 2", "mc0/APPS/HELLO.ELF", "mc1/APPS/HELLO.ELF", "",
       "Square", "square", "mc:/APPS/HELLO.ELF", "loader: start \"mc1:/APPS/HELLO.ELF\" entry=0x",
       "\nmc1:/APPS/HELLO.ELF\n"},
      {"hard-disk partition", "", "hdd0/+APPS/HELLO.ELF", "", "L1", "l1", "hdd0:/+APPS/HELLO.ELF",
       "loader: start \"host:HELLO.ELF\"", "\nhost:HELLO.ELF\n"},
      {"the disc's start entry", "", "cdrom0/HELLO.ELF", "BOOT2 = cdrom0:\\HELLO.ELF;1\r\nVER = 1.00\r\n",
       "R1", "r1", "MISC/PS2Disc", "loader: start \"cdrom0:\\HELLO.ELF;1\"", "\ncdrom0:\\HELLO.ELF;1\n"},
  };
  for (const Case& c : cases) {
    std::string console = makeFolderDiskConsole("launch"), w;
    if (*c.removeFile) run("rm -f '" + console + "/" + c.removeFile + "'");
    if (*c.helloAt) copyHello(console + "/" + c.helloAt);
    if (*c.systemCnf) writeFile(console + "/cdrom0/SYSTEM.CNF", c.systemCnf);
    Result r = runFromStick(console, std::string("LK_") + c.key + "_E1 = " + c.path + "\r\n",
                            std::string("wait 3\npress ") + c.button + "\nwait 30\n", &w);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.startLine), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << c.what << "\n" << r.output;
    // The trace of the frames before the program started reached its file whole.
    const std::string trace = readFile(w + "/trace.txt");
    EXPECT_NE(trace.find("Kestrelux v4.06"), std::string::npos) << c.what;
    EXPECT_TRUE(!trace.empty() && trace.back() == '\n') << c.what;
  }
}


TEST(Launcher, ProgramForTheConsolesProcessorGoesToExecCmd) {
  std::string console = makeFolderDiskConsole("ee"), w;
  writeFile(console + "/mass/APPS/EE.ELF", mipsElf());
  const char* cnf = "LK_Triangle_E1 = mass:/APPS/EE.ELF\r\n";
  const char* script = "wait 3\npress triangle\nwait 30\n";
  Result r = runFromStick(console, cnf, script, &w, "--exec-cmd 'echo RAN {path}'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("loader: start \"mass:APPS/EE.ELF\" entry=0x00200008"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("RAN mass:APPS/EE.ELF"), std::string::npos) << r.output;
  // Without a command the run simply ends.
  r = runFromStick(console, cnf, script, &w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("RAN"), std::string::npos);
}

TEST(Launcher, SkinIsShownFromTheStartFolder) {
  std::string console = makeFolderDiskConsole("skin"), w;
  Result r = runFromStick(console, "SKIN_FILE = mass:/PICS/CHECKER.JPG\r\n", "wait 5\nscreenshot skin\n", &w);
  ASSERT_EQ(r.status, 0) << r.output;
  // The same run without the skin: the same texts, another picture.
  std::string plain;
  r = runFromStick(console, "SKIN_FILE = \r\n", "wait 5\nscreenshot skin\n", &plain);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readFile(w + "/trace.txt"), readFile(plain + "/trace.txt"));
  EXPECT_NE(readFile(w + "/skin.png"), readFile(plain + "/skin.png"));
}

TEST(Launcher, LanguageFileChangesOk) {
  std::string console = makeFolderDiskConsole("lang"), w;
  writeFile(console + "/mass/APPS/OKAY.LNG", "lang(55, OK, \"Okay\")\r\n");
  Result r = runFromStick(console, "LANG_FILE = mass:/APPS/OKAY.LNG\r\n", "wait 3\npress down\nwait 3\n", &w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("\\xFF0:Okay \\xFF1:Cancel"), std::string::npos);
}

TEST(Loader, TargetItCannotLoadEndsTheRunWithAMessage) {
  std::string console = makeFolderDiskConsole("loader");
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

  // Every other way a target cannot be loaded ends the same way.
  writeFile(console + "/hdd0/+APPS/NOTES.ELF", "just text, not a program\n");
  run("truncate -s 40M '" + console + "/hdd0/+APPS/HUGE.ELF'");
  const std::string hdd = "IOX/File_Manager,IOX/File_Manager_Rpc,dev9_driver,atad_driver,hdd_driver,pfs_driver";
  const struct {
    const char* what;
    const char* target;
    const char* partition;
  } failures[] = {
      {"a partition file that is not a program", "pfs0:/NOTES.ELF", "hdd0:+APPS"},
      {"a partition that cannot be mounted", "pfs0:/TOOLS/HELLO.ELF", "hdd0:+NONE"},
      {"an image larger than the memory", "pfs0:/HUGE.ELF", "hdd0:+APPS"},
      {"an empty target", "", ""},
  };
  for (const auto& f : failures) {
    r = loader(hdd, f.target, f.partition);
    EXPECT_EQ(r.status, 1) << f.what << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("loader: cannot load \"") + f.target + "\""), std::string::npos)
        << f.what << "\n" << r.output;
  }
}

// The counter starts at (timer + 1) seconds of frames and the launch comes
// when fewer than one second's frames are left: after `timer` seconds.
TEST(Launcher, AutoLaunchCountdownRunsOutAtStartUp) {
  struct Case {
    const char* timer;
    int frames;  // how long the run lasts
    bool launched;
  } cases[] = {
      {"0", 30, true},  {"2", 110, false}, {"2", 150, true},
      // A huge timer saturates to a very long wait, never wraps to an at-once launch.
      {"99999999999", 150, false}, {"2147483647", 150, false},
  };
  std::string console = makeFolderDiskConsole("auto");
  copyHello(console + "/mass/APPS/HELLO.ELF");
  for (const Case& c : cases) {
    std::string w;
    Result r = runFromStick(console,
                            std::string("LK_auto_Timer = ") + c.timer + "\r\nLK_auto_E1 = mass:/APPS/HELLO.ELF\r\n",
                            "wait " + std::to_string(c.frames) + "\n", &w);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("\nmass:APPS/HELLO.ELF\n") != std::string::npos, c.launched)
        << c.timer << " after " << c.frames << " frames\n" << r.output;
  }
}

TEST(Launcher, CursorModeLaunchesTheChosenEntryAndOpensConfigure) {
  std::string console = makeFolderDiskConsole("cursor"), w;
  copyHello(console + "/mass/APPS/HELLO.ELF");
  // Entries: Circle (the default file browser), Cross, then Configure last.
  const char* cnf = "LK_Cross_E1 = mass:/APPS/HELLO.ELF\r\n";
  Result r = runFromStick(console, cnf, "wait 3\npress down\nwait 2\npress down\nwait 2\npress circle\nwait 30\n", &w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nmass:APPS/HELLO.ELF\n"), std::string::npos) << r.output;
  // Up from the first entry wraps to Configure.
  r = runFromStick(console, cnf,
                   "wait 3\npress down\nwait 2\npress up\nwait 2\npress circle\nwait 5\npress triangle\nwait 5\n", &w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Button Settings"), std::string::npos);
  EXPECT_EQ(r.output.find("HELLO"), std::string::npos) << "nothing was launched";
}

TEST(Launcher, AnIopResetAtStartUpKeepsTheUsbStickOfTheStartFolder) {
  // The skin on the stick is loaded after the reset: it shows only when the
  // stick's drivers were started again.
  std::string console = makeFolderDiskConsole("reset"), withReset, without;
  const std::string skin = "SKIN_FILE = mass:/PICS/CHECKER.JPG\r\n";
  Result r = runFromStick(console, "Init_Reset_IOP = 1\r\n" + skin, "wait 5\nscreenshot home\n", &withReset);
  ASSERT_EQ(r.status, 0) << r.output;
  r = runFromStick(console, skin, "wait 5\nscreenshot home\n", &without);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readFile(withReset + "/home.png"), readFile(without + "/home.png"));
}

// A button pressed while the initial delay runs is ignored, not acted on when
// the delay ends; a tap after it is seen as ever.
TEST(Launcher, PressDuringTheInitialDelayIsIgnored) {
  std::string console = makeFolderDiskConsole("delay"), w;
  const char* cnf = "Init_Delay = 2\r\nLK_Circle_E1 = MISC/FileBrowser\r\n";
  Result r = runFromStick(console, cnf, "wait 3\npress circle\nwait 140\n", &w);
  ASSERT_EQ(r.status, 0) << r.output;
  std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Init Delay: 1"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("PathPad"), std::string::npos) << "the browser opened";
  r = runFromStick(console, cnf, "wait 3\npress circle\nwait 140\npress circle\nwait 10\n", &w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(w + "/trace.txt").find("PathPad"), std::string::npos);
}
