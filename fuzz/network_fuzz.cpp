// The network settings file's first bytes: the three values, the driver's
// argument block, the summary line and the octets of each value.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "settings/network.h"
#include "ui/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (resetMessageTable(), true);
  (void)ready;
  gNetConfig = NetConfig{};
  applyIpConfigBytes(reinterpret_cast<const char*>(data), size > 4096 ? 4096 : (int)size);
  buildNetworkBlockAndLine();
  int octets[4];
  for (const char* value : {gNetConfig.ip, gNetConfig.netmask, gNetConfig.gateway}) splitAddress(value, octets);
  return 0;
}
