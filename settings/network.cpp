#include "settings/network.h"

#include "platform/fileio.h"
#include "ui/messages.h"

NetConfig gNetConfig;

namespace {
void buildBlockAndLine() {
  NetConfig& n = gNetConfig;
  std::memset(n.block, 0, sizeof n.block);
  int at = 0;
  for (const char* t : {n.ip, n.netmask, n.gateway}) {
    size_t len = strnlen(t, 15);
    std::memcpy(n.block + at, t, len);
    at += (int)len + 1;
  }
  n.blockLength = at;
  // A long translated label cuts the addresses off the end of the line.
  if (snprintf(n.line, sizeof n.line, "%s:  %-15.15s %-15.15s %-15.15s", messageText(0), n.ip,
               n.netmask, n.gateway) < 0)
    n.line[0] = 0;
}

void copyField(char* dst, const char* src) {
  size_t len = strnlen(src, 15);
  std::memcpy(dst, src, len);
  dst[len] = 0;
}
}  // namespace

void readIpConfig() {
  int fd = fioOpen("mc0:/SYS-CONF/IPCONFIG.DAT", 1);
  if (fd >= 0) {
    char buf[48] = {};
    int n = fioRead(fd, buf, 47);
    fioClose(fd);
    if (n > 0) {
      buf[n] = 0;
      for (int i = 0; i < n; ++i)
        if (buf[i] == ' ' || buf[i] == '\r' || buf[i] == '\n') buf[i] = 0;
      const char* ip = buf;
      const char* mask = ip + strlen(ip) + 1;
      const char* gw = mask < buf + 47 ? mask + strlen(mask) + 1 : buf + 47;
      if (mask > buf + 47) mask = buf + 47;
      if (gw > buf + 47) gw = buf + 47;
      copyField(gNetConfig.ip, ip);
      copyField(gNetConfig.netmask, mask);
      copyField(gNetConfig.gateway, gw);
    }
  }
  buildBlockAndLine();
}
