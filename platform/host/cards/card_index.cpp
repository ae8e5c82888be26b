// The folder card's small files: the per-folder "_pcsx2_index" (YAML, as the
// emulator writes it), the raw 512-byte directory entries of the meta files
// and the superblock.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "platform/host/files/pc_fd.h"
#include "platform/host/files/storage_nodes.h"

namespace storage {

namespace {

// Keys the emulator's reader takes back byte for byte without quotes: the
// names its own writer leaves plain. Shift-JIS names carry trail bytes such as
// "[" or "\", so any key with a byte it cannot hold plainly is quoted.
bool plainKey(const std::string& key) {
  if (key.empty() || key[0] == '-' || key[0] == '.' || key == "~") return false;
  for (unsigned char c : key)
    if (!(isalnum(c) || c == '_' || c == '.' || c == '-' || c == '$' || c == '+' || c >= 0x80))
      return false;
  return true;
}

// Single quotes carry every printable byte as it is (Shift-JIS included);
// only control bytes need the double-quoted escapes.
std::string quotedKey(const std::string& key);

// A key longer than YAML's 1024-character limit for simple keys is written
// as an explicit key ("? ").
std::string quoteKey(const std::string& key) {
  std::string text = quotedKey(key);
  return text.size() > 1000 ? "? " + text : text;
}

std::string quotedKey(const std::string& key) {
  if (plainKey(key)) return key;
  bool control = false;
  for (unsigned char c : key) control = control || c < 0x20 || c == 0x7F;
  if (!control) {
    std::string out = "'";
    for (char c : key) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

bool parseNumber(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

// Every map and sequence inside `node` in flow style: a value read in block
// style would otherwise be written back in block style inside the one-line
// index, where it reads as something else.
void makeFlow(YAML::Node node) {
  if (node.IsMap() || node.IsSequence()) node.SetStyle(YAML::EmitterStyle::Flow);
  if (node.IsMap()) {
    for (auto field : node) {
      makeFlow(field.first);
      makeFlow(field.second);
    }
  } else if (node.IsSequence()) {
    for (auto item : node) makeFlow(item);
  }
}

std::string flowText(const YAML::Node& value) {
  YAML::Node node = YAML::Clone(value);
  makeFlow(node);
  YAML::Emitter out;
  if (node.IsScalar()) {
    // Emitted alone a scalar is quoted for block context, where ", " and
    // "}" are plain text; the index puts it inside braces. As the item of a
    // flow sequence it is quoted for where it goes.
    YAML::Node holder(YAML::NodeType::Sequence);
    holder.push_back(node);
    holder.SetStyle(YAML::EmitterStyle::Flow);
    out << holder;
    if (!out.good()) return "~";
    std::string text = out.c_str();
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return "~";
    return text.substr(1, text.size() - 2);
  }
  out << YAML::Flow << node;
  if (!out.good()) return "~";
  std::string text = out.c_str();
  // The emitter leaves out the braces of some one-pair maps; written back
  // inside a record such a value would read as another key.
  if (node.IsMap() && (text.empty() || text.front() != '{')) text = "{" + text + "}";
  if (node.IsSequence() && (text.empty() || text.front() != '[')) text = "[" + text + "]";
  return text;
}

// The fields this program reads from a record; false for any other field
// (or a known one whose value is not a number it can hold). Both readers use
// it, so they take the same fields the same way.
bool takeKnownField(const std::string& name, bool number, int64_t v, IndexRecord& r) {
  if (!number) return false;
  if (name == "order" && v >= 0 && v <= 0xFFFFFFFFll) {
    r.hasOrder = true;
    r.order = (uint32_t)v;
  } else if (name == "timeCreated") {
    r.hasCreated = true;
    r.created = v;
  } else if (name == "timeModified") {
    r.hasModified = true;
    r.modified = v;
  } else {
    return false;
  }
  return true;
}

// One record's fields; those this program does not use are kept as text so
// that the next write gives them back unchanged.
void readRecord(const YAML::Node& value, IndexRecord& r) {
  if (!value.IsMap()) {
    r.rawValue = flowText(value);
    return;
  }
  for (const auto& field : value) {
    std::string name = field.first.Scalar();
    int64_t v = 0;
    bool number = field.second.IsScalar() && parseNumber(field.second.Scalar(), v);
    if (!takeKnownField(name, number, v, r)) r.other.emplace_back(name, flowText(field.second));
  }
}

void formatRecord(const IndexRecord& r, std::string& out) {
  if (!r.rawValue.empty()) {
    out += r.rawValue;
    return;
  }
  out += '{';
  bool first = true;
  auto field = [&](const std::string& name, const std::string& value) {
    if (!first) out += ", ";
    first = false;
    out += quoteKey(name) + ": " + value;
  };
  if (r.hasOrder) field("order", std::to_string(r.order));
  if (r.hasCreated) field("timeCreated", std::to_string(r.created));
  if (r.hasModified) field("timeModified", std::to_string(r.modified));
  for (const auto& [name, value] : r.other) field(name, value);
  out += '}';
}

}  // namespace

IndexRecord* FolderIndex::find(const std::string& pcName) {
  auto it = where.find(pcName);
  return it == where.end() ? nullptr : &files[it->second].second;
}

IndexRecord& FolderIndex::at(const std::string& pcName) {
  if (IndexRecord* r = find(pcName)) return *r;
  where.emplace(pcName, files.size());
  files.emplace_back(pcName, IndexRecord{});
  return files.back().second;
}

void FolderIndex::erase(const std::string& pcName) {
  auto it = where.find(pcName);
  if (it == where.end()) return;
  files.erase(files.begin() + (long)it->second);
  where.clear();
  for (size_t i = 0; i < files.size(); ++i) where.emplace(files[i].first, i);
}

namespace {
// The emulator never writes anchors or aliases; an index that has any was
// made by hand, and aliases nested in each other make a walk of the loaded
// tree take exponential time. One pass over the parser's events finds them.
class AliasFinder : public YAML::EventHandler {
 public:
  bool found = false;
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t a) override { found |= a != 0; }
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override { found = true; }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t a, const std::string&) override {
    found |= a != 0;
  }
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t a, YAML::EmitterStyle::value) override {
    found |= a != 0;
  }
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t a, YAML::EmitterStyle::value) override {
    found |= a != 0;
  }
  void OnMapEnd() override {}
  void OnAnchor(const YAML::Mark&, const std::string&) override { found = true; }
};

}  // namespace

bool indexHasAnchorsOrAliases(const std::string& text) {
  // Without '&' or '*' there can be neither.
  if (text.find_first_of("&*") == std::string::npos) return false;
  AliasFinder finder;
  try {
    std::istringstream in(text);
    YAML::Parser parser(in);
    // The first document only: it is all the load reads, and on some broken
    // texts (", &") the parser answers one more empty document for ever.
    parser.HandleNextDocument(finder);
  } catch (const std::exception&) {
    return false;  // not YAML at all: the load refuses it anyway
  }
  return finder.found;
}

namespace {
// The emulator writes its index on one line in flow style, and a full YAML
// load of a 500-entry index is most of a first listing. This reader takes
// exactly that form and declines (false) anything it is not sure to read as
// the library does; the library then reads it.
struct FlowReader {
  const char* p;
  const char* end;

  void spaces() {
    while (p < end && *p == ' ') ++p;
  }
  bool take(char c) {
    if (p == end || *p != c) return false;
    ++p;
    return true;
  }
  static bool plainByte(unsigned char c) {
    return isalnum(c) || c == '_' || c == '.' || c == '-' || c == '$' || c == '+' || c >= 0x80;
  }
  // A plain run of the bytes the writer leaves plain; the caller decides
  // whether it may start where it does.
  bool plain(std::string& out) {
    const char* start = p;
    while (p < end && plainByte((unsigned char)*p)) ++p;
    if (p == start) return false;
    out.assign(start, p);
    // Words the library reads as null have no text of their own.
    return out != "null" && out != "Null" && out != "NULL" && out != "~";
  }
  bool singleQuoted(std::string& out) {
    out.clear();
    ++p;
    while (p < end) {
      unsigned char c = (unsigned char)*p++;
      if (c == '\'') {
        if (p < end && *p == '\'') {
          out += '\'';
          ++p;
          continue;
        }
        return true;
      }
      // Line breaks fold and tabs may be trimmed: left to the library.
      if (c < 0x20 || c == 0x7F) return false;
      out += (char)c;
    }
    return false;
  }
  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Only the escapes the writer makes; "\xHH" above 0x7F is a code point
  // the library writes as UTF-8, not the byte.
  bool doubleQuoted(std::string& out) {
    out.clear();
    ++p;
    while (p < end) {
      unsigned char c = (unsigned char)*p++;
      if (c == '"') return true;
      if (c < 0x20 || c == 0x7F) return false;
      if (c != '\\') {
        out += (char)c;
        continue;
      }
      if (p == end) return false;
      char e = *p++;
      if (e == '"' || e == '\\') {
        out += e;
      } else if (e == 'x' && end - p >= 2 && hexDigit(p[0]) >= 0 && hexDigit(p[1]) >= 0 && hexDigit(p[0]) < 8) {
        out += (char)(hexDigit(p[0]) * 16 + hexDigit(p[1]));
        p += 2;
      } else {
        return false;
      }
    }
    return false;
  }
  bool key(std::string& out) {
    const char* start = p;
    bool ok = false;
    if (p == end) return false;
    if (*p == '\'') {
      ok = singleQuoted(out);
    } else if (*p == '"') {
      ok = doubleQuoted(out);
    } else if (*p != '-' && *p != '.') {
      ok = plain(out);
    }
    // Past the library's limit for a simple key the writer uses "? ".
    if (!ok || p - start > 1000) return false;
    return take(':') && take(' ');
  }
  // One record: a map of plain names to plain numbers or words.
  bool record(IndexRecord& r) {
    if (!take('{')) return false;
    spaces();
    if (take('}')) return true;
    for (;;) {
      std::string name, value;
      if (p == end || *p == '-' || *p == '.' || !plain(name) || !take(':') || !take(' ')) return false;
      spaces();
      if (!plain(value)) return false;
      // A word could be a boolean or the start of more words: kept simple.
      for (size_t i = (value[0] == '-'); i < value.size(); ++i)
        if (!isdigit((unsigned char)value[i])) return false;
      if (value == "-") return false;
      int64_t v = 0;
      bool number = parseNumber(value, v);
      if (!takeKnownField(name, number, v, r)) return false;  // kept as the library gives it back
      spaces();
      if (take('}')) return true;
      if (!take(',')) return false;
      spaces();
    }
  }
};

bool readFlowRecords(const std::string& text, FolderIndex& index) {
  FlowReader in{text.data(), text.data() + text.size()};
  if (!in.take('{')) return false;
  in.spaces();
  bool done = in.take('}');
  while (!done) {
    std::string key;
    if (!in.key(key)) return false;
    in.spaces();
    IndexRecord r;
    if (!in.record(r)) return false;
    if (index.truncated) {
      // As the library's reading stops at the first record past the limit.
    } else if (key == "$ROOT") {
      // A repeated $ROOT: the library reads every one over the last.
      if (index.hasRoot) return false;
      index.hasRoot = true;
      index.root = r;
    } else if (!index.find(key)) {
      if (index.files.size() >= kCardMaxFolderEntries) {
        index.truncated = true;
      } else {
        index.at(key) = r;
      }
    }
    in.spaces();
    if (in.take('}')) break;
    if (!in.take(',')) return false;
    in.spaces();
  }
  while (in.p < in.end && (*in.p == ' ' || *in.p == '\n')) ++in.p;
  return in.p == in.end;
}
}  // namespace

bool readFlowIndex(const std::string& text, FolderIndex& index) {
  index = FolderIndex{};
  if (readFlowRecords(text, index)) return true;
  index = FolderIndex{};
  return false;
}

bool parseIndex(const std::string& text, FolderIndex& index) {
  return readFlowIndex(text, index) || parseIndexWithLibrary(text, index);
}

bool parseIndexWithLibrary(const std::string& text, FolderIndex& index) {
  index = FolderIndex{};
  YAML::Node doc;
  try {
    if (indexHasAnchorsOrAliases(text)) return false;
    doc = YAML::Load(text);
  } catch (const YAML::Exception&) {
    return false;
  }
  if (doc.IsNull()) return true;
  if (!doc.IsMap()) return false;
  for (const auto& item : doc) {
    if (!item.first.IsScalar()) return false;
    std::string key = item.first.Scalar();
    if (key == "$ROOT") {
      index.hasRoot = true;
      readRecord(item.second, index.root);
      continue;
    }
    if (index.find(key)) continue;  // a repeated key: the first one counts
    if (index.files.size() >= kCardMaxFolderEntries) {
      index.truncated = true;
      break;
    }
    readRecord(item.second, index.at(key));
  }
  return true;
}

// One line in flow style, as the emulator writes it.
std::string formatIndex(const FolderIndex& index) {
  std::string out = "{";
  bool first = true;
  auto record = [&](const std::string& key, const IndexRecord& r) {
    if (!first) out += ", ";
    first = false;
    out += quoteKey(key) + ": ";
    formatRecord(r, out);
  };
  const IndexRecord& root = index.root;
  if (index.hasRoot || root.hasOrder || root.hasCreated || root.hasModified || !root.other.empty())
    record("$ROOT", root);
  for (const auto& [name, r] : index.files) record(name, r);
  return out + "}\n";
}

namespace {
// Parsed indexes by path, with what identified the file then: listing a
// folder asks for the same index several times, and parsing is the cost.
struct CachedIndex {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
  FolderIndex index;
};
std::unordered_map<std::string, CachedIndex>& indexCache() {
  static std::unordered_map<std::string, CachedIndex> cache;
  return cache;
}
bool sameFile(const CachedIndex& c, const struct stat& st) {
  return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
         c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec &&
         c.ctime.tv_sec == st.st_ctim.tv_sec && c.ctime.tv_nsec == st.st_ctim.tv_nsec;
}
constexpr size_t kIndexCacheEntries = 64;
}  // namespace

void forgetIndexCache() { indexCache().clear(); }

FolderIndex readIndex(const std::string& pcFolder) {
  FolderIndex index;
  std::string path = pcFolder + "/_pcsx2_index";
  struct stat st;
  PcFd fd(openOwnFile(path, st));
  if (fd.get() == kFioErrNotFound) return index;
  std::string text;
  int r = fd.get();
  if (fd.valid()) {
    auto hit = indexCache().find(path);
    if (hit != indexCache().end() && sameFile(hit->second, st)) return hit->second.index;
    r = readOpenOwnFile(fd.get(), st, kCardMaxIndexBytes, text);
    fd.reset();
  }
  if (r < 0) {
    warnOnce("index:" + path, path + (r == kFioErrNoSpace ? " is larger than a card's index can be"
                                                          : " is not a regular file") +
                                  "; using the files' own times");
    index.unreadable = true;
    // Larger than a card's index can be, yet perhaps someone's data: never
    // replaced by a shorter one.
    index.truncated = r == kFioErrNoSpace;
    return index;
  }
  if (!parseIndex(text, index)) {
    warnOnce("index:" + path, path + " is not a valid card index; using the files' own times");
    index = FolderIndex{};
    index.unreadable = true;
    return index;
  }
  if (index.truncated)
    warnOnce("index:" + path, path + " has more records than a card folder can hold; the rest are ignored");
  if (indexCache().size() >= kIndexCacheEntries) indexCache().clear();
  indexCache()[path] = CachedIndex{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, index};
  return index;
}

int writeIndex(const std::string& pcFolder, const FolderIndex& index) {
  // An index cut short on reading would lose the records it did not read.
  if (index.truncated) return kFioErrNoSpace;
  std::string path = pcFolder + "/_pcsx2_index";
  // A rewrite may come back with the same inode, size and time stamp.
  indexCache().erase(path);
  return replaceOwnFile(path, formatIndex(index));
}

}  // namespace storage
