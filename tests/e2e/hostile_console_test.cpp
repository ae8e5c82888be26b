// Hostile consoles run headless: content on cards, discs and sticks can
// neither start PC code without the user's consent nor hang the program,
// exhaust its memory, or rewrite what the loader is told.
#include <gtest/gtest.h>

#include <functional>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {
// Runs the program headless against consoles that have been tampered with: card settings naming a
// PC program, FIFOs and /dev/zero links in place of files it reads, and paths with braces or a
// semicolon in them. Each row of the table gets a fresh console and work folder, its arrange step
// alters that console, and runBounded runs the row's script under a time and a memory limit. A
// hang or a runaway read then shows up as a nonzero status instead of stalling the machine.
// Finally the output is searched for one text that must appear and one that must not.
std::string hello() { return std::string(KX_BINARY_DIR) + "/hello-elf"; }

// The real program with a time limit and a memory limit, so that a hang or
// an unbounded read fails the case instead of the machine.
Result runBounded(const std::string& console, const std::string& script, const std::string& extra,
                  const std::string& work) {
  // The script is written as input.script in the work folder and passed with --input.
  writeFile(work + "/input.script", script);
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer reserves terabytes of address space: it bounds the
  // resident memory itself instead.
  const std::string limit = "ASAN_OPTIONS=hard_rss_limit_mb=1500:$ASAN_OPTIONS ";
#else
  // ulimit -v counts kilobytes, so 1500000 is about the same 1.5 GB as the sanitizer limit.
  const std::string limit = "ulimit -v 1500000; ";
#endif
  // timeout sends a terminate signal after 60 seconds and a kill 5 seconds later; a timed-out run
  // exits with 124.
  return run(limit + "timeout -k 5 60 '" + std::string(KX_BINARY_DIR) + "/kestrelux' --headless --console '" +
             console + "' --input '" + work + "/input.script' --text-trace '" + work + "/trace.txt' " + extra);
}

// The settings file starts with its version line; the rows' lines use CRLF ends to match it.
void settingsOnCard(const std::string& console, const std::string& lines) {
  writeFile(console + "/mc0/BOOT/KESTRELUX.CNF", "CNF_version = 3\r\n" + lines);
}
}  // namespace

TEST(HostileConsole, ContentNeverHangsStartsPcCodeOrRewritesTheLoadersState) {
  // One row per hostile console: a label for failure messages, the step that alters the fresh
  // console, the script, extra options, and the texts that must and must not appear (an empty
  // string skips that check).
  struct Case {
    const char* what;
    std::function<void(const std::string&)> arrange;
    const char* script;
    const char* extra;
    const char* mustSay;     // in the output, or ""
    const char* mustNotSay;  // in the output, or ""
  } cases[] = {
      {"card settings start a PC program without consent",
       [](const std::string& c) {
         // With the native_programs line gone, console.cfg no longer says yes, so the row expects
         // a refusal and no loader line naming the program.
         run("sed -i '/native_programs/d' '" + c + "/console.cfg'");
         settingsOnCard(c, "LK_auto_E1 = mc0:/APPS/HELLO.ELF\r\nLK_auto_Timer = 1\r\n");
       },
       "wait 200\n", "",
       "mc0:/APPS/HELLO.ELF is a program for this PC; it starts only when console.cfg says native_programs = yes",
       "\nmc0:/APPS/HELLO.ELF\n"},
      {"a disc names a PC program without consent",
       [](const std::string& c) {
         run("sed -i '/native_programs/d' '" + c + "/console.cfg'");
         // hello-elf is built for the host, so the disc's start file names a PC program.
         run("cp '" + hello() + "' '" + c + "/cdrom0/HELLO.ELF'");
         writeFile(c + "/cdrom0/SYSTEM.CNF", "BOOT2 = cdrom0:\\HELLO.ELF;1\r\n");
         settingsOnCard(c, "LK_R1_E1 = MISC/PS2Disc\r\n");
       },
       "wait 3\npress r1\nwait 30\n", "", "is a program for this PC; it starts only when", "\ncdrom0:\\HELLO.ELF;1\n"},
      {"FIFO as the start folder's card index",
       [](const std::string& c) { run("rm -f '" + c + "/mc0/BOOT/_pcsx2_index' && mkfifo '" + c + "/mc0/BOOT/_pcsx2_index'"); },
       "wait 10\n", "", "", ""},
      {"FIFO as the card's superblock",
       [](const std::string& c) { run("rm -f '" + c + "/mc0/_pcsx2_superblock' && mkfifo '" + c + "/mc0/_pcsx2_superblock'"); },
       "wait 10\n", "", "", ""},
      {"FIFO as a meta file", [](const std::string& c) {
         run("mkdir -p '" + c + "/mc0/BOOT/_pcsx2_meta' && mkfifo '" + c + "/mc0/BOOT/_pcsx2_meta/KESTRELUX.CNF'");
       },
       "wait 10\n", "", "", ""},
      {"FIFO as the skin",
       [](const std::string& c) {
         run("mkfifo '" + c + "/mass/SKIN.JPG'");
         settingsOnCard(c, "SKIN_FILE = mass:/SKIN.JPG\r\n");
       },
       "wait 10\n", "", "", ""},
      {"FIFO as the disc's start file",
       [](const std::string& c) {
         run("rm -f '" + c + "/cdrom0/SYSTEM.CNF' && mkfifo '" + c + "/cdrom0/SYSTEM.CNF'");
         settingsOnCard(c, "LK_R1_E1 = MISC/PS2Disc\r\n");
       },
       "wait 3\npress r1\nwait 10\n", "", "", "loader: start"},
      {"/dev/zero as the start folder's card index",
       [](const std::string& c) { run("rm -f '" + c + "/mc0/BOOT/_pcsx2_index' && ln -s /dev/zero '" + c + "/mc0/BOOT/_pcsx2_index'"); },
       "wait 10\n", "", "", ""},
      {"/dev/zero as the partition table",
       [](const std::string& c) {
         std::string t = c + "/hdd0/virtual-hard-disk-partition-table.txt";
         run("rm -f '" + t + "' && ln -s /dev/zero '" + t + "'");
         settingsOnCard(c, "LK_Cross_E1 = hdd0:/+APPS/HELLO.ELF\r\n");
       },
       "wait 3\npress cross\nwait 10\n", "", "", "loader: start"},
      {"FIFO as the partition table",
       [](const std::string& c) {
         std::string t = c + "/hdd0/virtual-hard-disk-partition-table.txt";
         run("rm -f '" + t + "' && mkfifo '" + t + "'");
         settingsOnCard(c, "LK_Cross_E1 = hdd0:/+APPS/HELLO.ELF\r\n");
       },
       "wait 3\npress cross\nwait 10\n", "", "", "loader: start"},
      {"a disc program named {file}.ELF",
       [](const std::string& c) {
         // A disc program literally named {file}.ELF: the {path} expansion must keep the braces as
         // they are, and {file} must become a host path starting with "/".
         writeFile(c + "/cdrom0/{file}.ELF", mipsElf());
         writeFile(c + "/cdrom0/SYSTEM.CNF", "BOOT2 = cdrom0:\\{file}.ELF;1\r\n");
         settingsOnCard(c, "LK_R1_E1 = MISC/PS2Disc\r\n");
       },
       "wait 3\npress r1\nwait 30\n", "--exec-cmd 'echo RAN {path} FILE={file}'",
       "RAN cdrom0:\\{file}.ELF;1 FILE=/", ""},
      {"a ';' in a folder of the launched path",
       [](const std::string& c) {
         // The semicolon sits in a folder name of the launched path; the launch must still name
         // just host:HELLO.ELF and nothing may report that it cannot.
         run("mkdir -p '" + c + "/hdd0/+APPS/x;resident=evil' && cp '" + hello() + "' '" + c +
             "/hdd0/+APPS/x;resident=evil/HELLO.ELF'");
         settingsOnCard(c, "LK_Cross_E1 = hdd0:/+APPS/x;resident=evil/HELLO.ELF\r\n");
       },
       "wait 3\npress cross\nwait 30\n", "", "\nhost:HELLO.ELF\n", "cannot"},
  };
  for (const Case& c : cases) {
    // Failures are labelled with the row's description.
    SCOPED_TRACE(c.what);
    // A fresh console per row, because each arrange step changes it.
    std::string console = makeFolderDiskConsole("hostile");
    std::string work = tempDir("hostile-run");
    c.arrange(console);
    Result r = runBounded(console, c.script, c.extra, work);
    EXPECT_EQ(r.status, 0) << r.output;  // 124: the time limit; a crash: the memory limit
    // An empty mustSay or mustNotSay skips that check.
    if (*c.mustSay) {
      EXPECT_NE(r.output.find(c.mustSay), std::string::npos) << r.output;
    }
    if (*c.mustNotSay) {
      EXPECT_EQ(r.output.find(c.mustNotSay), std::string::npos) << r.output;
    }
  }
}
