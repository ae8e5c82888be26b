// The folder card's small files: the per-folder "_pcsx2_index" (YAML, as the
// emulator writes it), the raw 512-byte directory entries of the meta files
// and the superblock.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/storage_vfs.h"

namespace storage {

namespace {

// put16 and put32 write little-endian, so put16(p, 0x1234) stores 0x34 and then 0x12; get16 and
// get32 read the bytes back in the same order.
void put16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
// An eight-byte time: byte 0 is always written as zero, bytes 1 to 5 hold seconds through month,
// and bytes 6 and 7 hold the year, little-endian. getTime ignores byte 0.
void putTime(uint8_t* p, const CardDateTime& t) {
  p[0] = 0;
  p[1] = t.sec;
  p[2] = t.min;
  p[3] = t.hour;
  p[4] = t.day;
  p[5] = t.month;
  put16(p + 6, t.year);
}
CardDateTime getTime(const uint8_t* p) {
  CardDateTime t{};
  t.sec = p[1];
  t.min = p[2];
  t.hour = p[3];
  t.day = p[4];
  t.month = p[5];
  t.year = get16(p + 6);
  return t;
}

// Strips spaces, tabs and carriage returns from both ends, so " a b\r" gives "a b", and an
// all-blank input gives "".
std::string trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

// Checks only the lead byte's shape and that each continuation byte has its top two bits set to
// 10. Lead bytes of the 110, 1110 and 11110 forms take 1, 2 or 3 continuation bytes.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = (unsigned char)s[i];
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // When extra is 0, the added 1 keeps this test from firing. Otherwise it rejects a sequence
    // cut off by the end: a lone "\xC3" gives 0+1 >= 1.
    if (extra < 0 || i + (size_t)extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= extra; ++k)
      if (((unsigned char)s[i + k] >> 6) != 2) return false;
    i += (size_t)extra + 1;
  }
  return true;
}

// Keys that need quoting in YAML.
bool needsQuotes(const std::string& key) {
  // A key is quoted when it is empty, starts with an indicator character, ends in a space or
  // colon, contains ": " or " #", holds control bytes, quotes or backslashes, or is not valid
  // UTF-8.
  if (key.empty()) return true;
  if (strchr("-?:,[]{}#&*!|>'\"%@`$ ", key[0])) return true;
  if (key.back() == ' ' || key.back() == ':') return true;
  if (key.find(": ") != std::string::npos || key.find(" #") != std::string::npos) return true;
  for (unsigned char c : key)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return true;
  return !validUtf8(key);
}

// The output is what parseKey reads back, so a"b becomes "a\"b". Bytes of 0x80 and above stay raw
// only when the whole key is valid UTF-8; otherwise each becomes \xHH, as control bytes do.
std::string quoteKey(const std::string& key) {
  if (!needsQuotes(key)) return key;
  bool utf8 = validUtf8(key);
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a key at the start of `line`; `rest` receives the text after ":".
bool parseKey(std::string_view line, std::string& key, std::string_view& rest) {
  // Single-quoted keys end at a lone quote, and '' stands for one quote. Double-quoted keys take
  // \x with two hex digits, \n, \t and \0, and any other escaped character is kept literally.
  key.clear();
  if (line.empty()) return false;
  size_t i = 0;
  if (line[0] == '"' || line[0] == '\'') {
    char q = line[0];
    for (i = 1; i < line.size(); ++i) {
      char c = line[i];
      if (q == '\'' && c == '\'') {
        if (i + 1 < line.size() && line[i + 1] == '\'') {
          key += '\'';
          ++i;
          continue;
        }
        break;
      }
      if (q == '"' && c == '"') break;
      if (q == '"' && c == '\\') {
        if (++i >= line.size()) return false;
        char e = line[i];
        if (e == 'x') {
          // The two hex digits must be followed by at least one more character, so a line ending
          // right after the digits fails.
          if (i + 2 >= line.size()) return false;
          int h = hexValue(line[i + 1]), l = hexValue(line[i + 2]);
          if (h < 0 || l < 0) return false;
          key += (char)(h * 16 + l);
          i += 2;
        } else if (e == 'n') {
          key += '\n';
        } else if (e == 't') {
          key += '\t';
        } else if (e == '0') {
          key += '\0';
        } else {
          key += e;
        }
        continue;
      }
      key += c;
    }
    // Reaching the end without a closing quote fails. After the closing quote, only spaces may
    // come before the colon.
    if (i >= line.size()) return false;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != ':') return false;
    rest = line.substr(i + 1);
    return true;
  }
  // Plain key: up to the first ":" followed by a blank or the line's end.
  for (i = 0; i < line.size(); ++i) {
    // A colon counts only when a blank or the line's end follows it, so "a:b: 1" gives the key
    // "a:b". A key that trims to empty is refused.
    if (line[i] == ':' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t')) {
      key = trimmed(line.substr(0, i));
      rest = line.substr(i + 1);
      return !key.empty();
    }
  }
  return false;
}

// Parses base 10 over the whole string. Trailing text or an out-of-range value (errno set) fails,
// and "" fails before strtoll runs.
bool parseNumber(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

bool applyField(IndexRecord& r, const std::string& name, const std::string& value) {
  int64_t v = 0;
  if (name == "order") {
    // The order must fit an unsigned 32-bit value: "4294967295" is accepted, while "-1" or
    // "4294967296" fails the whole parse.
    if (!parseNumber(value, v) || v < 0 || v > 0xFFFFFFFFll) return false;
    r.hasOrder = true;
    r.order = (uint32_t)v;
  } else if (name == "timeCreated") {
    if (!parseNumber(value, v)) return false;
    r.hasCreated = true;
    r.created = v;
  } else if (name == "timeModified") {
    if (!parseNumber(value, v)) return false;
    r.hasModified = true;
    r.modified = v;
  }
  return true;  // other fields are the emulator's business
}

// "{order: 1, timeCreated: 2}" on the key's own line.
bool parseFlow(std::string_view text, IndexRecord& r) {
  // Splits the body at every comma and each item at its first colon. "{order: 1, timeCreated: 2}"
  // sets order 1 and created 2, and an item without a colon fails.
  std::string t = trimmed(text);
  if (t.size() < 2 || t.front() != '{' || t.back() != '}') return false;
  std::string body = t.substr(1, t.size() - 2);
  std::stringstream ss(body);
  std::string item;
  while (std::getline(ss, item, ',')) {
    std::string it = trimmed(item);
    if (it.empty()) continue;
    size_t colon = it.find(':');
    if (colon == std::string::npos) return false;
    if (!applyField(r, trimmed(it.substr(0, colon)), trimmed(it.substr(colon + 1)))) return false;
  }
  return true;
}

}  // namespace

// A linear search. The pointer it returns points into files, and a later at() that appends can
// invalidate it.
IndexRecord* FolderIndex::find(const std::string& pcName) {
  for (auto& f : files)
    if (f.first == pcName) return &f.second;
  return nullptr;
}

// Find-or-append, so one name never gets two records. New names keep the order in which they first
// appear, and formatIndex writes them back in that order.
IndexRecord& FolderIndex::at(const std::string& pcName) {
  if (IndexRecord* r = find(pcName)) return *r;
  files.emplace_back(pcName, IndexRecord{});
  return files.back().second;
}

// Removes only the first match; at() keeps names unique.
void FolderIndex::erase(const std::string& pcName) {
  for (auto it = files.begin(); it != files.end(); ++it)
    if (it->first == pcName) {
      files.erase(it);
      return;
    }
}

bool parseIndex(const std::string& text, FolderIndex& index) {
  // Starts from an empty index, so a false return leaves a partly filled one; readIndex discards
  // it.
  index = FolderIndex{};
  IndexRecord* current = nullptr;
  std::stringstream ss(text);
  std::string raw;
  while (std::getline(ss, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string t = trimmed(raw);
    // Skips blank lines, comment lines and document markers. raw[0] below is non-empty here
    // because t is.
    if (t.empty() || t[0] == '#' || t == "---" || t == "...") continue;
    bool indented = raw[0] == ' ' || raw[0] == '\t';
    if (indented && t[0] == '{') {
      // The record's fields as a flow map on the line below its key.
      if (!current || !parseFlow(t, *current)) return false;
      continue;
    }
    std::string key;
    std::string_view rest;
    // Unindented lines start a record. Indented lines set a field of the latest record, and an
    // indented line before any record fails.
    std::string_view line = indented ? std::string_view(t) : std::string_view(raw);
    if (!parseKey(line, key, rest)) return false;
    std::string value = trimmed(rest);
    if (!indented) {
      // "$ROOT" or "%ROOT" selects the folder's own record. A repeated name reopens its existing
      // record, so the fields merge and later values win.
      current = (key == "$ROOT" || key == "%ROOT") ? &index.root : &index.at(key);
      if (!value.empty() && !parseFlow(value, *current)) return false;
    } else {
      if (!current) return false;
      if (!applyField(*current, key, value)) return false;
    }
  }
  return true;
}

std::string formatIndex(const FolderIndex& index) {
  std::string out;
  auto fields = [&out](const IndexRecord& r) {
    // Fields are written as a two-space indented block, and only fields whose has-flag is set are
    // written.
    if (r.hasOrder) out += "  order: " + std::to_string(r.order) + "\n";
    if (r.hasCreated) out += "  timeCreated: " + std::to_string(r.created) + "\n";
    if (r.hasModified) out += "  timeModified: " + std::to_string(r.modified) + "\n";
  };
  const IndexRecord& root = index.root;
  // A record with no fields set, the root included, is left out of the text.
  if (root.hasOrder || root.hasCreated || root.hasModified) {
    out += "$ROOT:\n";
    fields(root);
  }
  for (const auto& [name, r] : index.files) {
    if (!(r.hasOrder || r.hasCreated || r.hasModified)) continue;
    out += quoteKey(name) + ":\n";
    fields(r);
  }
  return out;
}

FolderIndex readIndex(const std::string& pcFolder) {
  FolderIndex index;
  std::string path = pcFolder + "/_pcsx2_index";
  std::ifstream in(path, std::ios::binary);
  // A missing or unopenable file gives an empty index without a warning; only content that fails
  // to parse warns.
  if (!in) return index;
  std::stringstream ss;
  ss << in.rdbuf();
  if (!parseIndex(ss.str(), index)) {
    warnOnce("index:" + path, path + " is not a valid card index; using the files' own times");
    index = FolderIndex{};
  }
  return index;
}

int writeIndex(const std::string& pcFolder, const FolderIndex& index) {
  std::string path = pcFolder + "/_pcsx2_index";
  std::string text = formatIndex(index);
  // Writes to a ".tmp" sibling and renames it over the index, so a reader sees either the old file
  // or the whole new one.
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return errnoResult(errno);
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose runs even after a short write, and a failing fclose also fails the write.
  ok = (fclose(f) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    // errno is read before remove() can change it. The temporary file is removed on every failure
    // after it was created.
    int r = errnoResult(errno);
    remove(tmp.c_str());
    return r;
  }
  return 0;
}

void encodeRawEntry(const CardRawEntry& e, uint8_t out[512]) {
  // The buffer is zero-filled first, so unused bytes and the name's padding are zero. The name is
  // copied without a terminator, up to kCardMaxName bytes.
  memset(out, 0, 512);
  put16(out + 0x00, e.mode);
  put32(out + 0x04, e.length);
  putTime(out + 0x08, e.created);
  putTime(out + 0x18, e.modified);
  put32(out + 0x20, e.attrWord);
  memcpy(out + 0x40, e.name, strnlen(e.name, kCardMaxName));
}

bool decodeRawEntry(const uint8_t in[512], CardRawEntry& e) {
  e = CardRawEntry{};
  e.mode = get16(in + 0x00);
  e.length = get32(in + 0x04);
  e.created = getTime(in + 0x08);
  e.modified = getTime(in + 0x18);
  e.attrWord = get32(in + 0x20);
  // Copies kCardMaxName bytes and then terminates at index kCardMaxName, so even a full-length
  // name ends in a terminator.
  memcpy(e.name, in + 0x40, kCardMaxName);
  e.name[kCardMaxName] = '\0';
  // A live entry has the "exists" bit and exactly one of the kind bits.
  bool folder = (e.mode & kCardAttrFolder) != 0, file = (e.mode & kCardAttrFile) != 0;
  return (e.mode & 0x8000) != 0 && folder != file && e.name[0] != '\0';
}

void encodeSuperblock(uint8_t out[kCardSuperblockSize]) {
  // Every byte not set below stays 0xFF.
  memset(out, 0xFF, kCardSuperblockSize);
  memcpy(out, "Sony PS2 Memory Card Format ", 28);
  // The 12 bytes at 0x1C are zeroed first, so the 7-byte string written there is padded with
  // zeros.
  memset(out + 0x1C, 0, 12);
  memcpy(out + 0x1C, "1.2.0.0", 7);
  put16(out + 0x28, 512);   // page size
  put16(out + 0x2A, 2);     // pages per cluster
  put16(out + 0x2C, 16);    // pages per erase block
  put16(out + 0x2E, 0xFF00);
  put32(out + 0x30, 8192);  // clusters per card
  put32(out + 0x34, 41);    // first allocatable cluster
  put32(out + 0x38, kCardDefaultAllocEnd);
  put32(out + 0x3C, 0);     // root folder cluster
  put32(out + 0x40, 1023);  // backup blocks
  put32(out + 0x44, 1022);
  memset(out + 0x48, 0, 8);
  // This zeroes 128 bytes from 0x50, and only the first four of them are set again on the next
  // line.
  memset(out + 0x50, 0, 128);
  put32(out + 0x50, 8);     // indirect allocation table cluster
  out[0x150] = 2;           // card type
  out[0x151] = 0x2B;        // card flags
}

}  // namespace storage
