// Replacing a file through a copy beside it, on every writable device: the
// new content arrives whole, and a failure leaves the old file untouched with
// no copy left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/mcserv.h"
#include "storage/layer_fixture.h"
#include "storage/replace_file.h"

namespace {

struct Replace : Layer {
  std::string read(const std::string& rel) {
    std::ifstream in(dir + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) { return std::filesystem::exists(dir + "/" + rel); }
  int replace(const char* user, const std::string& text) {
    char device[kMaxPath + 1];
    if (resolveDevicePath(user, device) < 0) return -999;
    return replaceFileContents(device, text.data(), static_cast<int64_t>(text.size()));
  }
};

TEST_F(Replace, ReplacesAndCreatesOnEveryWritableDevice) {
  struct Case {
    const char* user;
    const char* pc;       // where the file lives in the console folder
    const char* before;   // "" when there is no file yet
  } cases[] = {
      {"mass:/notes/a.txt", "mass/notes/a.txt", "old text that is longer"},
      {"mass:/new.txt", "mass/new.txt", ""},
      {"hdd0:/+A/b.txt", "hdd0/+A/b.txt", "old"},
      {"hdd0:/+B/fresh.txt", "hdd0/+B/fresh.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    if (*c.before) put(c.pc, c.before);
    EXPECT_EQ(replace(c.user, "new"), 0);
    EXPECT_EQ(read(c.pc), "new");
    EXPECT_FALSE(exists(std::string(c.pc) + ".~KXN"));
  }
}

TEST_F(Replace, ReplacesOnAMemoryCardThroughTheCardsRename) {
  ASSERT_EQ(replace("mc0:/DATA/NOTE.TXT", "first"), 0);
  ASSERT_EQ(replace("mc0:/DATA/NOTE.TXT", "second, longer"), 0);
  char device[kMaxPath + 1];
  ASSERT_GE(resolveDevicePath("mc0:/DATA/NOTE.TXT", device), 0);
  const int fd = devOpen(device, kOpenRead);
  ASSERT_GE(fd, 0);
  char text[64] = {};
  EXPECT_EQ(devRead(fd, text, sizeof text), 14);
  devClose(fd);
  EXPECT_STREQ(text, "second, longer");
  EXPECT_LT(devOpen("mc0:/DATA/NOTE.TXT.~KXN", kOpenRead), 0);
}

TEST_F(Replace, ACardNameWithNoRoomForTheCopysSuffixIsStillReplaced) {
  const std::string name(31, 'N');
  const std::string user = "mc0:/DATA/" + name;
  ASSERT_EQ(replace(user.c_str(), "first"), 0);
  ASSERT_EQ(replace(user.c_str(), "second"), 0);
  char device[kMaxPath + 1];
  ASSERT_GE(resolveDevicePath(user.c_str(), device), 0);
  const int fd = devOpen(device, kOpenRead);
  ASSERT_GE(fd, 0);
  char text[16] = {};
  EXPECT_EQ(devRead(fd, text, sizeof text), 6);
  devClose(fd);
  EXPECT_STREQ(text, "second");
  EXPECT_LT(devOpen("mc0:/DATA/~KXSWAP.~KXN", kOpenRead), 0) << "no copy left";
}

TEST_F(Replace, ANewTextThatDoesNotFitLeavesTheOldFile) {
  // Partition A holds 128 MB: a 200 MB text cannot be written beside the old file.
  put("hdd0/+A/keep.txt", "precious");
  char device[kMaxPath + 1];
  ASSERT_GE(resolveDevicePath("hdd0:/+A/keep.txt", device), 0);
  FileReplacement r;
  ASSERT_GE(beginReplacement(r, device), 0);
  std::string chunk(1 << 20, 'x');
  int result = 0;
  for (int i = 0; i < 200 && result >= 0; ++i) result = writeReplacement(r, chunk.data(), 1 << 20);
  EXPECT_LT(result, 0);
  EXPECT_LT(finishReplacement(r), 0);
  EXPECT_EQ(read("hdd0/+A/keep.txt"), "precious");
  EXPECT_FALSE(exists("hdd0/+A/keep.txt.~KXN"));
}

// A partition whose rename fails (something put in the file's place while
// the copy was written): what is there stays, and the new text is kept whole
// in the copy.
TEST_F(Replace, AFailedRenameOnAPartitionKeepsBothTexts) {
  put("hdd0/+A/keep.txt", "precious");
  char device[kMaxPath + 1];
  ASSERT_GE(resolveDevicePath("hdd0:/+A/keep.txt", device), 0);
  FileReplacement r;
  ASSERT_GE(beginReplacement(r, device), 0);
  ASSERT_EQ(writeReplacement(r, "new text", 8), 8);
  std::filesystem::remove(dir + "/hdd0/+A/keep.txt");
  put("hdd0/+A/keep.txt/inside", "precious");
  EXPECT_LT(finishReplacement(r), 0);
  EXPECT_EQ(read("hdd0/+A/keep.txt/inside"), "precious");
  EXPECT_EQ(read("hdd0/+A/keep.txt.~KXN"), "new text");
}

// A device that drops bytes while it reports them written: the copy is
// refused for its size on the device, and the old file stays.
TEST_F(Replace, ACopyShorterOnTheDeviceThanWrittenIsRefused) {
  struct Case {
    const char* user;
    const char* copy;  // the copy beside the file, as the fault names it
    const char* pc;
  } cases[] = {
      {"mass:/keep.txt", "mass:/keep.txt.~KXN", "mass/keep.txt"},
      {"mc0:/DATA/KEEP.TXT", "mc0:/DATA/KEEP.TXT.~KXN", "mc0/DATA/KEEP.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    ASSERT_EQ(replace(c.user, "precious"), 0);
    hostConsole().config["lost_write"] = std::string(c.copy) + "@5";
    EXPECT_EQ(replace(c.user, "a new text"), kReplaceShort);
    hostConsole().config.erase("lost_write");
    EXPECT_EQ(read(c.pc), "precious");
    EXPECT_FALSE(exists(std::string(c.pc) + ".~KXN"));
  }
}

TEST_F(Replace, AnAbandonedReplacementLeavesTheOldFileAndNoCopy) {
  put("mass/keep.txt", "precious");
  FileReplacement r;
  ASSERT_GE(beginReplacement(r, "mass:keep.txt"), 0);
  ASSERT_EQ(writeReplacement(r, "half", 4), 4);
  abandonReplacement(r);
  EXPECT_EQ(read("mass/keep.txt"), "precious");
  EXPECT_FALSE(exists("mass/keep.txt.~KXN"));
}

}  // namespace

namespace {

// What a replacement stopped at each moment leaves, and what recovery makes
// of it: the file old or new, no protocol name left; a set that fits no
// moment stays as it is.
TEST_F(Replace, RecoveryFinishesOrUndoesFromTheNamesAlone) {
  struct File {
    const char* suffix;  // "" for the file itself
    const char* text;
  };
  const struct Case {
    const char* what;
    const char* user;
    const char* pc;  // the file's PC path
    std::vector<File> before;
    const char* after;  // the file's text afterwards, nullptr: no file
    int result;
  } cases[] = {
      {"partition: copy never swapped in", "hdd0:/+A/f.txt", "hdd0/+A/f.txt", {{"", "old"}, {".~KXN", "ne"}}, "old", 1},
      {"partition: between the renames", "hdd0:/+A/f.txt", "hdd0/+A/f.txt", {{".~KXO", "old"}, {".~KXN", "new"}}, "new", 1},
      {"partition: set-aside copy not removed", "hdd0:/+A/f.txt", "hdd0/+A/f.txt", {{"", "new"}, {".~KXO", "old"}}, "new", 1},
      {"partition: set-aside copy alone", "hdd0:/+A/f.txt", "hdd0/+A/f.txt", {{".~KXO", "old"}}, "old", 1},
      {"partition: all three", "hdd0:/+A/f.txt", "hdd0/+A/f.txt",
       {{"", "x"}, {".~KXO", "old"}, {".~KXN", "new"}}, "x", kReplaceUnresolved},
      {"partition: a new file never renamed in", "hdd0:/+A/g.txt", "hdd0/+A/g.txt", {{".~KXN", "new"}}, nullptr, 1},
      {"stick: copy and room not committed", "mass:/f.txt", "mass/f.txt",
       {{"", "old"}, {".~KXN", "new"}, {".~KXR", "room"}}, "old", 1},
      {"stick: copy-back cut short", "mass:/f.txt", "mass/f.txt",
       {{"", "ne"}, {".~KXN", "new"}, {".~KXM", ""}}, "new", 1},
      {"stick: copy-back done, marker left", "mass:/f.txt", "mass/f.txt", {{"", "new"}, {".~KXM", ""}}, "new", 1},
      // Names planted beside a file the copy-back never reached: the file
      // is no prefix of the "new" content, and stays.
      {"stick: a planted copy-back beside a user's file", "mass:/f.txt", "mass/f.txt",
       {{"", "the user's text"}, {".~KXN", "planted text"}, {".~KXM", ""}}, "the user's text", 1},
      {"stick: a planted copy-back beside a longer file", "mass:/f.txt", "mass/f.txt",
       {{"", "new and more"}, {".~KXN", "new"}, {".~KXM", ""}}, "new and more", 1},
      // The empty marker of an earlier version could have been made by hand.
      {"stick: an empty marker beside a file", "mass:/g.txt", "mass/g.txt", {{"", "ne"}, {".~KXW", ""}}, "ne", 1},
      {"stick: nothing to do", "mass:/f.txt", "mass/f.txt", {{"", "old"}}, "old", 0},
      // A card removes through a file and a folder request: settled, and
      // not also called unsettled.
      {"card: copy never swapped in", "mc0:/DATA/f.txt", "mc0/DATA/f.txt", {{"", "old"}, {".~KXN", "ne"}}, "old", 1},
      {"card: set-aside copy not removed", "mc0:/DATA/f.txt", "mc0/DATA/f.txt", {{"", "new"}, {".~KXO", "old"}}, "new",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const File& f : c.before) put(std::string(c.pc) + f.suffix, f.text);
    char device[kMaxPath + 1];
    ASSERT_GE(resolveDevicePath(c.user, device), 0);
    EXPECT_EQ(recoverReplacement(device), c.result);
    if (c.after) {
      EXPECT_EQ(read(c.pc), c.after);
    } else {
      EXPECT_FALSE(exists(c.pc));
    }
    for (const char* suffix : {".~KXN", ".~KXO", ".~KXM", ".~KXW", ".~KXR"}) {
      const bool had = std::any_of(c.before.begin(), c.before.end(),
                                   [&](const File& f) { return std::string(f.suffix) == suffix; });
      EXPECT_EQ(exists(std::string(c.pc) + suffix), c.result < 0 && had) << suffix;
    }
    for (const char* suffix : {"", ".~KXN", ".~KXO", ".~KXM", ".~KXW", ".~KXR"})
      std::filesystem::remove(dir + "/" + c.pc + suffix);
  }
}

// A copy-back is finished only over a file changed no earlier than its
// marker: one the copy-back never reached stays, even when its text
// happens to begin the planted "new" one.
TEST_F(Replace, ACopyBackIsFinishedOnlyOverTheFileItWasWriting) {
  for (const int fileAge : {0, 3600}) {
    SCOPED_TRACE(fileAge ? "a file changed before the marker" : "a file changed after it");
    put("mass/g.txt", "new");
    put("mass/g.txt.~KXN", "new text");
    put("mass/g.txt.~KXM", "");
    const auto marked = std::filesystem::last_write_time(dir + "/mass/g.txt.~KXM");
    std::filesystem::last_write_time(dir + "/mass/g.txt", marked - std::chrono::seconds(fileAge));
    char device[kMaxPath + 1];
    ASSERT_GE(resolveDevicePath("mass:/g.txt", device), 0);
    EXPECT_EQ(recoverReplacement(device), 1);
    EXPECT_EQ(read("mass/g.txt"), fileAge ? "new" : "new text");
    EXPECT_FALSE(exists("mass/g.txt.~KXN"));
    EXPECT_FALSE(exists("mass/g.txt.~KXM"));
  }
}

// A card name too long for a suffix: the folder's swap set, whose name file
// says which file the set-aside copy is.
TEST_F(Replace, ACardsSwapSetIsSettledForTheFileItNames) {
  const std::string name(31, 'N');
  ASSERT_EQ(replace(("mc0:/DATA/" + name).c_str(), "old"), 0);
  ASSERT_EQ(replace("mc0:/DATA/~KXSWAP.~KXN", "new"), kFioErrInvalid) << "protocol names are refused";
  // Stopped between the two renames: the file is the set-aside copy now.
  CardFileInfo info{};
  std::memcpy(info.entryName, "~KXSWAP.~KXO", 12);
  int result = 0;
  ASSERT_GE(mcSetFileInfo(0, 0, ("/DATA/" + name).c_str(), &info, kMcInfoName), 0);
  mcSync(&result);
  ASSERT_GE(result, 0);
  char device[kMaxPath + 1];
  for (const auto& [leftover, text] : {std::pair{"mc0:/DATA/~KXSWAP.~KXN", std::string("new")},
                                       std::pair{"mc0:/DATA/~KXSWAP.~KXT", name}}) {
    const int fd = devOpen(leftover, kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_GE(fd, 0);
    devWrite(fd, text.data(), (int)text.size());
    devClose(fd);
  }
  EXPECT_EQ(recoverLeftover("mc0:/DATA/~KXSWAP.~KXO"), 1);
  ASSERT_GE(resolveDevicePath(("mc0:/DATA/" + name).c_str(), device), 0);
  const int fd = devOpen(device, kOpenRead);
  ASSERT_GE(fd, 0);
  char text[8] = {};
  EXPECT_EQ(devRead(fd, text, sizeof text), 3);
  devClose(fd);
  EXPECT_STREQ(text, "new");
  for (const char* gone : {"mc0:/DATA/~KXSWAP.~KXN", "mc0:/DATA/~KXSWAP.~KXO", "mc0:/DATA/~KXSWAP.~KXT"})
    EXPECT_LT(devOpen(gone, kOpenRead), 0) << gone;
}

// A bulk copy's record of the new file under way, as a stop leaves it:
// "KXW2", the state ('P' before the file's create, 'C' after), the name's
// length (little-endian), the name, the size the run was writing (8 bytes,
// little-endian), and an FNV-1a check over everything after the magic.
// `magic` "KXW1" makes the older record, which had neither state nor size.
std::string logRecord(const std::string& name, uint64_t size = ~0ull, bool torn = false,
                      const std::string& magic = "KXW2", char state = 'C') {
  std::string body;
  if (magic == "KXW2") body += state;
  body += (char)(name.size() & 0xFF);
  body += (char)(name.size() >> 8);
  body += name;
  if (magic == "KXW2")
    for (int i = 0; i < 8; ++i) body += (char)(size >> (8 * i));
  uint32_t h = 2166136261u;
  for (unsigned char c : body) h = (h ^ c) * 16777619u;
  if (torn) h ^= 1;
  std::string out = magic + body;
  for (int i = 0; i < 4; ++i) out += (char)(h >> (8 * i));
  return out;
}

// Records as a stop leaves them, and as a stale copy or a hand leaves them
// beside a user's file: only a file the stopped run made is taken off.
// The record keeps the size the run is writing and whether the file's
// exclusive create had succeeded; the file was changed after it named it.
TEST_F(Replace, ARecordTakesOffOnlyAFileItsOwnRunMade) {
  const struct Case {
    const char* what;
    std::string record;
    int fileAgeSeconds;  // how long before the record the file was last changed
    bool partialRemoved;
    const char* text = "part of the";
  } cases[] = {
      {"names the file cut short", logRecord("g.txt", 100), 0, true},
      {"before the create: the run's empty file", logRecord("g.txt", 100, false, "KXW2", 'P'), 0, true, ""},
      {"before the create: a file that was there (the create refused it)", logRecord("g.txt", 100, false, "KXW2", 'P'),
       0, false},
      {"before the create: an empty file that was there", logRecord("g.txt", 100, false, "KXW2", 'P'), 5, false, ""},
      {"before the create of an empty file", logRecord("g.txt", 0, false, "KXW2", 'P'), 0, false, ""},
      {"an unknown state", logRecord("g.txt", 100, false, "KXW2", 'X'), 0, false},
      {"names it, size not known", logRecord("g.txt"), 0, true},
      {"names nothing (between files)", logRecord(""), 0, false},
      {"torn while written", logRecord("g.txt", 100, true), 0, false},
      {"names a path out of its folder", logRecord("../other/g.txt", 100), 0, false},
      {"names a path with the host's separator", logRecord("..\\other\\g.txt", 100), 0, false},
      {"names a file in a folder below", logRecord("sub/g.txt", 100), 0, false},
      {"names another record", logRecord("~KXNEW.~KXW", 100), 0, false},
      {"not a record", "garbage", 0, false},
      {"the older record, written before the create", logRecord("g.txt", 0, false, "KXW1"), 0, false},
      {"a file there long before the record", logRecord("g.txt", 100), 3600, false},
      {"a file as long as the run was writing", logRecord("g.txt", 11), 0, false},
      {"a file longer than the run was writing", logRecord("g.txt", 4), 0, false},
  };
  for (const char* device : {"mass", "host"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(device) + ": " + c.what);
      const std::string folder = std::string(device) + "/d/";
      put(folder + "g.txt", c.text);
      put(std::string(device) + "/other/g.txt", "kept");
      put(folder + "sub/g.txt", "part of the");
      put(folder + "~KXNEW.~KXW", c.record);
      const auto now = std::filesystem::last_write_time(dir + "/" + folder + "~KXNEW.~KXW");
      std::filesystem::last_write_time(dir + "/" + folder + "g.txt", now - std::chrono::seconds(c.fileAgeSeconds));
      char path[kMaxPath + 1];
      ASSERT_GE(resolveDevicePath((std::string(device) + ":/d/~KXNEW.~KXW").c_str(), path), 0);
      EXPECT_EQ(recoverLeftover(path), 1);
      EXPECT_EQ(exists(folder + "g.txt"), !c.partialRemoved);
      EXPECT_FALSE(exists(folder + "~KXNEW.~KXW"));
      EXPECT_EQ(read(std::string(device) + "/other/g.txt"), "kept");
      EXPECT_EQ(read(folder + "sub/g.txt"), "part of the");
    }
  }
  // A file's own record on the stick ("<name>.~KXW") names only that file.
  for (const auto& [record, removed] : {std::pair{logRecord("g.txt"), true}, std::pair{logRecord("h.txt"), false},
                                       std::pair{std::string(), false}}) {
    SCOPED_TRACE("own record: " + (record.empty() ? std::string("empty") : record.substr(7, 5)));
    put("mass/d/g.txt", "part of the");
    put("mass/d/g.txt.~KXW", record);
    char path[kMaxPath + 1];
    ASSERT_GE(resolveDevicePath("mass:/d/g.txt.~KXW", path), 0);
    EXPECT_EQ(recoverLeftover(path), 1);
    EXPECT_EQ(exists("mass/d/g.txt"), !removed);
    EXPECT_FALSE(exists("mass/d/g.txt.~KXW"));
  }
}

// A bulk copy into a folder where an earlier one was stopped: what that one
// left is settled before the first new file, so its record never names the
// new files and no stale marker takes one off later.
// A folder holding a leftover that cannot be settled (the file, its set-
// aside copy and a new copy all at once) is no settled folder: a bulk copy
// over that file is refused rather than writing over what may be its only
// complete text, and other files there are still written.
TEST_F(Replace, ABulkCopyLeavesAFileWhoseLeftoversAreInDoubt) {
  put("host/d/f.txt", "x");
  put("host/d/f.txt.~KXO", "old");
  put("host/d/f.txt.~KXN", "the only new text");
  NewFileLog log;
  char path[kMaxPath + 1];
  ASSERT_GE(resolveDevicePath("host:/d/f.txt", path), 0);
  FileReplacement r;
  EXPECT_LT(beginReplacement(r, path, &log, 3), 0);
  EXPECT_EQ(read("host/d/f.txt"), "x");
  EXPECT_EQ(read("host/d/f.txt.~KXO"), "old");
  EXPECT_EQ(read("host/d/f.txt.~KXN"), "the only new text");
  ASSERT_GE(resolveDevicePath("host:/d/g.txt", path), 0);
  ASSERT_GE(beginReplacement(r, path, &log, 3), 0);
  ASSERT_EQ(writeReplacement(r, "new", 3), 3);
  EXPECT_EQ(finishReplacement(r), 0);
  EXPECT_EQ(closeNewFileLog(log), 0);
  EXPECT_EQ(read("host/d/g.txt"), "new");
}

TEST_F(Replace, ABulkCopySettlesTheFolderBeforeItsFirstNewFile) {
  for (const char* device : {"mass", "host"}) {
    SCOPED_TRACE(device);
    const std::string folder = std::string(device) + "/d/";
    put(folder + "half.bin", "part of");
    put(folder + "~KXNEW.~KXW", logRecord("half.bin", 100));
    const bool stick = std::string(device) == "mass";
    if (stick) put(folder + "b.txt.~KXW", "");  // a marker of an earlier version
    NewFileLog log;
    for (const char* name : {"a.txt", "b.txt"}) {
      char path[kMaxPath + 1];
      ASSERT_GE(resolveDevicePath((std::string(device) + ":/d/" + name).c_str(), path), 0);
      FileReplacement r;
      ASSERT_GE(beginReplacement(r, path, &log, 5), 0);
      ASSERT_EQ(writeReplacement(r, name, 5), 5);
      ASSERT_EQ(finishReplacement(r), 0);
      EXPECT_TRUE(r.created);
    }
    EXPECT_FALSE(exists(folder + "half.bin"));
    if (stick) {
      EXPECT_FALSE(exists(folder + "b.txt.~KXW"));
    }
    // Open for the run, naming the last file, complete: as long as the run
    // wrote, it is never taken off (a Cut takes the source away then).
    EXPECT_EQ(read(folder + "~KXNEW.~KXW"), logRecord("b.txt", 5));
    EXPECT_EQ(closeNewFileLog(log), 0);
    EXPECT_FALSE(exists(folder + "~KXNEW.~KXW"));
    // Nothing is left to take the new files off.
    char path[kMaxPath + 1];
    ASSERT_GE(resolveDevicePath((std::string(device) + ":/d/b.txt").c_str(), path), 0);
    EXPECT_EQ(recoverReplacement(path), 0);
    EXPECT_EQ(read(folder + "a.txt"), "a.txt");
    EXPECT_EQ(read(folder + "b.txt"), "b.txt");
  }
}

// The host's device paths separate with backslashes: each folder keeps
// its own record, naming a plain name.
TEST_F(Replace, ABulkCopyOnTheHostKeepsOneRecordPerFolder) {
  NewFileLog log;
  for (const char* path : {"host:DST\\TREE\\A1.BIN", "host:DST\\TREE\\SUB\\B1.BIN"}) {
    FileReplacement r;
    std::filesystem::create_directories(dir + "/host/DST/TREE/SUB");
    ASSERT_GE(beginReplacement(r, path, &log, 5), 0) << path;
    const std::string folder = std::string(path).substr(5, std::string(path).rfind('\\') - 4);
    std::string pc = "host/" + folder;
    for (char& c : pc)
      if (c == '\\') c = '/';
    const std::string name = std::string(path).substr(std::string(path).rfind('\\') + 1);
    EXPECT_EQ(read(pc + "~KXNEW.~KXW"), logRecord(name, 5)) << "the record beside the file, naming it plainly";
    ASSERT_EQ(writeReplacement(r, "12345", 5), 5);
    ASSERT_EQ(finishReplacement(r), 0);
  }
  EXPECT_FALSE(exists("host/~KXNEW.~KXW"));
  EXPECT_EQ(closeNewFileLog(log), 0);
  EXPECT_FALSE(exists("host/DST/TREE/SUB/~KXNEW.~KXW"));
}

}  // namespace
