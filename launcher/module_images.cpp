/*
 * Builds the driver module images at compile time. Each image is seven magic bytes followed by the
 * module's name and its NUL. moduleImage maps a ModuleId to the pointer and size of its image. The
 * names are the same strings the census in modules.cpp looks for on the IOP.
 */
#include "launcher/module_images.h"

#include "platform/iop.h"

namespace {
// Each image: the IOP's module magic, then the module's name and its NUL.
template <size_t N>
struct Blob {
  // N counts the literal's NUL, so "hdd_driver" (10 characters) makes 7 + 11 = 18 bytes.
  uint8_t bytes[7 + N];
  // bytes{} zero-fills the array first, which a constexpr constructor needs before the loops write
  // into it.
  constexpr Blob(const char (&name)[N]) : bytes{} {
    // Only the first seven bytes of kModuleImageMagic are copied.
    for (size_t i = 0; i < 7; ++i) bytes[i] = (uint8_t)kModuleImageMagic[i];
    for (size_t i = 0; i < N; ++i) bytes[7 + i] = (uint8_t)name[i];
  }
};

constexpr Blob kPoweroff("Poweroff_Handler");
constexpr Blob kIoxManager("IOX/File_Manager");
constexpr Blob kIoxRpc("IOX/File_Manager_Rpc");
constexpr Blob kDev9("dev9_driver");
constexpr Blob kAtad("atad_driver");
constexpr Blob kHdd("hdd_driver");
constexpr Blob kPfs("pfs_driver");
constexpr Blob kTcpIp("TCP/IP Stack");
constexpr Blob kEthernet("eth_driver");
constexpr Blob kHostFile("host_file_driver");
constexpr Blob kFtp("ftp_server");
constexpr Blob kNetFs("PS2_TcpFileDriver");
constexpr Blob kUsbHost("usb_host_driver");
constexpr Blob kUsbMass("usb_mass_driver");
constexpr Blob kUsbKbd("usb_kbd_driver");
constexpr Blob kCdfs("cdfs_driver");
constexpr Blob kHdlInfo("hdl_info");
constexpr Blob kFakeHost("fakehost");

template <size_t N>
ModuleImage of(const Blob<N>& b) {
  // The size is the whole array, so the name's NUL is included.
  return {b.bytes, sizeof b.bytes};
}
}  // namespace

ModuleImage moduleImage(ModuleId id) {
  switch (id) {
    case kModPoweroff: return of(kPoweroff);
    case kModIoxManager: return of(kIoxManager);
    case kModIoxRpc: return of(kIoxRpc);
    case kModDev9: return of(kDev9);
    case kModAtad: return of(kAtad);
    case kModHdd: return of(kHdd);
    case kModPfs: return of(kPfs);
    case kModTcpIp: return of(kTcpIp);
    case kModEthernet: return of(kEthernet);
    case kModHostFile: return of(kHostFile);
    case kModFtp: return of(kFtp);
    case kModNetFs: return of(kNetFs);
    case kModUsbHost: return of(kUsbHost);
    case kModUsbMass: return of(kUsbMass);
    case kModUsbKbd: return of(kUsbKbd);
    case kModCdfs: return of(kCdfs);
    case kModHdlInfo: return of(kHdlInfo);
    case kModFakeHost: return of(kFakeHost);
    // The count value, and any id outside the enum, give a null image of size 0.
    case kModuleImageCount: break;
  }
  return {nullptr, 0};
}
