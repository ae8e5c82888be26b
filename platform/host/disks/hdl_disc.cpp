// What an installer needs to know of a disc before it writes anything: the
// startup file SYSTEM.CNF names, and the game partition's name made of it.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/fileio.h"
#include "platform/host/discs/iso9660.h"
#include "platform/host/disks/hdl_install.h"

namespace storage {

namespace {

// No SYSTEM.CNF is near this; a record claiming more is not believed.
constexpr uint32_t kMaxSystemCnf = 16 * 1024;

// This reads little-endian: bytes 01 02 00 00 give 513.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// The ";1" version is dropped and the name is upper-cased before comparing, so "system.cnf;1"
// matches "SYSTEM.CNF". want must be upper case.
bool sameName(const std::string& recorded, const char* want) {
  std::string n = recorded.substr(0, recorded.find(';'));
  if (n.size() != strlen(want)) return false;
  for (size_t i = 0; i < n.size(); ++i)
    if (toupper((unsigned char)n[i]) != want[i]) return false;
  return true;
}

// "cdrom0:\SLUS_123.45;1" -> "SLUS_123.45"; "" when the line names nothing
// a header could hold.
std::string startupOf(const std::string& text) {
  // For "BOOT2 = cdrom0:\SLUS_123.45;1", the key becomes "BOOT2" once spaces are removed. The
  // value after the last '\\' is "SLUS_123.45;1", and cutting at ';' gives "SLUS_123.45". The
  // first BOOT2 line decides the result, and the key match is case-sensitive.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // With CRLF, skipping one character leaves an empty line next, which has no '=' and is
    // skipped.
    at = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return c == ' ' || c == '\t'; }), key.end());
    if (key != "BOOT2") continue;
    std::string v = line.substr(eq + 1);
    size_t slash = v.find_last_of("\\/:");
    if (slash != std::string::npos) v = v.substr(slash + 1);
    v = v.substr(0, v.find(';'));
    v.erase(std::remove_if(v.begin(), v.end(), [](char c) { return c == ' ' || c == '\t'; }), v.end());
    // The result must be shorter than 60 characters and printable ASCII, or it is rejected as "".
    if (v.empty() || v.size() >= 60) return "";
    for (char c : v)
      if ((unsigned char)c < 0x20 || (unsigned char)c > 0x7e) return "";
    return v;
  }
  return "";
}

}  // namespace

int hdlReadDisc(discs::SectorSource& disc, HdlDisc& out) {
  out = HdlDisc{};
  const uint64_t sectors = disc.sectorCount();
  // Fewer than 17 sectors cannot hold the descriptor at sector 16.
  if (sectors < 17) return kFioErrIo;
  out.bytes = sectors * discs::kSectorBytes;
  discs::IsoRecord root;
  if (discs::readIsoRoot(disc, root) < 0) return kFioErrIo;
  std::vector<discs::IsoRecord> records;
  if (discs::readIsoFolder(disc, root, records) < 0) return kFioErrIo;
  auto cnf = std::find_if(records.begin(), records.end(),
                          [](const discs::IsoRecord& r) { return !r.folder && sameName(r.name, "SYSTEM.CNF"); });
  if (cnf == records.end()) return kFioErrNotFound;
  // Only the root folder is searched. The recorded size is capped at 16 KiB, and an empty file
  // gives a count of 0, which is an I/O error.
  const uint32_t size = std::min(cnf->size, kMaxSystemCnf);
  const uint32_t count = (size + discs::kSectorBytes - 1) / discs::kSectorBytes;
  // This compares against sectors - lsn rather than adding, so a huge lsn + count cannot wrap.
  if (count == 0 || cnf->lsn >= sectors || count > sectors - cnf->lsn) return kFioErrIo;
  std::vector<uint8_t> bytes((size_t)count * discs::kSectorBytes);
  if (disc.readSectors(cnf->lsn, count, bytes.data()) < 0) return kFioErrIo;
  // Only the file's own bytes are parsed, not the padding of its last sector.
  out.startup = startupOf(std::string(reinterpret_cast<const char*>(bytes.data()), size));
  if (out.startup.empty()) return kFioErrNotFound;
  // A dual-layer DVD's first volume ends where the second layer's own
  // descriptor sits; the header keeps that sector for the loaders.
  uint8_t pvd[discs::kSectorBytes];
  if (disc.readSectors(16, 1, pvd) < 0) return kFioErrIo;
  // This reads the volume space size of the primary volume descriptor. For 2000000, sector 1999984
  // is checked for the "CD001" identifier of a second descriptor.
  const uint32_t volume = get32(pvd + 80);
  if (volume > 16 && volume < sectors) {
    uint8_t second[discs::kSectorBytes];
    if (disc.readSectors(volume - 16, 1, second) == 0 && !memcmp(second + 1, "CD001", 5))
      out.layerBreak = volume - 16;
  }
  return 0;
}

// For startup "SLUS_123.45" and title "My Game", this gives "PP.SLUS-12345..MY_GAME". Indices 4
// and 8 ('_' and '.') are skipped. Missing or non-letter code characters become 'X', and missing
// or non-digit ones become '0'.
std::string hdlPartitionName(const std::string& startup, const std::string& title) {
  std::string code;
  for (size_t i = 0; i < 4; ++i) {
    char c = i < startup.size() ? startup[i] : 'X';
    code += isalpha((unsigned char)c) ? (char)toupper((unsigned char)c) : 'X';
  }
  code += '-';
  for (size_t i : {5, 6, 7, 9, 10}) {
    char c = i < startup.size() ? startup[i] : '0';
    code += isdigit((unsigned char)c) ? c : '0';
  }
  std::string name;
  // The title is cut to 16 characters, and anything but ASCII letters and digits becomes '_'.
  for (char c : title) {
    if (name.size() == 16) break;
    name += isalnum((unsigned char)c) && (unsigned char)c < 0x80 ? (char)toupper((unsigned char)c) : '_';
  }
  return "PP." + code + ".." + name;
}

}  // namespace storage
