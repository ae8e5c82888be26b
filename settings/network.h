// The network addresses of the console, read once at start-up from
// "mc0:/SYS-CONF/IPCONFIG.DAT" for the Ethernet driver's arguments and the
// network line shown after PS2Net, and edited on the Network Settings screen.
#pragma once
#include <cstddef>

struct NetConfig {
  char ip[16] = "192.168.0.10";
  char netmask[16] = "255.255.255.0";
  char gateway[16] = "192.168.0.1";
  char block[48] = {};  // ip NUL netmask NUL gateway NUL
  int blockLength = 0;
  char line[128] = "";
};

extern NetConfig gNetConfig;

void readIpConfig();
// The three values from a file's first bytes (blanks, CR and LF separate).
void applyIpConfigBytes(const char* bytes, int n);
void buildNetworkBlockAndLine();
// Writes the three values, keeping the old file's bytes from its first NUL
// on; the outcome text goes to `message`. 0 or -1.
int saveIpConfig(char* message, size_t messageSize);

// Octets of a dotted address (missing parts 0); a number past the largest
// octet value shown is held there rather than overflowing.
constexpr int kMaxOctetValue = 99999;
int parseOctet(const char* text, const char** next);
void splitAddress(const char* text, int octets[4]);
