// The folder disk: a partition table file and one PC folder per partition
// in hdd0/, and the space the partitions' files take.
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
#include "platform/host/disks/disks.h"
#include "platform/host/system/console.h"
#include "platform/host/system/iop_host.h"

namespace storage {

namespace {
// Longer than any partition name, so no partition folder can take it.
constexpr const char* kTableName = "virtual-hard-disk-partition-table.txt";
// 500 partitions with 64 sub-partitions each fit well inside this.
constexpr size_t kMaxTableBytes = 1u << 20;

// A string of only spaces, tabs or line ends trims to "".
std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The whole string must be a decimal number. errno is cleared first so that overflow shows up as
// ERANGE. "256" passes; "256MB" fails on *end, and "100" fails the 128 MB step.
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
  // The name is everything after the first three tokens, trimmed, so it can be recovered even when
  // the type or sizes are unreadable.
  std::stringstream ls(line);
  std::string type, size, subs, rest;
  ls >> type >> size >> subs;
  std::getline(ls, rest);
  std::string name = trimmed(rest);
  // The line becomes a damaged partition only if its name is valid, not already taken, and there
  // is room. A readable size is kept, so the partition still counts in usedMb.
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
    // Kept lines are written back unchanged by saveDisk after all partitions.
    disk.keptLines.push_back(line);
  }
  warnOnce("table-line:" + line, diskFolder() + "/" + kTableName + ": " + why + "; that partition is damaged");
}

// Parses the table text; false (with a reason) when the disk's own line is
// not valid. A bad partition line damages that partition only.
bool parseTable(const std::string& text, Disk& disk, std::string& why) {
  // Lines are numbered from 1, counting blank and comment lines, so warnings point at the real
  // line.
  std::stringstream ss(text);
  std::string line;
  int n = 0;
  bool sized = false;
  while (std::getline(ss, line)) {
    ++n;
    // This strips a Windows line end before trimming.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trimmed(line);
    if (t.empty() || t[0] == '#') continue;
    std::stringstream ls(t);
    std::string first;
    ls >> first;
    // The disk size may range from 128 MB up to 2^32 MB inclusive. A later "disk" line overwrites
    // an earlier one.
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
    // strtoul with base 16 accepts the "0x" that saveDisk writes, so "0x0100" reads as 256.
    unsigned long type = strtoul(first.c_str(), &end, 16);
    std::string rest;
    std::getline(ls, rest);
    // Only one separating space is removed; any further leading spaces stay part of the name.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    p.name = rest;
    if (*end || type == 0 || type > 0xFFFF || !parseSize(size, p.sizeMb) || subs.empty() ||
        !validPartitionName(p.name)) {
      keepDamagedLine(disk, t, "line " + std::to_string(n) + ": expected \"TYPE SIZE_MB SUBS NAME\"");
      continue;
    }
    p.type = (uint32_t)type;
    bool subsOk = true;
    // "-" means no sub-partitions. "128,256" gives two, each checked like a main size and limited
    // to kMaxSubPartitions.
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
    // A duplicate, or a line beyond the partition limit, is neither listed nor damaged. It is only
    // carried along as a kept line.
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
  // The table is rejected as a whole here, so readFolderDisk treats the disk as unformatted.
  if (disk.usedMb() > disk.sizeMb) {
    why = "partitions larger than the disk";
    return false;
  }
  return true;
}

// Each subfolder costs one zone plus its contents, and each regular file is rounded up to whole
// zones. A 1-byte file plus an empty subfolder therefore costs two zones. Names are gathered and
// the directory is closed before recursing, so only one directory handle is open at a time. lstat
// keeps links from being followed or counted. Below depth 64, folders count only their own zone.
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

}  // namespace

uint64_t Partition::totalMb() const {
  uint64_t t = sizeMb;
  for (uint32_t s : subsMb) t += s;
  return t;
}

// This is a linear search that returns the first index with that name, or -1.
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

// The name becomes a folder under the disk folder. Path separators, ':', control characters, DEL,
// "." and ".." are refused so that the folder stays a single entry there.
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

namespace {

// The "hdd" setting "no" or "yes" overrides whether the folder exists. A missing table silently
// means unformatted. An oversized table or a non-file warns first. The table is parsed into a
// separate Disk, so a rejected table leaves no partial partitions. An unset, unreadable or too
// small hdd_size_mb (below 1024) falls back to 40960 MB.
Disk readFolderDisk() {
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

}  // namespace

Disk loadFolderDisk() {
  Disk disk = readFolderDisk();
  // There are 2048 sectors per MB, i.e. 512-byte sectors. A 40960 MB disk has 83886080 sectors.
  disk.sectors = disk.sizeMb * 2048;
  return disk;
}

// Damaged partitions are written back as their raw lines, so what could not be read is kept as it
// was. The whole file is replaced through replaceOwnFile, and the result of mkdir is ignored so
// that an existing folder is fine.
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
    // "%04X" writes type 256 as "0x0100", which parseTable reads back in base 16.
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

uint64_t partitionUsedBytes(const std::string& name) { return folderUsage(partitionFolder(name), 0); }

// 128 MB gives 128 << 20 = 134217728 bytes.
uint64_t partitionCapacityBytes(const Partition& p) { return p.totalMb() << 20; }

}  // namespace storage
