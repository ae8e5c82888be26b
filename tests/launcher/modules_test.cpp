// Driver modules: load order and argument blocks per group, census marks,
// start-path marks, the IOP reset and the keyboard map.
#include "launcher/modules.h"

#include <fstream>
#include <iterator>

#include "launcher/launcher_fixture.h"
#include "platform/host/input/input_host.h"
#include "platform/host/system/iop_host.h"
#include "platform/iop.h"
#include "settings/network.h"

namespace {
// Names of the modules loaded from the given log index onward, so a test can look only at what one
// call added.
std::vector<std::string> loadedNames(size_t from = 0) {
  std::vector<std::string> out;
  const auto& log = iopLoadLog();
  for (size_t i = from; i < log.size(); ++i) out.push_back(log[i].name);
  return out;
}

std::string argsOf(const std::string& name) {
  for (const auto& r : iopLoadLog())
    if (r.name == name) return r.args;
  return "<none>";
}
}  // namespace

TEST_F(LauncherTest, RomModulesThenTheHardDiskGroupInOrder) {
  // With no modules resident, every group has to load its own.
  fresh("");
  moduleCensus();
  loadRomModules();
  applyIopPatches();
  size_t mark = iopLoadLog().size();
  loadHddModules();
  loadHddModules();  // once only
  EXPECT_EQ(loadedNames(mark), (std::vector<std::string>{"Poweroff_Handler", "IOX/File_Manager",
                                                          "IOX/File_Manager_Rpc", "dev9_driver",
                                                          "atad_driver", "hdd_driver", "pfs_driver"}));
  // The length is given because the literal holds embedded NULs: 3 + 2 + 3 + 3 = 11 bytes.
  EXPECT_EQ(argsOf("hdd_driver"), std::string("-o\0" "4\0" "-n\0" "20\0", 11));
  // Three option pairs: 3 + 2 + 3 + 3 + 3 + 3 = 17 bytes.
  EXPECT_EQ(argsOf("pfs_driver"), std::string("-m\0" "4\0" "-o\0" "10\0" "-n\0" "40\0", 17));
  // loadRomModules loads sio2man first, even with nothing resident.
  EXPECT_EQ(loadedNames(0).front(), "sio2man");
  EXPECT_TRUE(traced("Loading HDD Modules..."));
}

TEST_F(LauncherTest, CensusSkipsModulesAnotherLauncherLeft) {
  // The census marks modules already on the IOP, and loadHddModules skips them.
  fresh("sio2man,mcman,mcserv,padman,IOX/File_Manager,hdd_driver");
  applyIopPatches();
  loadHddModules();
  for (const std::string& n : loadedNames()) {
    EXPECT_NE(n, "IOX/File_Manager");
    EXPECT_NE(n, "hdd_driver");
  }
}

TEST_F(LauncherTest, NetworkGroupsAndTheirArguments) {
  applyIopPatches();
  readIpConfig();  // no file on this console: the default addresses
  size_t mark = iopLoadLog().size();
  loadPs2Net();
  std::vector<std::string> names = loadedNames(mark);
  // Gives a name's position in the newly loaded list. The checks below require the Ethernet chain
  // and the USB pair to load in dependency order.
  auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(pos("dev9_driver"), pos("TCP/IP Stack"));
  EXPECT_LT(pos("TCP/IP Stack"), pos("eth_driver"));
  EXPECT_LT(pos("eth_driver"), pos("PS2_TcpFileDriver"));
  EXPECT_LT(pos("PS2_TcpFileDriver"), pos("ftp_server"));
  EXPECT_LT(pos("usb_host_driver"), pos("usb_mass_driver"));
  EXPECT_EQ(argsOf("ftp_server"), std::string("-anonymous\0", 11));
  // The default addresses as three NUL-terminated strings: 13 + 14 + 12 = 39 bytes.
  EXPECT_EQ(argsOf("eth_driver"), std::string("192.168.0.10\0" "255.255.255.0\0" "192.168.0.1\0", 39));
}

TEST_F(LauncherTest, StartPathMarks) {
  // A mass: start path marks both USB modules. A host: path marks Ethernet and the host file
  // driver, unless fakehost is already marked.
  markStartPathModules("mass:/APPS/BOOT.ELF");
  EXPECT_TRUE(gModules.usbHost && gModules.usbMass);
  gModules = ModuleFlags{};
  markStartPathModules("host:BOOT.ELF");
  EXPECT_TRUE(gModules.ethernet && gModules.hostFile);
  gModules = ModuleFlags{};
  gModules.fakehost = true;
  markStartPathModules("host:BOOT.ELF");
  EXPECT_FALSE(gModules.ethernet || gModules.hostFile);
}

TEST_F(LauncherTest, IopResetClearsItsFlags) {
  applyIopPatches();
  loadHddModules();
  // Every flag the reset clears, set first.
  bool ModuleFlags::*cleared[] = {&ModuleFlags::usbHost,  &ModuleFlags::discGroup,   &ModuleFlags::ethernet,
                                  &ModuleFlags::usbMass,  &ModuleFlags::ftp,         &ModuleFlags::hostFile,
                                  &ModuleFlags::ps2netGroup, &ModuleFlags::usbKbd,   &ModuleFlags::patches,
                                  &ModuleFlags::hddGroup};
  for (auto flag : cleared) gModules.*flag = true;
  gModules.poweroffService = true;
  resetIop();
  for (size_t i = 0; i < std::size(cleared); ++i) EXPECT_FALSE(gModules.*cleared[i]) << i;
  EXPECT_TRUE(gModules.poweroffService);  // not in the reset's list
  EXPECT_FALSE(gModules.hdd);             // the census saw the rebooted IOP
  EXPECT_TRUE(gModules.sio2man);
}

TEST_F(LauncherTest, UserDriverFileFallsBackToTheEmbeddedImage) {
  applyIopPatches();
  snprintf(gSettings.USBD_FILE, sizeof gSettings.USBD_FILE, "mc0:/SYS/NONE.IRX");
  // The configured file does not exist, so the built-in USB host driver is loaded.
  loadUsbHost();
  EXPECT_TRUE(iopModuleResident("usb_host_driver"));
}

// The user's file is started first; this one holds a module the IOP cannot
// run, so the embedded image follows.
TEST_F(LauncherTest, UserDriverFileIsStartedBeforeTheEmbeddedImage) {
  std::string dir = std::string(KX_BINARY_DIR) + "/test-tmp/usbd";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/host'").c_str());
  fresh("sio2man,mcman,mcserv,padman,IOX/File_Manager,dev9_driver,TCP/IP Stack,eth_driver,host_file_driver",
        dir);
  // The file is the module image magic followed by the name user_usbd and a NUL.
  std::ofstream(dir + "/host/USBD.IRX", std::ios::binary) << std::string(kModuleImageMagic) << "user_usbd" << '\0';
  applyIopPatches();
  snprintf(gSettings.USBD_FILE, sizeof gSettings.USBD_FILE, "host:USBD.IRX");
  const size_t mark = iopLoadLog().size();
  loadUsbHost();
  EXPECT_EQ(loadedNames(mark), (std::vector<std::string>{"user_usbd", "usb_host_driver"}));
  EXPECT_LT(iopLoadLog()[mark].result, 0);
  EXPECT_TRUE(iopModuleResident("usb_host_driver"));
}

TEST_F(LauncherTest, KeyboardMapOnlyWhenExactly1536Bytes) {
  std::string dir = std::string(KX_BINARY_DIR) + "/test-tmp/kbd";
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/host'").c_str());
  for (int size : {1536, 1535}) {
    fresh("sio2man,mcman,mcserv,padman,IOX/File_Manager,dev9_driver,TCP/IP Stack,eth_driver,host_file_driver",
          dir);
    // Every byte tells its offset, so a block from the wrong place shows.
    std::string map((size_t)size, 0);
    // 251 does not divide 256: the blocks at 768, 1024 and 1280 start with the values 15, 20 and
    // 25, so no two blocks match.
    for (int i = 0; i < size; ++i) map[(size_t)i] = (char)(i % 251);
    std::ofstream(dir + "/host/MAP.KBD", std::ios::binary) << map;
    applyIopPatches();
    snprintf(gSettings.KBDMAP_FILE, sizeof gSettings.KBDMAP_FILE, "host:MAP.KBD");
    startUsbKeyboard();
    EXPECT_TRUE(usbKeyboardStarted());
    const auto& log = kbdHostMapLog();
    if (size == 1536) {
      ASSERT_EQ(log.size(), 4u);
      // Four requests: 768 bytes from offset 0 with request 4, then three 256-byte blocks at 768,
      // 1024 and 1280 with requests 7, 5 and 6, covering all 1536 bytes.
      int want[4][3] = {{4, 768, 0}, {7, 256, 768}, {5, 256, 1024}, {6, 256, 1280}};
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].request, want[i][0]);
        EXPECT_EQ(log[i].size, want[i][1]);
        EXPECT_EQ(log[i].data, map.substr((size_t)want[i][2], (size_t)want[i][1])) << "block " << i;
      }
    } else {
      // One byte short, no map is sent, yet the keyboard still starts.
      EXPECT_TRUE(log.empty());
    }
  }
}
