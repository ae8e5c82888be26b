// The HDLoader game-information module: its calls answered by the disk's
// kind, and the folder disk's game header files.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/filexio.h"
#include "platform/host/disks/disk_kind.h"
#include "platform/host/system/iop_host.h"

namespace storage {

namespace {

// Zero-fills the whole field and copies at most cap-1 bytes, so the field always ends in a zero.
// For example, a 40-character title in a 33-byte field keeps 32 characters.
void putString(uint8_t* dst, size_t cap, const std::string& s) {
  memset(dst, 0, cap);
  memcpy(dst, s.data(), std::min(s.size(), cap - 1));
}

// Stops at the first zero or after cap bytes, so an unterminated field yields exactly cap
// characters.
std::string getString(const uint8_t* src, size_t cap) {
  return std::string(reinterpret_cast<const char*>(src), strnlen(reinterpret_cast<const char*>(src), cap));
}

// Succeeds only for a header file of exactly kHdlHeaderSize bytes that decodes. A missing or short
// file fails quietly, while one that does not decode also warns once per partition. `h` keeps the
// raw bytes for a later retitle.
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

// The result goes into the first 4 bytes of `recv` in host byte order. It is dropped when `recv`
// is null or shorter than 4 bytes.
void putResult(void* recv, int recvSize, int result) {
  if (recv && recvSize >= 4) memcpy(recv, &result, 4);
}

// The game-information module: 4 reads a game record, 5 renames a game
// found by its title, 6 the game of a partition (titles may repeat). The
// disk's kind answers; the records on the wire are the module's own.
int hdlServe(int function, const void* send, int sendSize, void* recv, int recvSize) {
  // With no ready hard disk, every function number gets kFioErrNoDevice as its result while the
  // call itself returns 0.
  if (!iopDeviceReady(IopDevice::Hdd)) {
    putResult(recv, recvSize, kFioErrNoDevice);
    return 0;
  }
  const DiskKind& kind = diskKind();
  if (function == 4) {
    // A malformed request returns -1 without writing to `recv`.
    if (!send || sendSize <= 0 || !recv || recvSize < 120) return -1;
    std::string name = getString(static_cast<const uint8_t*>(send), (size_t)std::min(sendSize, 33));
    // The 120-byte reply holds the result at offset 0, the name (33 bytes) at 4, the title (65) at
    // 37, the startup file (14) at 102 and the DVD flag at 116. The text fields stay zero when the
    // lookup fails.
    uint8_t out[120] = {};
    std::string title, startup;
    uint32_t dvd = 0;
    int result = kind.gameInfo(name, title, startup, dvd);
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
    // The request holds the old title in bytes 0 to 63 and the new title in bytes 64 to 127.
    if (!send || sendSize < 128) return -1;
    const uint8_t* s = static_cast<const uint8_t*>(send);
    putResult(recv, recvSize, kind.renameGame(getString(s, 64), getString(s + 64, 64)));
    return 0;
  }
  if (function == 6) {
    if (!send || sendSize < 128) return -1;
    const uint8_t* s = static_cast<const uint8_t*>(send);
    // The partition name is read from the first 33 bytes of its 64-byte field, and the new title
    // from offset 64.
    putResult(recv, recvSize, kind.retitleGame(getString(s, 33), getString(s + 64, 64)));
    return 0;
  }
  return -1;
}

}  // namespace

// Returns kFioErrNotFound for an unformatted disk, a missing partition or a non-game partition,
// and kFioErrIo for an unreadable header. `dvd` is 1 only for kHdlDvd.
int folderGameInfo(const std::string& partition, std::string& title, std::string& startup, uint32_t& dvd) {
  Disk disk = loadFolderDisk();
  int idx = disk.find(partition);
  std::vector<uint8_t> h;
  HdlGame game;
  if (!disk.formatted || idx < 0 || disk.parts[(size_t)idx].type != kHddTypeGame) return kFioErrNotFound;
  if (!readHeader(partition, h, game)) return kFioErrIo;
  title = game.title;
  startup = game.startup;
  dvd = game.discType == kHdlDvd ? 1 : 0;
  return 0;
}

// Only the first game whose title matches is renamed, because once result leaves kFioErrNotFound
// every later partition is skipped. An empty new title sets kFioErrInvalid before the loop, so no
// header is read.
int folderRenameGame(const std::string& oldTitle, const std::string& newTitle) {
  Disk disk = loadFolderDisk();
  int result = kFioErrNotFound;
  if (newTitle.empty()) result = kFioErrInvalid;
  for (const Partition& p : disk.parts) {
    if (result != kFioErrNotFound || p.type != kHddTypeGame) continue;
    std::vector<uint8_t> h;
    HdlGame game;
    if (!readHeader(p.name, h, game) || game.title != oldTitle) continue;
    result = retitleHdlHeader(h.data(), newTitle) ? writeHeader(p.name, h) : kFioErrInvalid;
  }
  return result;
}

int folderRetitleGame(const std::string& partition, const std::string& newTitle) {
  Disk disk = loadFolderDisk();
  const int idx = disk.find(partition);
  std::vector<uint8_t> h;
  HdlGame game;
  if (newTitle.empty()) return kFioErrInvalid;
  if (!disk.formatted || idx < 0 || disk.parts[(size_t)idx].type != kHddTypeGame) return kFioErrNotFound;
  // A damaged partition is refused as an I/O error even when its header would still read.
  if (disk.parts[(size_t)idx].damaged || !readHeader(partition, h, game)) return kFioErrIo;
  return retitleHdlHeader(h.data(), newTitle) ? writeHeader(partition, h) : kFioErrInvalid;
}

void registerHdlServer() { iopRegisterRpcServer(0x0D0D0D0D, "hdl_info", hdlServe); }

// mkdir's result is ignored, so an existing folder is fine and a real failure surfaces as
// writeHeader's kFioErrIo.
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
