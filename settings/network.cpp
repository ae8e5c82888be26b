#include "settings/network.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/debug.h"
#include "platform/fileio.h"
#include "platform/mcserv.h"
#include "storage/replace_file.h"
#include "storage/storage.h"
#include "ui/messages.h"

NetConfig gNetConfig;

namespace {

constexpr char kIpConfigPath[] = "mc0:/SYS-CONF/IPCONFIG.DAT";
// Beyond this an existing file is not read whole to keep its tail; it is
// left alone instead (a card holds 8 MB).
constexpr int64_t kMaxIpConfigFile = 16 * 1024 * 1024;

void copyField(char* dst, const char* src) {
  size_t len = strnlen(src, 15);
  std::memcpy(dst, src, len);
  dst[len] = 0;
}

}  // namespace

void buildNetworkBlockAndLine() {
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
  if (snprintf(n.line, sizeof n.line, "%s:  %-15.15s %-15.15s %-15.15s", messageText(kMsgNetConfig), n.ip,
               n.netmask, n.gateway) < 0)
    n.line[0] = 0;
}

void applyIpConfigBytes(const char* bytes, int n) {
  if (n <= 0) return;
  // At most 47 bytes in a zeroed 48-byte buffer: the last byte always ends
  // the text, so no value is read past the buffer.
  char buf[48] = {};
  n = n > 47 ? 47 : n;
  std::memcpy(buf, bytes, (size_t)n);
  for (int i = 0; i < n; ++i)
    if (buf[i] == ' ' || buf[i] == '\r' || buf[i] == '\n') buf[i] = 0;
  const char* end = buf + 47;
  const char* ip = buf;
  const char* mask = ip + strlen(ip) + 1;
  if (mask > end) mask = end;
  const char* gw = mask < end ? mask + strlen(mask) + 1 : end;
  if (gw > end) gw = end;
  copyField(gNetConfig.ip, ip);
  copyField(gNetConfig.netmask, mask);
  copyField(gNetConfig.gateway, gw);
}

void readIpConfig() {
  // A save that a kill or power cut interrupted is finished or undone first.
  recoverReplacement(kIpConfigPath);
  int fd = fioOpen(kIpConfigPath, kFioRead);
  if (fd >= 0) {
    char buf[48] = {};
    int n = fioRead(fd, buf, 47);
    fioClose(fd);
    applyIpConfigBytes(buf, n);
  }
  buildNetworkBlockAndLine();
}

int saveIpConfig(char* message, size_t messageSize) {
  std::snprintf(message, messageSize, "%s", messageText(kMsgSavedFailed));
  char text[64];
  const int textLength = std::snprintf(text, sizeof text, "%s %s %s\n\r", gNetConfig.ip,
                                       gNetConfig.netmask, gNetConfig.gateway);
  if (textLength < 0 || textLength >= (int)sizeof text) return -1;
  int result = 0;
  if (mcMkDir(0, 0, "SYS-CONF") >= 0) mcSync(&result);

  // The bytes from the old file's first NUL on are a tail kept unchanged. An
  // old file that cannot be read whole is not replaced: its tail would be lost.
  std::vector<char> content(text, text + textLength);
  recoverReplacement(kIpConfigPath);
  const int fd = devOpen(kIpConfigPath, kOpenRead);
  if (fd >= 0) {
    const int64_t size = devSeek(fd, 0, kFioSeekEnd);
    dbgPrintf("size of existing file is %ibtyes\n\r", (int)(size < 0 ? -1 : size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    std::vector<char> old;
    bool whole = size >= 0 && size <= kMaxIpConfigFile && devSeek(fd, 0, kFioSeekSet) == 0;
    if (whole) {
      old.resize((size_t)size);
      whole = size == 0 || devRead(fd, old.data(), (int)size) == (int)size;
    }
    devClose(fd);
    if (!whole) return -1;
    const auto nul = std::find(old.begin(), old.end(), '\0');
    content.insert(content.end(), nul, old.end());
  }
  if (replaceFileContents(kIpConfigPath, content.data(), (int64_t)content.size()) < 0) return -1;
  std::snprintf(message, messageSize, "%s %s", messageText(kMsgSaved), kIpConfigPath);
  return 0;
}

int parseOctet(const char* text, const char** next) {
  long long v = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9') {
    if (v < kMaxOctetValue) v = v * 10 + (*p - '0');
    ++p;
  }
  if (next) *next = p;
  return (int)(v > kMaxOctetValue ? kMaxOctetValue : v);
}

void splitAddress(const char* text, int octets[4]) {
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    octets[i] = 0;
    if (!p) continue;
    octets[i] = parseOctet(p, &p);
    p = std::strchr(p, '.');
    if (p) ++p;
  }
}
