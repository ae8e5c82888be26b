// Language files: entries lang(id, name, "text") that replace built-in texts,
// and the re-wording of the MISC commands that follows every change of
// language.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "settings/settings.h"
#include "storage/storage.h"
#include "ui/dialogs.h"
#include "ui/message_table.h"

LanguageReportFn gLanguageReport = confirmDialog;

namespace {

// The texts of the language applied last, one NUL-terminated text after the
// other; the language table points into it.
std::unique_ptr<char[]> gLanguageBlock;
const char* gLanguageTable[kMessageCount + 1];

bool isBlank(unsigned char c) { return c >= 1 && c <= 32 && c != '\r' && c != '\n'; }
bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

const char* skipBlanks(const char* p) {
  while (isBlank(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Decimal id, saturated so that any run of digits stays a valid int.
int parseMessageId(const char* p) {
  long long id = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    id = id * 10 + (*p - '0');
    if (id > INT_MAX) id = INT_MAX;
  }
  return static_cast<int>(id);
}

}  // namespace

int parseLanguageEntry(const char** cursor, const char** indexText, const char** text) {
  const char* p = *cursor;
  // Every way out leaves the cursor where parsing stopped.
  auto stop = [&](int code) {
    *cursor = p;
    return code;
  };

  for (;;) {
    while (*p >= 1 && *p <= 32) ++p;
    if (p[0] == '/' && p[1] == '/') {
      while (*p != 0 && !isLineEnd(*p)) ++p;
      continue;
    }
    break;
  }
  if (*p == 0) return stop(-1);

  if (std::strncmp(p, "lang", 4) != 0) return stop(-2);
  p = skipBlanks(p + 4);
  if (*p == 0) return stop(-3);
  if (*p != '(') return stop(-4);

  p = skipBlanks(p + 1);
  if (*p == 0) return stop(-5);
  if (*p < '0' || *p > '9') return stop(-6);
  *indexText = p;
  while (*p >= '0' && *p <= '9') ++p;
  p = skipBlanks(p);
  if (*p == 0) return stop(-7);
  if (*p != ',') return stop(-8);

  p = skipBlanks(p + 1);
  if (*p == 0) return stop(-9);
  while (*p != ',') {
    if (*p == 0 || isLineEnd(*p)) return stop(-10);
    ++p;
  }

  p = skipBlanks(p + 1);
  if (*p == 0) return stop(-11);
  if (*p != '"') return stop(-12);
  const char* first = ++p;
  // A quote after a backslash belongs to the text, backslash and all.
  while (!(*p == '"' && p[-1] != '\\')) {
    if (*p == 0 || isLineEnd(*p)) return stop(-13);
    ++p;
  }
  const int length = static_cast<int>(p - first);

  p = skipBlanks(p + 1);
  if (*p == 0) return stop(-14);
  if (*p != ')') return stop(-15);
  p = skipBlanks(p + 1);
  if (*p == 0) return stop(-16);
  if (p[0] == '/' && p[1] == '/') {
    while (*p != 0 && !isLineEnd(*p)) ++p;
    if (*p == 0) return stop(-17);
  }
  if (*p == '\r') {
    ++p;
    if (*p == '\n') ++p;
  } else if (*p == '\n') {
    ++p;
  } else {
    return stop(-18);
  }
  *text = first;
  return stop(length);
}

namespace {

// Generous for every text with comments; bounds the memory a file can take.
constexpr int64_t kMaxLanguageFileBytes = 16 << 20;

// Reads the whole language file into a NUL-terminated buffer; answers 0 or
// the file's result code.
int readLanguageFile(const char* userPath, std::unique_ptr<char[]>& buffer) {
  char devicePath[kMaxPath + 1];
  if (resolveDevicePath(userPath, devicePath) < 0) return kLangOpenFailed;
  const int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return kLangOpenFailed;
  int result = 0;
  const int64_t size = devSeek(fd, 0, 2);
  if (size <= 0) {
    result = kLangEmpty;
  } else if (size > kMaxLanguageFileBytes) {
    // Checked before any memory is taken.
    result = kLangNoMemory;
  } else {
    buffer.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!buffer) {
      result = kLangNoMemory;
    } else {
      devSeek(fd, 0, 0);
      if (devRead(fd, buffer.get(), static_cast<int>(size)) != size) {
        buffer.reset();
        result = kLangReadFailed;
      } else {
        buffer[static_cast<size_t>(size)] = 0;
      }
    }
  }
  devClose(fd);
  return result;
}

struct ParseTrace {
  int test = 0;      // the parser's last result
  int lastId = -1;   // the last message id converted
  const char* failBegin = nullptr;
  const char* failEnd = nullptr;
};

// Builds the language table from the file text; answers 0 or the result code.
int buildLanguageTable(const char* text, ParseTrace& trace) {
  size_t total = 0;
  const char* cursor = text;
  for (;;) {
    const char* begin = cursor;
    const char* indexText = nullptr;
    const char* entryText = nullptr;
    trace.test = parseLanguageEntry(&cursor, &indexText, &entryText);
    if (trace.test == -1) break;
    if (trace.test >= 0) trace.lastId = parseMessageId(indexText);
    if (trace.test < 0 || trace.lastId >= kMessageCount) {
      trace.failBegin = begin;
      trace.failEnd = cursor;
      return kLangParseFailed;
    }
    total += static_cast<size_t>(trace.test) + 1;
  }

  std::unique_ptr<char[]> block(new (std::nothrow) char[total + 1]);
  if (!block) return kLangNoTextMemory;
  const char* const* builtIn = builtInMessages();
  for (int id = 0; id <= kMessageCount; ++id) gLanguageTable[id] = builtIn[id];
  char* next = block.get();
  cursor = text;
  for (;;) {
    const char* indexText = nullptr;
    const char* entryText = nullptr;
    const int length = parseLanguageEntry(&cursor, &indexText, &entryText);
    if (length < 0) break;
    gLanguageTable[parseMessageId(indexText)] = next;
    std::memcpy(next, entryText, static_cast<size_t>(length));
    next += length;
    *next++ = 0;
  }
  gLanguageBlock = std::move(block);
  return 0;
}

void reportLanguageFailure(int result, const ParseTrace& trace) {
  char report[1024];
  int used = std::snprintf(report, sizeof report,
                           "LNG loading failed with error_id==%d and test==%d\n"
                           "The latest string index (possibly invalid) was %d\n",
                           result, trace.test, trace.lastId);
  if (result == kLangParseFailed && trace.failBegin != nullptr) {
    used += std::snprintf(report + used, sizeof report - static_cast<size_t>(used),
                          "This was a parsing error when trying to parse the text:\n\"%.100s\"\n"
                          "That attempt failed somehow, after reaching this point:\n\"%.100s\"\n",
                          trace.failBegin, trace.failEnd);
  }
  if (used >= 0 && static_cast<size_t>(used) < sizeof report)
    std::snprintf(report + used, sizeof report - static_cast<size_t>(used),
                  "Use either OK or CANCEL to continue (no diff)");
  if (gLanguageReport != nullptr) gLanguageReport(report);
}

// Launch paths written with the stored MISC wording are re-worded with the
// active language's; then the stored wording becomes the active one.
void rewordMiscCommands() {
  Settings& s = gSettings;
  const size_t prefixLength = std::strlen(s.Misc);
  if (prefixLength > 0) {
    for (int key = 0; key < kLaunchKeyCount; ++key) {
      if (key >= kKeySelect && !s.LK_Flag[key]) continue;
      char* path = s.LK_Path[key];
      if (std::strncmp(path, s.Misc, prefixLength) != 0) continue;
      const char* slash = std::strrchr(path, '/');
      const char* name = slash != nullptr ? slash + 1 : path + prefixLength;
      for (int k = 0; k < kMiscCommandCount; ++k) {
        const char* command = miscCommandPath(s, k);
        const char* commandName = command + std::min(prefixLength, std::strlen(command));
        if (std::strcmp(name, commandName) != 0) continue;
        std::snprintf(path, kSettingsPathLength + 1, "%s/%s", messageText(kMsgMisc),
                      messageText(kMsgFirstMiscCommand + k));
        break;
      }
    }
  }
  std::snprintf(s.Misc, sizeof s.Misc, "%s/", messageText(kMsgMisc));
  for (int k = 0; k < kMiscCommandCount; ++k)
    std::snprintf(miscCommandPath(s, k), kMiscLength + 1, "%s/%s", messageText(kMsgMisc),
                  messageText(kMsgFirstMiscCommand + k));
}

}  // namespace

int applyLanguageFile() {
  gLanguageBlock.reset();
  resetMessageTable();
  int result = kLangNoFile;
  ParseTrace trace;
  if (gSettings.LANG_FILE[0] != 0) {
    std::unique_ptr<char[]> file;
    result = readLanguageFile(gSettings.LANG_FILE, file);
    if (result == 0) result = buildLanguageTable(file.get(), trace);
    if (result < kLangNoFile) reportLanguageFailure(result, trace);
  }
  if (result == 0) setActiveMessages(gLanguageTable);
  rewordMiscCommands();
  return result;
}
