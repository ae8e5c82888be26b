// Launch paths against the sample console: each form's target and partition,
// the not-found messages, ELF checks and the disc's start entry. The hand-off
// is caught before the process would be replaced.
#include "launcher/launch.h"

#include <fstream>

#include "common/sample_console.h"
#include "launcher/launcher_fixture.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/system/kernel_host.h"
#include "settings/network.h"

namespace {
// Holds what the last caught hand-off received: the number of calls, the first two arguments and
// the size of the image passed.
struct HandOff {
  int calls = 0;
  std::string target, partition;
  size_t imageSize = 0;
};
HandOff gHandOff;

// Installed as the kernel's exec hook: it records the arguments and returns -1, so control comes
// back to the test instead of the process being replaced.
int catchExec(const uint8_t*, size_t size, int argc, const char* const* argv, const char*) {
  ++gHandOff.calls;
  gHandOff.imageSize = size;
  // argv[0] is the program to run and argv[1] the partition it lives on; each is empty when
  // absent.
  gHandOff.target = argc > 0 ? argv[0] : "";
  gHandOff.partition = argc > 1 ? argv[1] : "";
  return -1;
}

class LaunchTest : public LauncherTest {
 protected:
  void SetUp() override {
    // The console folder is named after the current test, so tests running in separate processes
    // never share files.
    console = std::string(KX_BINARY_DIR) + "/test-tmp/launch-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Each test its own sample console: tests may run in parallel processes.
    std::system(("rm -rf '" + console + "'").c_str());
    makeSampleConsole(console);
    fresh("sio2man,mcman,mcserv,padman", console);
    applyIopPatches();  // as start-up does
    readIpConfig();
    // Reset before the hook is installed, so every test starts counting from 0.
    gHandOff = HandOff{};
    kernelHostSetExecHook(catchExec);
  }
  void put(const std::string& rel, const std::string& bytes) {
    std::ofstream(console + "/" + rel, std::ios::binary) << bytes;
  }
  std::string console;
};

// Builds a bare 52-byte ELF32 header: magic, class 1 (32-bit), data 1 (little-endian), and e_type
// in byte 16, where 2 means an executable and 1 a relocatable file.
std::string elfHeader(int type) {
  std::string h(52, '\0');
  h[0] = 0x7F, h[1] = 'E', h[2] = 'L', h[3] = 'F', h[4] = 1, h[5] = 1;
  h[16] = (char)type;
  return h;
}
}  // namespace

TEST_F(LaunchTest, CardPathWithoutPortTriesBothCards) {
  // HELLO.ELF ends up only on the second card under APPS, so a path without a card number has to
  // fall through the first card.
  std::system(("mv '" + console + "/mc0/APPS/HELLO.ELF' '" + console + "/mc1/HELLO.ELF'").c_str());
  std::system(("mkdir -p '" + console + "/mc1/APPS' && mv '" + console + "/mc1/HELLO.ELF' '" + console +
               "/mc1/APPS/'").c_str());
  launchPath("mc:/APPS/HELLO.ELF");
  ASSERT_EQ(gHandOff.calls, 1) << gLauncher.message;
  EXPECT_EQ(gHandOff.target, "mc1:/APPS/HELLO.ELF");
  EXPECT_EQ(gHandOff.partition, "");
  EXPECT_GT(gHandOff.imageSize, 52u);  // the embedded loader
}

TEST_F(LaunchTest, NotFoundMessages) {
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {
      {"mc:/BOOT/NONE.ELF", "mc:/BOOT/NONE.ELF is Not Found."},
      {"mc0:/BOOT/NONE.ELF", "mc0:/BOOT/NONE.ELF is Not Found."},
      {"hdd0:/+APPS", "hdd0:/+APPS is Not Found."},
      {"hdd0:/NOPART/X.ELF", "hdd0:/NOPART/X.ELF is Not Found."},
      {"mass:/NONE.ELF", "mass:/NONE.ELF is Not Found."},
      {"nowhere:X.ELF", "nowhere:X.ELF is Not Found."},
  };
  for (const Case& c : cases) {
    gLauncher.message[0] = 0;
    launchPath(c.path);
    EXPECT_STREQ(gLauncher.message, c.message);
  }
  EXPECT_EQ(gHandOff.calls, 0);
  // An 1100-character path cannot be launched. It still reports not found and never reaches the
  // hand-off.
  std::string huge(1100, 'a');
  launchPath(("mc0:/" + huge).c_str());
  EXPECT_EQ(gHandOff.calls, 0);
  EXPECT_NE(strstr(gLauncher.message, "is Not Found"), nullptr);
}

TEST_F(LaunchTest, TargetsOfEachForm) {
  struct Case {
    const char* path;
    const char* target;
    const char* partition;
  } cases[] = {
      {"mc0:/APPS/HELLO.ELF", "mc0:/APPS/HELLO.ELF", ""},
      {"mass:/APPS/HELLO.ELF", "mass:APPS/HELLO.ELF", ""},
      {"host:/TOOLS/HELLO.ELF", "host:TOOLS\\HELLO.ELF", ""},
      // Last: the hand-off starts the host redirection, which "host:" then follows.
      {"hdd0:/+APPS/TOOLS/HELLO.ELF", "pfs0:/TOOLS/HELLO.ELF", "hdd0:+APPS"},
      {"cdfs:/SLUS_200.01", "cdfs:/SLUS_200.01", ""},
      {"rom0:OSDSYS", "rom0:OSDSYS", ""},
  };
  // mass: drops the slash after the colon and host: turns slashes into backslashes. hdd0: runs
  // from pfs0 and passes the partition as the second argument.
  for (const Case& c : cases) {
    gHandOff = HandOff{};
    launchPath(c.path);
    ASSERT_EQ(gHandOff.calls, 1) << c.path << ": " << gLauncher.message;
    EXPECT_EQ(gHandOff.target, c.target);
    EXPECT_EQ(gHandOff.partition, c.partition);
  }
}

TEST_F(LaunchTest, HardDiskHandOffRedirectsHostToTheProgramsFolder) {
  launchPath("hdd0:/+APPS/TOOLS/HELLO.ELF");
  ASSERT_EQ(gHandOff.calls, 1);
  EXPECT_TRUE(iopModuleResident("fakehost"));
  // The redirection's root is the program's own folder on pfs0.
  EXPECT_EQ(iopFakeHostRoot(), "pfs0:/TOOLS/");
}

TEST_F(LaunchTest, ElfChecks) {
  std::system(("mkdir -p '" + console + "/mass/T'").c_str());
  put("mass/T/EXEC.ELF", elfHeader(2) + std::string(100, 'x'));
  put("mass/T/RELOC.ELF", elfHeader(1) + std::string(100, 'x'));
  put("mass/T/EMPTY.ELF", "");
  put("mass/T/SHORT.ELF", elfHeader(2).substr(0, 30));
  put("mass/T/TEXT.ELF", std::string(60, 'A'));
  loadUsbMass();
  struct Case {
    const char* path;
    int want;
  } cases[] = {{"mass:/T/EXEC.ELF", 1},   {"mass:/T/RELOC.ELF", -1}, {"mass:/T/EMPTY.ELF", -1},
               {"mass:/T/SHORT.ELF", -1}, {"mass:/T/TEXT.ELF", -1},  {"mass:/T/NONE.ELF", -1},
               {"cdfs:/SLUS_200.01", 0},  {"hdd0:+APPS", -1}};
  // Only a 32-bit executable gives 1. Relocatable, empty, short, non-ELF and missing files give
  // -1, and the cdfs path gives 0.
  for (const Case& c : cases) EXPECT_EQ(isElfFile(c.path), c.want) << c.path;
}

TEST_F(LaunchTest, DiscStartEntry) {
  struct Case {
    const char* text;
    int ok;
    const char* boot;
  } cases[] = {
      {"BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n", 1, "cdrom0:\\SLUS_123.45;1"},
      {"BOOT2=cdrom0:\\A.ELF;1", 1, "cdrom0:\\A.ELF;1"},
      {"BOOT = cdrom:PSX.EXE;1\r\n", 0, ""},
      {"BOOT2 = ", 0, ""},
      {"BOOT2 = cdrom0:\\NEVER_ENDS", 1, "cdrom0:\\NEVER_ENDS"},
      // Without ";1" the entry ends with its line.
      {"BOOT2 = cdrom0:\\NO_VERSION.ELF\r\nVER = 1.00\r\n", 1, "cdrom0:\\NO_VERSION.ELF"},
      {"BOOT2 = cdrom0:\\LF.ELF\nVMODE = NTSC\n", 1, "cdrom0:\\LF.ELF"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    put("cdrom0/SYSTEM.CNF", c.text);
    char out[1025] = "";
    // Success means the text after BOOT2 = is returned, up to ";1" when present. A BOOT line, an
    // empty value or an empty file gives 0.
    EXPECT_EQ(readDiscBootPath(out, sizeof out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_STREQ(out, c.boot);
    }
  }
  // A 5000-character entry is cut to fit: the 16-byte buffer holds 15 characters and the
  // terminator, and the call still reports success.
  put("cdrom0/SYSTEM.CNF", "BOOT2 = " + std::string(5000, 'x'));
  char small[16];
  EXPECT_EQ(readDiscBootPath(small, sizeof small), 1);
  EXPECT_EQ(strlen(small), 15u);
}

TEST_F(LaunchTest, Ps2DiscFailsWithoutAStartEntry) {
  put("cdrom0/SYSTEM.CNF", "BOOT = cdrom:PSX.EXE;1\r\n");
  // The file has only a BOOT line and no BOOT2, so the disc has nothing to start.
  launchPath("MISC/PS2Disc");
  EXPECT_STREQ(gLauncher.message, "Failed");
  EXPECT_EQ(gHandOff.calls, 0);
  put("cdrom0/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\n");
  launchPath("misc/ps2disc");  // letter case is ignored
  ASSERT_EQ(gHandOff.calls, 1);
  EXPECT_EQ(gHandOff.target, "cdrom0:\\SLUS_200.01;1");
}

TEST_F(LaunchTest, Ps2NetShowsTheNetworkLine) {
  std::system(("mkdir -p '" + console + "/mc0/SYS-CONF'").c_str());
  // The three addresses are followed by a newline and then a carriage return.
  put("mc0/SYS-CONF/IPCONFIG.DAT", "10.0.0.2 255.0.0.0 10.0.0.1\n\r");
  readIpConfig();
  launchPath("misc/ps2net");
  // Each address is padded with spaces into its own column.
  EXPECT_STREQ(gLauncher.message, "Net Config:  10.0.0.2        255.0.0.0       10.0.0.1       ");
  EXPECT_TRUE(iopModuleResident("ftp_server"));
  bool withAddresses = false;
  for (const auto& r : iopLoadLog())
    if (r.name == "eth_driver") withAddresses = r.args == std::string("10.0.0.2\0" "255.0.0.0\0" "10.0.0.1\0", 28);
  EXPECT_TRUE(withAddresses) << "the Ethernet driver gets the file's addresses";
}
