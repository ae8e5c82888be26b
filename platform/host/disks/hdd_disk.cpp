// The virtual hard disk: a partition table file and one PC folder per
// partition in hdd0/, the pfs mount points, space accounting, and the
// HDLoader game records with the game-information module's server.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/filexio.h"
#include "platform/host/system/console.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/files/storage_vfs.h"

namespace storage {

namespace {
// Longer than any partition name, so no partition folder can take it.
constexpr const char* kTableName = "virtual-hard-disk-partition-table.txt";
// 500 partitions with 64 sub-partitions each fit well inside this.
constexpr size_t kMaxTableBytes = 1u << 20;

Mount gMounts[kMountPoints];

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

bool parseSize(const std::string& t, uint32_t& mb) {
  char* end = nullptr;
  errno = 0;
  unsigned long v = strtoul(t.c_str(), &end, 10);
  if (t.empty() || *end || errno || v == 0 || v % 128 != 0 || v > 0x7FFFFFFFul) return false;
  mb = (uint32_t)v;
  return true;
}

// A partition line that cannot be read whole: a damaged partition when it
// still names one (TYPE SIZE SUBS NAME, the name readable and new), else a
// line kept for the next write. Either way the rest of the disk reads on.
void keepDamagedLine(Disk& disk, const std::string& line, const std::string& why) {
  std::stringstream ls(line);
  std::string type, size, subs, rest;
  ls >> type >> size >> subs;
  std::getline(ls, rest);
  std::string name = trimmed(rest);
  if (!name.empty() && validPartitionName(name) && disk.find(name) < 0 &&
      disk.parts.size() < (size_t)kMaxPartitions) {
    Partition p;
    p.name = name;
    p.damaged = true;
    p.rawLine = line;
    uint32_t mb = 0;
    if (parseSize(size, mb)) p.sizeMb = mb;
    disk.parts.push_back(std::move(p));
  } else {
    disk.keptLines.push_back(line);
  }
  warnOnce("table-line:" + line, diskFolder() + "/" + kTableName + ": " + why + "; that partition is damaged");
}

// Parses the table text; false (with a reason) when the disk's own line is
// not valid. A bad partition line damages that partition only.
bool parseTable(const std::string& text, Disk& disk, std::string& why) {
  std::stringstream ss(text);
  std::string line;
  int n = 0;
  bool sized = false;
  while (std::getline(ss, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trimmed(line);
    if (t.empty() || t[0] == '#') continue;
    std::stringstream ls(t);
    std::string first;
    ls >> first;
    if (first == "disk") {
      std::string mb;
      ls >> mb;
      char* end = nullptr;
      unsigned long long v = strtoull(mb.c_str(), &end, 10);
      if (mb.empty() || *end || v < 128 || v > (1ull << 32)) {
        why = "line " + std::to_string(n) + ": bad disk size";
        return false;
      }
      disk.sizeMb = v;
      sized = true;
      continue;
    }
    // TYPE SIZE SUBS NAME (the name is the rest of the line)
    Partition p;
    std::string size, subs;
    ls >> size >> subs;
    char* end = nullptr;
    unsigned long type = strtoul(first.c_str(), &end, 16);
    std::string rest;
    std::getline(ls, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    p.name = rest;
    if (*end || type == 0 || type > 0xFFFF || !parseSize(size, p.sizeMb) || subs.empty() ||
        !validPartitionName(p.name)) {
      keepDamagedLine(disk, t, "line " + std::to_string(n) + ": expected \"TYPE SIZE_MB SUBS NAME\"");
      continue;
    }
    p.type = (uint32_t)type;
    bool subsOk = true;
    if (subs != "-") {
      std::stringstream sl(subs);
      std::string item;
      while (subsOk && std::getline(sl, item, ',')) {
        uint32_t mb = 0;
        subsOk = parseSize(item, mb) && p.subsMb.size() < (size_t)kMaxSubPartitions;
        p.subsMb.push_back(mb);
      }
    }
    if (!subsOk) {
      keepDamagedLine(disk, t, "line " + std::to_string(n) + ": bad sub-partition size");
      continue;
    }
    if (disk.find(p.name) >= 0 || disk.parts.size() >= (size_t)kMaxPartitions) {
      disk.keptLines.push_back(t);
      warnOnce("table-line:" + t, diskFolder() + "/" + kTableName + ": line " + std::to_string(n) +
                                      ": duplicate partition or too many partitions; ignored");
      continue;
    }
    disk.parts.push_back(std::move(p));
  }
  if (!sized) {
    why = "no \"disk\" line";
    return false;
  }
  if (disk.usedMb() > disk.sizeMb) {
    why = "partitions larger than the disk";
    return false;
  }
  return true;
}

uint64_t folderUsage(const std::string& pc, int depth) {
  uint64_t used = 0;
  DIR* d = ::opendir(pc.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  for (const std::string& n : names) {
    std::string p = pc + "/" + n;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      used += kPfsZoneSize;
      if (depth < 64) used += folderUsage(p, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      used += ((uint64_t)st.st_size + kPfsZoneSize - 1) / kPfsZoneSize * kPfsZoneSize;
    }
  }
  return used;
}

void putString(uint8_t* dst, size_t cap, const std::string& s) {
  memset(dst, 0, cap);
  memcpy(dst, s.data(), std::min(s.size(), cap - 1));
}

std::string getString(const uint8_t* src, size_t cap) {
  return std::string(reinterpret_cast<const char*>(src), strnlen(reinterpret_cast<const char*>(src), cap));
}

bool readHeader(const std::string& partition, std::vector<uint8_t>& h, HdlGame& game) {
  std::string bytes;
  if (readOwnFile(hdlHeaderPath(partition), kHdlHeaderSize, bytes) < 0 || bytes.size() != kHdlHeaderSize)
    return false;
  h.assign(bytes.begin(), bytes.end());
  if (!decodeHdlHeader(h.data(), game)) {
    warnOnce("hdl:" + partition, hdlHeaderPath(partition) + " is not a game record");
    return false;
  }
  return true;
}

int writeHeader(const std::string& partition, const std::vector<uint8_t>& h) {
  return replaceOwnFile(hdlHeaderPath(partition), std::string_view(reinterpret_cast<const char*>(h.data()), h.size())) < 0
             ? kFioErrIo
             : 0;
}

void putResult(void* recv, int recvSize, int result) {
  if (recv && recvSize >= 4) memcpy(recv, &result, 4);
}

int hdlServeImage(int function, const void* send, int sendSize, void* recv, int recvSize) {
  if (function == 4) {
    if (!send || sendSize <= 0 || !recv || recvSize < 120) return -1;
    std::string name = getString(static_cast<const uint8_t*>(send), (size_t)std::min(sendSize, 33));
    uint8_t out[120] = {};
    std::string title, startup;
    uint32_t dvd = 0;
    int result = imageGameInfo(name, title, startup, dvd);
    if (result == 0) {
      putString(out + 4, 33, name);
      putString(out + 4 + 33, 65, title);
      putString(out + 4 + 98, 14, startup);
      memcpy(out + 4 + 112, &dvd, 4);
    }
    memcpy(out, &result, 4);
    memcpy(recv, out, 120);
    return 0;
  }
  if (function == 5) {
    if (!send || sendSize < 128) return -1;
    const uint8_t* s = static_cast<const uint8_t*>(send);
    putResult(recv, recvSize, imageRenameGame(getString(s, 64), getString(s + 64, 64)));
    return 0;
  }
  if (function == 6) {
    if (!send || sendSize < 128) return -1;
    const uint8_t* s = static_cast<const uint8_t*>(send);
    putResult(recv, recvSize, imageRetitleGame(getString(s, 33), getString(s + 64, 64)));
    return 0;
  }
  return -1;
}

// The game-information module: 4 reads a game record, 5 renames a game
// found by its title, 6 the game of a partition (titles may repeat).
int hdlServe(int function, const void* send, int sendSize, void* recv, int recvSize) {
  if (!iopDeviceReady(IopDevice::Hdd)) {
    putResult(recv, recvSize, kFioErrNoDevice);
    return 0;
  }
  if (hddIsImage()) return hdlServeImage(function, send, sendSize, recv, recvSize);
  Disk disk = loadDisk();
  if (function == 4) {
    if (!send || sendSize <= 0 || !recv || recvSize < 120) return -1;
    std::string name = getString(static_cast<const uint8_t*>(send), (size_t)std::min(sendSize, 33));
    uint8_t out[120] = {};
    int idx = disk.find(name);
    std::vector<uint8_t> h;
    HdlGame game;
    int result = 0;
    if (!disk.formatted || idx < 0 || disk.parts[(size_t)idx].type != kHddTypeGame) {
      result = kFioErrNotFound;
    } else if (!readHeader(name, h, game)) {
      result = kFioErrIo;
    } else {
      putString(out + 4, 33, name);
      putString(out + 4 + 33, 65, game.title);
      putString(out + 4 + 98, 14, game.startup);
      uint32_t dvd = game.discType == kHdlDvd ? 1 : 0;
      memcpy(out + 4 + 112, &dvd, 4);
    }
    memcpy(out, &result, 4);
    memcpy(recv, out, 120);
    return 0;
  }
  if (function == 5) {
    if (!send || sendSize < 128) return -1;
    const uint8_t* s = static_cast<const uint8_t*>(send);
    std::string oldName = getString(s, 64), newName = getString(s + 64, 64);
    int result = kFioErrNotFound;
    if (newName.empty()) result = kFioErrInvalid;
    for (const Partition& p : disk.parts) {
      if (result != kFioErrNotFound || p.type != kHddTypeGame) continue;
      std::vector<uint8_t> h;
      HdlGame game;
      if (!readHeader(p.name, h, game) || game.title != oldName) continue;
      result = retitleHdlHeader(h.data(), newName) ? writeHeader(p.name, h) : kFioErrInvalid;
    }
    putResult(recv, recvSize, result);
    return 0;
  }
  if (function == 6) {
    if (!send || sendSize < 128) return -1;
    const uint8_t* s = static_cast<const uint8_t*>(send);
    const std::string name = getString(s, 33), newName = getString(s + 64, 64);
    const int idx = disk.find(name);
    std::vector<uint8_t> h;
    HdlGame game;
    int result = 0;
    if (newName.empty()) {
      result = kFioErrInvalid;
    } else if (!disk.formatted || idx < 0 || disk.parts[(size_t)idx].type != kHddTypeGame) {
      result = kFioErrNotFound;
    } else if (disk.parts[(size_t)idx].damaged || !readHeader(name, h, game)) {
      result = kFioErrIo;
    } else {
      result = retitleHdlHeader(h.data(), newName) ? writeHeader(name, h) : kFioErrInvalid;
    }
    putResult(recv, recvSize, result);
    return 0;
  }
  return -1;
}
}  // namespace

uint64_t Partition::totalMb() const {
  uint64_t t = sizeMb;
  for (uint32_t s : subsMb) t += s;
  return t;
}

int Disk::find(const std::string& name) const {
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].name == name) return (int)i;
  return -1;
}

uint64_t Disk::usedMb() const {
  uint64_t u = 0;
  for (const Partition& p : parts) u += p.totalMb();
  return u;
}

std::string diskFolder() { return deviceFolder("hdd0"); }

bool validPartitionName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPartitionName || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
  return true;
}

std::string partitionFolder(const std::string& name) { return diskFolder() + "/" + name; }

std::string hdlHeaderPath(const std::string& partition) {
  return partitionFolder(partition) + "/hdloader_header.bin";
}

Disk loadDisk() {
  if (hddIsImage()) return imageDisk();
  Disk disk;
  std::string setting = hostConfig("hdd", "");
  struct stat st;
  bool folder = stat(diskFolder().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  disk.present = setting == "no" ? false : setting == "yes" ? true : folder;
  if (!disk.present) return disk;
  std::string path = diskFolder() + "/" + kTableName;
  std::string text;
  int r = readOwnFile(path, kMaxTableBytes, text);
  if (r < 0 && r != kFioErrNotFound)
    warnOnce("table:" + path, path + (r == kFioErrNoSpace ? ": larger than a partition table can be"
                                                          : ": not a regular file") +
                                  "; the disk answers as unformatted");
  if (r == 0) {
    std::string why;
    Disk parsed;
    if (parseTable(text, parsed, why)) {
      parsed.present = true;
      parsed.formatted = true;
      return parsed;
    }
    warnOnce("table:" + path, path + ": " + why + "; the disk answers as unformatted");
  }
  unsigned long long mb = strtoull(hostConfig("hdd_size_mb", "40960").c_str(), nullptr, 10);
  disk.sizeMb = mb >= 1024 ? mb : 40960;
  return disk;
}

int saveDisk(const Disk& disk) {
  if (disk.image) return kFioErrInvalid;  // images change through their own calls
  mkdir(diskFolder().c_str(), 0777);
  std::string text =
      "# The virtual console's hard disk: its size, then every partition in disk order\n"
      "# as \"TYPE SIZE_MB SUB_SIZES NAME\" (sizes in MB, sub-partitions comma-separated\n"
      "# or \"-\"). Types: 0x0001 the disk's own record, 0x0100 a file system,\n"
      "# 0x1337 an HDLoader game. Each partition has a folder of its name here.\n";
  text += "disk " + std::to_string(disk.sizeMb) + "\n";
  for (const Partition& p : disk.parts) {
    if (p.damaged) {
      text += p.rawLine + "\n";
      continue;
    }
    char type[16];
    snprintf(type, sizeof type, "0x%04X", p.type);
    std::string subs;
    for (size_t i = 0; i < p.subsMb.size(); ++i) {
      if (i) subs += ',';
      subs += std::to_string(p.subsMb[i]);
    }
    text += std::string(type) + " " + std::to_string(p.sizeMb) + " " + (subs.empty() ? "-" : subs) +
            " " + p.name + "\n";
  }
  for (const std::string& line : disk.keptLines) text += line + "\n";
  return replaceOwnFile(diskFolder() + "/" + kTableName, text) < 0 ? kFioErrIo : 0;
}

Mount& mountAt(int point) { return gMounts[point]; }

int mountPointNumber(std::string_view device) {
  if (device.size() == 5 && device.compare(0, 3, "pfs") == 0 && device[4] == ':' &&
      device[3] >= '0' && device[3] < '0' + kMountPoints)
    return device[3] - '0';
  return -1;
}

void resetMounts() {
  for (Mount& m : gMounts) m = Mount{};
}

uint64_t partitionUsedBytes(const std::string& name) { return folderUsage(partitionFolder(name), 0); }

uint64_t partitionCapacityBytes(const Partition& p) { return p.totalMb() << 20; }

void registerHdlServer() { iopRegisterRpcServer(0x0D0D0D0D, "hdl_info", hdlServe); }

int writeHdlHeader(const std::string& partition, const std::string& game, const std::string& startup,
                   int discType) {
  HdlGame g;
  g.title = game;
  g.startup = startup;
  g.discType = (uint32_t)discType;
  std::vector<uint8_t> h(kHdlHeaderSize);
  if (!encodeHdlHeader(g, h.data())) return kFioErrInvalid;
  mkdir(partitionFolder(partition).c_str(), 0777);
  return writeHeader(partition, h);
}

}  // namespace storage
