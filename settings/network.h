// The network addresses of the console, read once at start-up from
// "mc0:/SYS-CONF/IPCONFIG.DAT" for the Ethernet driver's arguments and the
// network line shown after PS2Net.
#pragma once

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
