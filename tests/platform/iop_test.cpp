// The virtual IOP: census by prefix, loading with arguments and imports,
// device gating, reboot, and the state a program start carries on.
#include <gtest/gtest.h>

#include <string>

#include "platform/iop.h"
#include "platform/host/system/console.h"
#include "platform/host/system/iop_host.h"

namespace {
std::string image(const char* name) {
  // A module image is the magic, then the module name, then a terminating NUL.
  return std::string(kModuleImageMagic) + name + std::string(1, '\0');
}

void fresh(const std::string& resident = "") {
  HostOptions o;
  o.headless = true;
  o.consoleDir = "/nonexistent";
  o.residentModules = resident;
  hostResetConsole(o);
}

// Passes the argument block with its length and discards the module's result in r; the return
// value is the load call's result.
int load(const std::string& img, const std::string& args = "") {
  int r = 0;
  return iopLoadModuleImage(img.data(), img.size(), (int)args.size(), args.data(), &r);
}
}  // namespace

TEST(Iop, CensusMatchesByNamePrefix) {
  fresh("IOX/File_Manager_Rpc,hdd_driver");
  // Lookup matches a prefix: "IOX/File_Manager" finds the resident "IOX/File_Manager_Rpc". An
  // empty name finds nothing.
  EXPECT_GE(iopFindModule("IOX/File_Manager"), 0);  // a prefix of the resident name
  EXPECT_GE(iopFindModule("hdd_driver"), 0);
  EXPECT_LT(iopFindModule("pfs_driver"), 0);
  EXPECT_LT(iopFindModule(""), 0);
}

TEST(Iop, ImagesNeedThePatchesAndTheirImports) {
  fresh();
  EXPECT_LT(load(image("IOX/File_Manager")), 0);  // loader not patched yet
  iopApplyPatches();
  // atad_driver is refused until dev9_driver has been loaded.
  EXPECT_LT(load(image("atad_driver")), 0);  // needs the adapter driver
  EXPECT_GE(load(image("IOX/File_Manager")), 0);
  EXPECT_GE(load(image("dev9_driver")), 0);
  EXPECT_GE(load(image("atad_driver")), 0);
  // The arguments are NUL-separated strings, 11 bytes including four NULs. The length constructor
  // keeps them, and the load log must store them unchanged.
  std::string hddArgs("-o\0" "4\0" "-n\0" "20\0", 11);
  EXPECT_GE(load(image("hdd_driver"), hddArgs), 0);
  const auto& log = iopLoadLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().name, "hdd_driver");
  EXPECT_EQ(log.back().args, hddArgs);
  // Data without the magic is refused.
  EXPECT_LT(load("not a module"), 0);
}

TEST(Iop, DevicesAnswerOnlyWithTheirDrivers) {
  fresh("sio2man,mcman");
  EXPECT_FALSE(iopDeviceReady(IopDevice::MemoryCard));
  int r = 0;
  // With sio2man and mcman resident, the memory card answers only after MCSERV is loaded from
  // rom0.
  EXPECT_GE(iopLoadModuleFile("rom0:MCSERV", 0, nullptr, &r), 0);
  EXPECT_TRUE(iopDeviceReady(IopDevice::MemoryCard));
  EXPECT_FALSE(iopDeviceReady(IopDevice::Mass));
  EXPECT_LT(iopLoadModuleFile("rom0:NOSUCH", 0, nullptr, &r), 0);
}

TEST(Iop, RebootLeavesOnlyTheRomModules) {
  fresh("sio2man,mcman,mcserv,padman,usb_host_driver,usb_mass_driver");
  iopApplyPatches();
  // After the reboot padman is still found, usb_mass_driver is gone, and so are the loader
  // patches.
  iopReboot("rom0:UDNL rom0:EELOADCNF");
  EXPECT_GE(iopFindModule("padman"), 0);
  EXPECT_LT(iopFindModule("usb_mass_driver"), 0);
  EXPECT_LT(load(image("IOX/File_Manager")), 0);  // the patches are gone too
}

TEST(Iop, FakeHostArgumentAndStateTravel) {
  fresh("IOX/File_Manager");
  iopApplyPatches();
  // The NUL-terminated folder argument becomes the fake host root, minus its NUL.
  std::string folder("pfs0:/TOOLS/\0", 13);
  EXPECT_GE(load(image("fakehost"), folder), 0);
  EXPECT_EQ(iopFakeHostRoot(), "pfs0:/TOOLS/");
  std::string state = iopHostExportState();
  // The reset clears everything, so only the imported state can bring back the module and the
  // root.
  fresh();
  iopHostImportState(state);
  EXPECT_TRUE(iopModuleResident("fakehost"));
  EXPECT_EQ(iopFakeHostRoot(), "pfs0:/TOOLS/");
}

// A folder name cannot change the structure of the state the loader reads.
TEST(Iop, StateFieldsAreEncoded) {
  // Folder names contain ';', '=', ',', '%' and a newline. Each must come back unchanged and must
  // not add a resident module such as "evil".
  for (const char* hostile : {"pfs0:/x;resident=evil/", "pfs0:/a,b=c%41\n/", "pfs0:/;patched=0;/"}) {
    fresh("IOX/File_Manager");
    iopApplyPatches();
    std::string folder = std::string(hostile) + '\0';
    ASSERT_GE(load(image("fakehost"), folder), 0) << hostile;
    std::string state = iopHostExportState();
    fresh();
    iopHostImportState(state);
    EXPECT_EQ(iopFakeHostRoot(), hostile);
    EXPECT_TRUE(iopModuleResident("fakehost")) << hostile;
    EXPECT_TRUE(iopModuleResident("IOX/File_Manager")) << hostile;
    EXPECT_FALSE(iopModuleResident("evil")) << hostile;
  }
}

TEST(Iop, RpcServerAnswersOnlyOnceItsModuleIsLoaded) {
  fresh("IOX/File_Manager,dev9_driver,atad_driver,hdd_driver");
  iopRegisterRpcServer(0x12345678, "hdl_info", [](int fn, const void*, int, void*, int) { return fn * 10; });
  iopRpcInit();
  RpcClient c;
  // The server is registered and RPC is initialised, but binding fails until hdl_info is loaded.
  EXPECT_LT(iopRpcBind(&c, 0x12345678), 0);
  iopApplyPatches();
  ASSERT_GE(load(image("hdl_info")), 0);
  ASSERT_EQ(iopRpcBind(&c, 0x12345678), 0);
  // The registered handler returns fn * 10, so function 4 gives 40.
  EXPECT_EQ(iopRpcCall(&c, 4, nullptr, 0, nullptr, 0), 40);
}

// Everything the state carries comes back, and nothing more: every resident
// module in its place, the loader's patches either way, the host folder.
TEST(Iop, StateCarriesEveryModuleAndThePatchesEitherWay) {
  const struct {
    bool patched;
    const char* fakehost;
  } cases[] = {{true, "pfs0:/A/"}, {false, ""}};
  for (const auto& c : cases) {
    fresh("sio2man,mcman,IOX/File_Manager");
    if (c.patched) {
      iopApplyPatches();
      ASSERT_GE(load(image("fakehost"), std::string(c.fakehost) + '\0'), 0);
    }
    const std::string state = iopHostExportState();
    // padman is resident before the import, and the import must replace it rather than add to it.
    fresh("padman");
    iopHostImportState(state);
    for (const char* name : {"sio2man", "mcman", "IOX/File_Manager"})
      EXPECT_TRUE(iopModuleResident(name)) << name << " in " << state;
    EXPECT_FALSE(iopModuleResident("padman")) << state;
    EXPECT_EQ(iopModuleResident("fakehost"), c.patched) << state;
    EXPECT_EQ(iopFakeHostRoot(), c.fakehost);
    // Only a patched loader takes module images.
    EXPECT_EQ(load(image("dev9_driver")) >= 0, c.patched) << state;
  }
}
