// The network settings file: reading its three values (the separators, the
// shifted values, the buffer limit), the driver's argument block, octets, and
// saving with the old file's tail kept byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "settings/network.h"
#include "settings_console.h"

namespace {

struct Values {
  const char* ip;
  const char* netmask;
  const char* gateway;
};

// Each separator byte ends a value, so two blanks give an empty netmask and move "b" into the
// gateway. A value without separators is cut to 15 characters, and NULs read as empty values.
TEST(IpConfig, ReadsThreeValuesWhateverTheSeparators) {
  const struct {
    const char* what;
    std::string bytes;
    Values want;
  } cases[] = {
      {"LF CR ending", "10.0.0.2 255.0.0.0 10.0.0.1\n\r", {"10.0.0.2", "255.0.0.0", "10.0.0.1"}},
      {"CR LF ending", "1.1.1.1 2.2.2.2 3.3.3.3\r\n", {"1.1.1.1", "2.2.2.2", "3.3.3.3"}},
      {"two blanks shift the values", "a  b c", {"a", "", "b"}},
      {"no separators: one cut value", std::string(47, '7'), {"777777777777777", "", ""}},
      {"46 characters then a blank", std::string(46, '4') + " x", {"444444444444444", "", ""}},
      {"only NULs", std::string(47, '\0'), {"", "", ""}},
      {"nothing after the first value", "9.9.9.9", {"9.9.9.9", "", ""}},
  };
  for (const auto& c : cases) {
    // Resets to defaults before each case so that no value carries over from the previous case.
    gNetConfig = NetConfig{};
    applyIpConfigBytes(c.bytes.data(), (int)c.bytes.size());
    EXPECT_STREQ(gNetConfig.ip, c.want.ip) << c.what;
    EXPECT_STREQ(gNetConfig.netmask, c.want.netmask) << c.what;
    EXPECT_STREQ(gNetConfig.gateway, c.want.gateway) << c.what;
  }
  gNetConfig = NetConfig{};
  // Zero bytes leave the default address in place.
  applyIpConfigBytes("", 0);
  EXPECT_STREQ(gNetConfig.ip, "192.168.0.10") << "an empty file keeps the defaults";
}

// The block holds each value followed by its NUL: 9 + 10 + 9 = 28 bytes for this file.
TEST(IpConfig, ArgumentBlockIsTheThreeValuesBackToBack) {
  gNetConfig = NetConfig{};
  const std::string file = "10.0.0.2 255.0.0.0 10.0.0.1\n\r";
  applyIpConfigBytes(file.data(), (int)file.size());
  buildNetworkBlockAndLine();
  EXPECT_EQ(gNetConfig.blockLength, 28);
  EXPECT_EQ(std::string(gNetConfig.block, 28), std::string("10.0.0.2\0" "255.0.0.0\0" "10.0.0.1\0", 28));
}

// Parts are read as integers without a 255 limit, so 300 is kept. An overlong part saturates at
// kMaxOctetValue, and missing parts or an empty string give 0.
TEST(IpConfig, OctetsAreReadWithSaturation) {
  int o[4];
  splitAddress("300.1.1.1", o);
  EXPECT_EQ(o[0], 300);
  EXPECT_EQ(o[3], 1);
  splitAddress("99999999999.2", o);
  EXPECT_EQ(o[0], kMaxOctetValue);
  EXPECT_EQ(o[1], 2);
  EXPECT_EQ(o[2], 0) << "missing parts are 0";
  splitAddress("", o);
  EXPECT_EQ(o[0], 0);
}

struct IpConfigFile : SettingsConsoleTest {
  void SetUp() override {
    SettingsConsoleTest::SetUp();
    insertCard(0);
  }
};

// The save writes the three values, blank-separated and ending in "\n\r", then keeps every byte of
// the old file from its first NUL onward. The temporary ".~KXN" copy must be gone afterwards.
TEST_F(IpConfigFile, SavingKeepsTheTailAfterTheFirstNul) {
  const std::string tail = std::string("\0", 1) + "twenty more bytes...";
  put("mc0:/SYS-CONF/IPCONFIG.DAT", "1.2.3.4 5.6.7.8 9.9.9.9" + tail);
  std::snprintf(gNetConfig.ip, sizeof gNetConfig.ip, "10.0.0.2");
  std::snprintf(gNetConfig.netmask, sizeof gNetConfig.netmask, "255.0.0.0");
  std::snprintf(gNetConfig.gateway, sizeof gNetConfig.gateway, "10.0.0.1");
  char message[160];
  ASSERT_EQ(saveIpConfig(message, sizeof message), 0) << message;
  EXPECT_STREQ(message, "Saved mc0:/SYS-CONF/IPCONFIG.DAT");
  EXPECT_EQ(get("mc0:/SYS-CONF/IPCONFIG.DAT"), "10.0.0.2 255.0.0.0 10.0.0.1\n\r" + tail);
  EXPECT_FALSE(get("mc0:/SYS-CONF/IPCONFIG.DAT.~KXN")) << "no copy left behind";
  // Without an old file there is no tail.
  removeFile("mc0:/SYS-CONF/IPCONFIG.DAT");
  ASSERT_EQ(saveIpConfig(message, sizeof message), 0);
  EXPECT_EQ(get("mc0:/SYS-CONF/IPCONFIG.DAT"), "10.0.0.2 255.0.0.0 10.0.0.1\n\r");
}

// An old file that cannot be read whole (a read error part-way) keeps its
// bytes: the save that would have dropped its tail fails instead.
TEST_F(IpConfigFile, AnOldFileThatCannotBeReadWholeIsKept) {
  const std::string old = "1.2.3.4 5.6.7.8 9.9.9.9" + std::string("\0", 1) + "tail the user keeps";
  put("mc0:/SYS-CONF/IPCONFIG.DAT", old);
  // The console config injects a read error at offset 10 of the old file; restartConsole applies
  // it, and a second restart clears it so the file can be checked.
  std::ofstream(dir_ + "/console.cfg") << "read_error = mc0:/SYS-CONF/IPCONFIG.DAT@10\n";
  restartConsole();
  std::snprintf(gNetConfig.ip, sizeof gNetConfig.ip, "10.0.0.2");
  char message[160];
  EXPECT_LT(saveIpConfig(message, sizeof message), 0);
  EXPECT_STREQ(message, "Saved Failed");
  std::ofstream(dir_ + "/console.cfg") << "\n";
  restartConsole();
  EXPECT_EQ(get("mc0:/SYS-CONF/IPCONFIG.DAT"), old);
}

TEST_F(IpConfigFile, AFileThatIsAFolderIsNotReplaced) {
  // A folder stands where the file would go, so the save reports failure instead of replacing it.
  makeFolders("mc0:/SYS-CONF/IPCONFIG.DAT");
  char message[160];
  EXPECT_LT(saveIpConfig(message, sizeof message), 0);
  EXPECT_STREQ(message, "Saved Failed");
}

}  // namespace
