// The driver modules the launcher carries as data, started on the IOP from
// EE memory when a device is first needed.
#pragma once
#include <cstddef>
#include <cstdint>

struct ModuleImage {
  const uint8_t* data;
  size_t size;
};

enum ModuleId {
  kModPoweroff,
  kModIoxManager,
  kModIoxRpc,
  kModDev9,
  kModAtad,
  kModHdd,
  kModPfs,
  kModTcpIp,
  kModEthernet,
  kModHostFile,
  kModFtp,
  kModNetFs,
  kModUsbHost,
  kModUsbMass,
  kModUsbKbd,
  kModCdfs,
  kModHdlInfo,
  kModFakeHost,
  kModuleImageCount
};

ModuleImage moduleImage(ModuleId id);
