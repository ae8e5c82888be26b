// The paste engine on the virtual console: trees between devices, merges,
// moves, metadata onto cards, and every way a paste can fail without losing
// what was there.
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <map>
#include <thread>

#include "browser/file_ops.h"
#include "browser/titles.h"
#include "common/card_image_bytes.h"
#include "paste_console.h"
#include "platform/host/cards/card_image.h"
#include "ui/messages.h"

namespace {
class Paste : public PasteConsoleTest {};

std::string pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 7 + i / 251);
  return s;
}
}  // namespace

TEST(PasteFigures, BufferCapsByDevicePair) {
  const struct {
    const char *dest, *source;
    int cap;
  } cases[] = {
      {"mass:/A/", "mc0:/S/", 50000},   {"mc1:/", "mass:/", 125000},     {"host:/", "mc0:/", 200000},
      {"hdd0:/+P/", "mc0:/", 200000},   {"host:/", "mass:/", 350000},    {"hdd0:/+P/", "mass:/", 500000},
      {"hdd0:/+P/", "host:/", 500000},  {"hdd0:/+P/", "hdd0:/+Q/", 1048576}, {"hdd0:/+P/", "cdfs:/", 1048576},
  };
  for (const auto& c : cases) EXPECT_EQ(pasteBufferCap(c.dest, c.source), c.cap) << c.dest << " <- " << c.source;
}

TEST(PasteFigures, ProgressTexts) {
  resetMessageTable();
  ProgressFigures f;
  f.name = "DATA";
  // The first box of a file: nothing measured yet.
  f.remaining = 1500;
  progressSample(f, 0, 0, 1500);
  f.written = 0;
  f.averageSpeed = -1;
  char text[1024];
  formatProgress(text, sizeof text, f);
  EXPECT_STREQ(text,
               "Pasting file : DATA\nRemainSize : 1 Kbytes\nCurrent Speed: Unknown\nRemainTime : Unknown\n\n"
               "Written Total: 0 Kbytes\nAverage Speed: Unknown");
  progressSample(f, 0, 5, 1500);
  EXPECT_EQ(f.speed, 0);
  EXPECT_EQ(f.remainTime, -1);

  const struct {
    uint64_t bytes, elapsed, remaining;
    const char* speed;
    const char* time;
  } samples[] = {
      {1000, 1000, 59000, "1000 bytes/sec", "59 sec"},
      {1024, 1000, 60 * 1024, "1024 bytes/sec", "1 m 0 sec"},
      {2048, 1000, 3725ull * 2048, "2 Kbytes/sec", "1 h 2 m 5 sec"},
      {3000, 1000, 3000ull * 3599, "2 Kbytes/sec", "59 m 59 sec"},
      {10, 0, 100, "Unknown", "Unknown"},
      {1, 5000, 100, "0 bytes/sec", "Unknown"},
  };
  for (const auto& s : samples) {
    ProgressFigures g;
    g.name = "F";
    g.remaining = s.remaining;
    progressSample(g, s.bytes, s.elapsed, s.remaining);
    g.written = 5 * 1024 + 1023;
    g.averageSpeed = 4096;
    formatProgress(text, sizeof text, g);
    EXPECT_NE(std::strstr(text, (std::string("Current Speed: ") + s.speed + "\n").c_str()), nullptr) << text;
    EXPECT_NE(std::strstr(text, (std::string("RemainTime : ") + s.time + "\n").c_str()), nullptr) << text;
    EXPECT_NE(std::strstr(text, "Written Total: 5 Kbytes\nAverage Speed: 4 Kbytes/sec"), nullptr) << text;
  }
  f.remaining = 1024;
  formatProgress(text, sizeof text, f);
  EXPECT_NE(std::strstr(text, "RemainSize : 1024 bytes\n"), nullptr);
  f.remaining = 1025;
  formatProgress(text, sizeof text, f);
  EXPECT_NE(std::strstr(text, "RemainSize : 1 Kbytes\n"), nullptr);
}

TEST(PasteFigures, OneSpellingPerPath) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"mass:/Dir/File", "mass0:/DIR/file", true},  {"host:dir/", "host:/dir/", true},
      {"host:/a\\b", "host:/a/b/", true},            {"MC0:/S//x", "mc0:/S/./x", true},
      {"mc0:/Save", "mc0:/SAVE", false},             {"host:/a", "host:/A", false},
      {"mc0:/S", "mc1:/S", false},                   {"hdd0:/+P/a", "hdd0:/+P/a/", true},
  };
  for (const auto& c : cases) {
    char x[kMaxPath + 1], y[kMaxPath + 1];
    ASSERT_TRUE(canonicalPath(c.a, x, sizeof x));
    ASSERT_TRUE(canonicalPath(c.b, y, sizeof y));
    EXPECT_EQ(std::strcmp(x, y) == 0, c.same) << c.a << " / " << c.b;
  }
}

TEST_F(Paste, TreeBetweenEveryWritableDevice) {
  put("mc0:/SAVE/a.bin", pattern(1500));
  put("mc0:/SAVE/SUB/b.bin", pattern(300000));
  put("mc0:/SAVE/SUB/DEEP/empty", "");
  clip("mc0:/", {"SAVE"});
  const char* hops[][2] = {{"mc0:/", "mass:/"}, {"mass:/", "host:/"}, {"host:/", "hdd0:/+DATA/"}, {"hdd0:/+DATA/", "mc1:/"}};
  for (auto& hop : hops) {
    clip(hop[0], {"SAVE"});
    ASSERT_EQ(paste(hop[1], kPastePlain), 0) << hop[0] << " -> " << hop[1] << " " << message_;
    const std::string to = hop[1];
    EXPECT_EQ(get(to + "SAVE/a.bin"), pattern(1500)) << to;
    EXPECT_EQ(get(to + "SAVE/SUB/b.bin"), pattern(300000)) << to;
    EXPECT_EQ(get(to + "SAVE/SUB/DEEP/empty"), "") << to;
  }
  // The copies leave nothing beside them.
  EXPECT_FALSE(pcExists("mass/SAVE/a.bin.~KXN"));
  // A file from the host gets the plain file attributes and the card's own times.
  const CardFileInfo onCard = record("mc1:/SAVE/a.bin");
  EXPECT_EQ(onCard.attributes, kCardFileAttributes);
  // The progress box told the sizes as it went.
  EXPECT_TRUE(traced("RemainSize : 1 Kbytes"));
  EXPECT_TRUE(traced("Pasting file : b.bin"));
}

TEST_F(Paste, CardTimesAndAttributesTravelCardToCard) {
  makeSave("mc0:/BESLES-12345");
  clip("mc0:/", {"BESLES-12345"});
  auto freeClusters = [] {
    int type = 0, freeCount = 0, formatted = 0, r = 0;
    mcGetInfo(1, 0, &type, &freeCount, &formatted);
    mcSync(&r);
    return freeCount;
  };
  const int before = freeClusters();
  ASSERT_EQ(paste("mc1:/", kPastePlain), 0);
  // One cluster for icon.sys, two for DATA, at least one for the folder.
  EXPECT_LE(freeClusters(), before - 4);
  for (const char* name : {"", "/icon.sys", "/DATA"}) {
    const CardFileInfo a = record(std::string("mc0:/BESLES-12345") + name);
    const CardFileInfo b = record(std::string("mc1:/BESLES-12345") + name);
    EXPECT_TRUE(sameTime(a.created, b.created)) << name;
    EXPECT_TRUE(sameTime(a.modified, b.modified)) << name;
    EXPECT_EQ(a.attributes, b.attributes) << name;
  }
  EXPECT_EQ(record("mc1:/BESLES-12345/DATA").attributes, 0x8417);
}

TEST_F(Paste, MergeOrKeepOnAFolderConflict) {
  put("mass:/SRC/T/new.txt", "new");
  put("mass:/SRC/T/same.txt", "fresh");
  clip("mass:/SRC/", {"T"});
  // Every device swaps a replaced file in its own way.
  for (const std::string to : {"host:/", "mc1:/", "hdd0:/+DATA/", "mass:/"}) {
    put(to + "T/same.txt", "stale");
    put(to + "T/other.txt", "kept");
    trace_.clear();
    // CANCEL: nothing changes, and the user's own choice is no failure.
    EXPECT_EQ(paste(to, kPastePlain, "wait 2\npress right\npress circle"), -1) << to;
    EXPECT_STREQ(message_, "");
    EXPECT_TRUE(traced("Name conflict for this folder"));
    EXPECT_TRUE(traced("Undefined (Not a gamesave)"));
    EXPECT_EQ(get(to + "T/same.txt"), "stale") << to;
    EXPECT_FALSE(has(to + "T/new.txt")) << to;
    // OK merges: the file of the same name is replaced, the others stay.
    EXPECT_EQ(paste(to, kPastePlain, "wait 2\npress circle"), 0) << to;
    EXPECT_EQ(get(to + "T/same.txt"), "fresh") << to;
    EXPECT_EQ(get(to + "T/other.txt"), "kept") << to;
    EXPECT_EQ(get(to + "T/new.txt"), "new") << to;
    EXPECT_FALSE(has(to + "T/same.txt.~KXN")) << to;
  }
}

TEST_F(Paste, CutMovesAndEmptiesTheClipboard) {
  put("hdd0:/+DATA/TREE/x/y.bin", pattern(70000));
  put("hdd0:/+DATA/single", "one");
  clip("hdd0:/+DATA/", {"TREE", "single"}, true);
  ASSERT_EQ(paste("mass:/", kPastePlain), 0) << message_;
  EXPECT_EQ(get("mass:/TREE/x/y.bin"), pattern(70000));
  EXPECT_EQ(get("mass:/single"), "one");
  EXPECT_FALSE(has("hdd0:/+DATA/single"));
  EXPECT_TRUE(list("hdd0:/+DATA/").size() == 1u);  // only ".."
  EXPECT_EQ(gBrowser.clipboardCount, 0);
}

TEST_F(Paste, PasteRenameTakesTheTypedNameOrTheOwn) {
  put("mass:/A/file.txt", "abc");
  clip("mass:/A/", {"file.txt"});
  // The keyboard opens with its caret before the extension on the cell "A":
  // type it, OK with START. Then cancelled: the entry's own name.
  EXPECT_EQ(paste("host:/", kPasteRename, "wait 2\npress circle\npress start\npress circle\nwait 2"), 0);
  EXPECT_EQ(get("host:/fileA.txt"), "abc");
  EXPECT_EQ(paste("host:/", kPasteRename, "wait 2\npress triangle\nwait 2\npress triangle\nwait 2"), 0);
  EXPECT_EQ(get("host:/file.txt"), "abc");
}

TEST_F(Paste, RefusedBeforeAnythingIsWritten) {
  put("mass:/DIR/IN/f", "x");
  // Into the same folder, also spelled differently.
  clip("mass:/DIR/", {"IN"});
  EXPECT_EQ(paste("mass:/DIR/", kPastePlain), -1);
  EXPECT_EQ(paste("mass0:/dir/", kPastePlain), -1);
  // Into itself or below itself.
  clip("mass:/", {"DIR"});
  EXPECT_EQ(paste("mass:/DIR/IN/", kPastePlain), -1);
  EXPECT_EQ(paste("mass:/dir/", kPastePlain), -1);
  EXPECT_STREQ(message_, "Paste Failed");
  EXPECT_FALSE(pcExists("mass/DIR/IN/DIR"));
  // The other relation is no loop: a folder pasted into a folder above its
  // own goes there.
  clip("mass:/DIR/", {"IN"});
  EXPECT_EQ(paste("mass:/", kPastePlain), 0) << message_;
  EXPECT_EQ(get("mass:/IN/f"), "x");
  // The host's two spellings of one folder.
  put("host:/H/f", "y");
  clip("host:/", {"H"}, true);
  EXPECT_EQ(paste("host:", kPastePlain), -1);
  EXPECT_EQ(get("host:/H/f"), "y");
}

TEST_F(Paste, TooDeepATreeFailsCleanly) {
  std::string folder = "mass:/";
  for (int i = 0; i < kTransferLevels + 2; ++i) folder += "d/";
  put(folder + "leaf", "z");
  clip("mass:/", {"d"});
  EXPECT_EQ(paste("host:/", kPastePlain), -1);
  EXPECT_STREQ(message_, "Paste Failed");
}

// A failing file never takes the old file's place and leaves no copy.
TEST_F(Paste, FailuresKeepTheOldDestinationFile) {
  const std::string big = pattern(200000);
  put("mc0:/S/big.bin", big);
  put("mass:/S/big.bin", "old contents");
  clip("mc0:/", {"S"});
  struct Case {
    const char* what;
    const char* config;
    const char* script;
    int failAllocations;
  } cases[] = {
      {"read error in the third chunk", "read_error=mc0:/S/big.bin@120000\n", "wait 2\npress circle", 0},
      {"full stick", "mass_size_mb=0\n", "wait 2\npress circle", 0},
      // CANCEL raises the question and answers it, whichever chunk sees it.
      {"cancel at a chunk", "", "wait 2\npress circle\nwait 1\npress cross\nwait 1\npress cross\nwait 1\npress cross", 0},
      {"no buffer at all", "", "wait 2\npress circle", 2},
  };
  for (const Case& c : cases) {
    restart(c.config);
    gPasteFailAllocations = c.failAllocations;
    trace_.clear();
    EXPECT_EQ(paste("mass:/", kPastePlain, c.script), -1) << c.what;
    EXPECT_EQ(get("mass:/S/big.bin"), "old contents") << c.what;
    EXPECT_FALSE(pcExists("mass/S/big.bin.~KXN")) << c.what;
    if (std::string(c.what) == "cancel at a chunk") {
      EXPECT_TRUE(traced("Continue transfer ?"));
    }
  }
  // The fallback buffer is slower, not a failure.
  restart("");
  gPasteFailAllocations = 1;
  EXPECT_EQ(paste("mass:/", kPastePlain, "wait 2\npress circle"), 0);
  EXPECT_EQ(get("mass:/S/big.bin"), big);
}

// A run of several files that stops in its last one: a file that was on the
// destination keeps its old or its new content, also once the run has
// replaced it. A failure takes back the new files the run made; a cancel
// keeps what arrived, and only the file under way is gone.
TEST_F(Paste, AStoppedRunKeepsTheFilesThatWereThere) {
  put("mc0:/S/a.bin", "new a");
  put("mc0:/S/n.bin", "new n");
  put("mc0:/S/z.bin", pattern(850000));
  clip("mc0:/", {"S"});
  struct Case {
    const char* what;
    const char* config;
    const char* script;
    bool keepsArrived;
  } cases[] = {
      {"read error in the last file", "read_error=mc0:/S/z.bin@120000\n", "wait 2\npress circle", false},
      {"cancel in the last file", "",
       // The question comes in the last file, whose box is up by then.
       "wait 2\npress circle\nwait 3\npress circle\npress cross", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(c.config);
    trace_.clear();
    put("mass:/S/a.bin", "old a");
    EXPECT_EQ(paste("mass:/", kPastePlain, c.script), -1);
    const std::string a = get("mass:/S/a.bin");
    EXPECT_TRUE(a == "old a" || a == "new a") << a;
    EXPECT_EQ(get("mass:/S/n.bin"), c.keepsArrived ? "new n" : "<none>");
    if (c.keepsArrived) {
      EXPECT_TRUE(traced("Continue transfer ?"));
    }
    EXPECT_FALSE(has("mass:/S/z.bin"));
    std::filesystem::remove_all(dir_ + "/mass/S");
  }
}

// The last step of a replacement failing (no room on the stick for the
// longer file besides its copy, a rename on the host or a partition) fails
// the paste, and the old file stays.
TEST_F(Paste, AFailedSwapFailsThePasteAndKeepsTheOldFile) {
  put("mc0:/S/big.bin", pattern(600000));
  clip("mc0:/", {"S"});
  struct Case {
    const char* to;
    const char* config;
    const char* message;
  } cases[] = {
      {"mass:/", "mass_size_mb=1\n", "Paste Failed: no room on the device"},
      // The device answers an I/O error: it failed the change.
      {"host:/", "rename_error=big.bin.~KXN\n", "Paste Failed: the destination is damaged"},
      {"hdd0:/+DATA/", "rename_error=big.bin.~KXN\n", "Paste Failed: the destination is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    restart(c.config);
    const std::string to = c.to;
    put(to + "S/big.bin", "old contents");
    EXPECT_EQ(paste(to, kPastePlain, "wait 2\npress circle"), -1);
    EXPECT_STREQ(message_, c.message);
    EXPECT_EQ(get(to + "S/big.bin"), "old contents");
  }
}

// A folder that cannot be listed is no empty folder: on a card image whose
// folder counts more entries than its clusters hold, and on the stick and
// the host when the folder went away after it was chosen, the paste fails
// with its reason and makes nothing.
TEST_F(Paste, AFolderThatCannotBeListedOnACardTheStickOrTheHostFailsThePaste) {
  const CardDateTime made{0, 0, 0, 9, 1, 3, 2024};
  const std::string good = cardImageWith({{"SAVE/DATA", "data", made}}, made);
  ASSERT_FALSE(good.empty());
  std::vector<uint8_t> bytes(good.begin(), good.end());
  storage::CardImage card;
  ASSERT_TRUE(storage::imageLoad(card, bytes));
  card.store = [](size_t, size_t) { return 0; };
  storage::ImageLookup save;
  ASSERT_EQ(storage::imageResolve(card, {"SAVE"}, save), 0);
  save.entry.setLength(40);  // one cluster holds two
  ASSERT_EQ(storage::imageStoreEntry(card, save.ref, save.entry), 0);
  std::ofstream(dir_ + "/card.ps2", std::ios::binary).write(reinterpret_cast<const char*>(card.raw.data()),
                                                            (std::streamsize)card.raw.size());
  struct Case {
    const char* from;
    const char* folder;
    const char* pcFolder;  // removed after the clip; "" keeps it
    const char* to;
  } cases[] = {
      {"mc1:/", "SAVE", "", "mass:/"},
      {"mass:/", "GONE", "/mass/GONE", "host:/"},
      {"host:/", "GONE", "/host/GONE", "mass:/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    restart("mc1 = card.ps2\n");
    if (*c.pcFolder) put(std::string(c.from) + c.folder + "/a.txt", "a");
    clip(c.from, {c.folder});
    if (*c.pcFolder) std::filesystem::remove_all(dir_ + c.pcFolder);
    EXPECT_EQ(paste(c.to, kPastePlain), -1);
    EXPECT_EQ(std::string(message_), std::string("Paste Failed: ") + messageText(kMsgDamagedSource));
    std::vector<FileEntry> list(kFolderListMax);
    const int n = readDirectory(c.to, list.data(), kFolderListMax);
    for (int i = 0; i < n; ++i) EXPECT_STRNE(list[(size_t)i].name, c.folder) << "made in " << c.to;
  }
}

// A replacement on a nearly full stick needs room for its copy and for the
// growth, not for the new file twice: 1.2 MiB over 1 MiB with 1.5 MiB free.
TEST_F(Paste, ALongerFileOnANearlyFullStickNeedsRoomForTheGrowthOnly) {
  const std::string longer = pattern(1258291);
  put("mc0:/S/big.bin", longer);
  clip("mc0:/", {"S"});
  restart("mass_size_mb=3\n");
  put("mass:/S/big.bin", std::string(1 << 20, 'o'));
  put("mass:/filler", std::string(1 << 19, 'f'));
  EXPECT_EQ(paste("mass:/", kPastePlain, "wait 2\npress circle"), 0) << message_;
  EXPECT_TRUE(get("mass:/S/big.bin") == longer);
  EXPECT_FALSE(has("mass:/S/big.bin.~KXR"));
}

// A source that fails part-way through a tree: the run removes every file
// and folder it made, also those of the clipboard's earlier entries, and
// nothing that was there before. A Cut keeps what it moved before the
// failing entry.
TEST_F(Paste, AFailedCopyRemovesWhatItMade) {
  put("mc0:/SRC/a.bin", pattern(70000));
  put("mc0:/SRC/SUB/b.bin", pattern(1000));
  put("mc0:/SRC/SUB/DEEP/c.bin", pattern(200000));
  put("mc0:/SRC/z.bin", "z");
  restart("read_error=mc0:/SRC/SUB/DEEP/c.bin@100000\n");
  auto tree = [this](const std::string& relative) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ + "/" + relative)) {
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().string().substr(dir_.size())] =
          e.is_directory() ? "<folder>" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  };
  const std::string partition = storage::partitionFolder("+DATA").substr(dir_.size() + 1);
  for (const auto& [to, pc] : {std::pair<std::string, std::string>{"mass:/", "mass"}, {"hdd0:/+DATA/", partition}}) {
    SCOPED_TRACE(to);
    // Into a folder that is there already, beside what it holds.
    put(to + "T/old.txt", "there before");
    put(to + "KEEP/k.txt", "kept");
    const auto before = tree(pc);
    clip("mc0:/SRC/", {"a.bin", "SUB", "z.bin"});
    EXPECT_EQ(paste(to + "T/", kPastePlain), -1);
    EXPECT_STREQ(message_, "Paste Failed: the source is damaged");
    EXPECT_EQ(tree(pc), before);
    clip("mc0:/SRC/", {"a.bin", "SUB", "z.bin"}, true);
    EXPECT_EQ(paste(to + "T/", kPastePlain), -1);
    auto moved = before;
    moved["/" + pc + "/T/a.bin"] = pattern(70000);
    EXPECT_EQ(tree(pc), moved);
    EXPECT_FALSE(has("mc0:/SRC/a.bin"));
    EXPECT_EQ(get("mc0:/SRC/SUB/b.bin"), pattern(1000));
    EXPECT_EQ(get("mc0:/SRC/z.bin"), "z");
    put("mc0:/SRC/a.bin", pattern(70000));
  }
}

TEST_F(Paste, CancelAtTheLastChunkAndAFullCard) {
  // Seventeen chunks of 50000 bytes onto the stick: a box at the first and
  // again at the last, once a frame's worth of copying has passed. The
  // question comes at the last one and is answered CANCEL.
  put("mc0:/S/big.bin", pattern(850000));
  clip("mc0:/S/", {"big.bin"});
  EXPECT_EQ(paste("mass:/", kPastePlain, "wait 4\npress circle\npress cross"), -1);
  EXPECT_TRUE(traced("Continue transfer ?"));
  EXPECT_TRUE(traced("RemainSize : 48 Kbytes"));
  EXPECT_FALSE(has("mass:/big.bin"));
  // A card fills up in the middle of a save: the failed run takes back what
  // it wrote, the source stays.
  put("mass:/HUGE/part1", pattern(4000000));
  put("mass:/HUGE/part2", pattern(5000000));
  clip("mass:/", {"HUGE"}, true);
  EXPECT_EQ(paste("mc1:/", kPastePlain), -1);
  EXPECT_FALSE(has("mc1:/HUGE/part1"));
  EXPECT_FALSE(has("mc1:/HUGE/part2"));
  EXPECT_EQ(list("mc1:/"), (std::vector<std::string>{".."}));
  EXPECT_EQ(get("mass:/HUGE/part1"), pattern(4000000));
  EXPECT_EQ(get("mass:/HUGE/part2"), pattern(5000000));
  EXPECT_EQ(gBrowser.clipboardCount, 1);
}

// Where the destination's free space is known, a paste whose files alone
// are larger is refused before its first byte, with both sizes; a user's
// CANCEL is no failure to report.
TEST_F(Paste, APasteThatCannotFitSaysSoBeforeWriting) {
  put("mass:/HUGE/part1", pattern(4000000));
  put("mass:/HUGE/part2", pattern(5000000));
  put("mc1:/SAVE/keep", "kept");
  clip("mass:/", {"HUGE"});
  EXPECT_EQ(paste("mc1:/SAVE/", kPastePlain), -1);
  EXPECT_STREQ(message_, "Paste Failed: no room on the device (8.6MB needed, 7.8MB free)");
  EXPECT_EQ(paste("mc1:/SAVE/", kPasteRename), -1);
  EXPECT_EQ(list("mc1:/SAVE/"), (std::vector<std::string>{"..", "keep"}));
  // What fits is not refused: one part goes.
  clip("mass:/HUGE/", {"part1"});
  EXPECT_EQ(paste("mc1:/SAVE/", kPastePlain), 0) << message_;
  EXPECT_EQ(get("mc1:/SAVE/part1"), pattern(4000000));
  // CANCEL at the transfer's question: no "Paste Failed".
  put("mc0:/S/big.bin", pattern(850000));
  clip("mc0:/S/", {"big.bin"});
  EXPECT_EQ(paste("mass:/", kPastePlain, "wait 4\npress circle\npress cross"), -1);
  EXPECT_TRUE(traced("Continue transfer ?"));
  EXPECT_STREQ(message_, "");
}

TEST_F(Paste, AFullStickInTheMiddleOfALargeFile) {
  restart("mass_size_mb=30\n");
  const std::string fifty(50 << 20, 'f');
  putPc(storage::partitionFolder("+DATA").substr(dir_.size() + 1) + "/big", fifty);
  put("mass:/big", "the old file");
  clip("hdd0:/+DATA/", {"big"});
  EXPECT_EQ(paste("mass:/", kPastePlain), -1);
  EXPECT_EQ(get("mass:/big"), "the old file");
  EXPECT_FALSE(pcExists("mass/big.~KXN"));
}

// A stick filled a little more at each step (512 KiB) before a paste that
// replaces files growing and shrinking: whatever the step, every file holds
// its old or its new content, and nothing of the replacement is left.
TEST_F(Paste, ANearlyFullStickLosesNothingAtAnyStep) {
  const struct {
    const char* name;
    size_t oldSize, newSize;
  } files[] = {{"A.BIN", 600000, 1200000}, {"B.BIN", 900000, 800000}, {"C.BIN", 100000, 300000}};
  const size_t capacity = 4 << 20, olds = 600000 + 900000 + 100000;
  int pasted = 0, failed = 0;
  for (size_t filler = 0; filler + olds <= capacity; filler += 512 << 10) {
    SCOPED_TRACE("filler " + std::to_string(filler));
    restart("mass_size_mb=4\n");
    std::filesystem::remove_all(dir_ + "/mass");
    std::filesystem::create_directories(dir_ + "/mass");
    for (const auto& f : files) {
      put(std::string("hdd0:/+DATA/T/") + f.name, std::string(f.newSize, 'n'));
      put(std::string("mass:/T/") + f.name, std::string(f.oldSize, 'o'));
    }
    if (filler) put("mass:/FILLER", std::string(filler, 'f'));
    clip("hdd0:/+DATA/", {"T"});
    const int result = paste("mass:/", kPastePlain, "wait 2\npress circle");
    result == 0 ? ++pasted : ++failed;
    for (const auto& f : files) {
      const std::string now = get(std::string("mass:/T/") + f.name);
      if (result == 0) {
        EXPECT_EQ(now, std::string(f.newSize, 'n')) << f.name;
      } else {
        EXPECT_TRUE(now == std::string(f.oldSize, 'o') || now == std::string(f.newSize, 'n'))
            << f.name << " holds " << now.size() << " bytes";
      }
    }
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/mass/T"))
      EXPECT_EQ(e.path().filename().string().find(".~KX"), std::string::npos) << e.path();
  }
  EXPECT_GT(pasted, 0);
  EXPECT_GT(failed, 0);
}

// A first-generation card keeps its saves as files in its root: they are
// listed with their titles, counted in the free figure, and go to the stick
// and back byte for byte.
TEST_F(Paste, FirstGenerationCardRootSavesTravel) {
  std::string save(8192, '\0');
  save[0] = 'S', save[1] = 'C';
  std::memcpy(save.data() + 4, "Old Save", 8);
  const std::string other = std::string("SC\0\0Second", 10) + std::string(8182, '2');
  putPc("mc1/BASLUS-00001", save);
  putPc("mc1/BASLUS-00002", other);
  restart("mc1_type = 1\n");
  std::vector<std::string> listed = list("mc1:/");
  EXPECT_EQ(listed, (std::vector<std::string>{"..", "BASLUS-00001", "BASLUS-00002"}));
  FileEntry first = entryIn("mc1:/", "BASLUS-00001");
  char title[kTitleBytes + 1] = {};
  ASSERT_GE(readGameTitle("mc1:/", first, title), 0);
  EXPECT_STREQ(title, "Old Save");
  int type = 0, freeCount = 0, formatted = 0, r = 0;
  mcGetInfo(1, 0, &type, &freeCount, &formatted);
  mcSync(&r);
  EXPECT_EQ(freeCount, 13);  // fifteen blocks less the two saves'

  clip("mc1:/", {"BASLUS-00001", "BASLUS-00002"});
  makeFolders("mass:/FG");
  ASSERT_GE(paste("mass:/FG/", 0), 0) << message_;
  EXPECT_EQ(get("mass:/FG/BASLUS-00001"), save);
  removeFile("mc1:/BASLUS-00001");
  EXPECT_FALSE(has("mc1:/BASLUS-00001"));
  clip("mass:/FG/", {"BASLUS-00001"});
  ASSERT_GE(paste("mc1:/", 0), 0) << message_;
  EXPECT_EQ(get("mc1:/BASLUS-00001"), save);
  EXPECT_EQ(get("mc1:/BASLUS-00002"), other);
}

// Links inside a device never turn Delete, Cut or Paste against the files they
// point at: a deleted folder's link goes itself, and nothing is written
// through a link, so a Cut whose destination is its own folder by another
// name keeps its file.
TEST_F(Paste, LinksNeverTurnDeleteOrCutAgainstOtherFiles) {
  for (const std::string device : {"mass:/", "hdd0:/+DATA/"}) {
    SCOPED_TRACE(device);
    const std::string pc = device == "mass:/" ? "mass" : "hdd0/+DATA";
    put(device + "DOCS/NOTES.TXT", "notes");
    put(device + "AAA/OWN.TXT", "own");
    std::filesystem::create_directory_symlink("../DOCS", dir_ + "/" + pc + "/AAA/LINK");
    std::filesystem::create_directory_symlink("DOCS", dir_ + "/" + pc + "/BLINK");
    EXPECT_EQ(list((device + "AAA/").c_str()), (std::vector<std::string>{"..", "LINK", "OWN.TXT"}));
    // Delete the folder holding a link: the link goes, its folder stays whole.
    FileEntry aaa = entryIn(device, "AAA");
    EXPECT_GE(deleteEntry(device.c_str(), aaa), 0);
    EXPECT_FALSE(pcExists(pc + "/AAA"));
    EXPECT_EQ(get(device + "DOCS/NOTES.TXT"), "notes");
    // Cut a file, paste it into the same folder reached through a link.
    clip(device + "DOCS/", {"NOTES.TXT"}, true);
    EXPECT_LT(paste(device + "BLINK/", kPastePlain), 0);
    EXPECT_EQ(get(device + "DOCS/NOTES.TXT"), "notes");
  }
}

// A folder on the way swapped for a link to the outside, over and over,
// while a paste runs through it: whatever the paste manages, it never
// writes outside the device nor copies an outside file in.
TEST_F(Paste, AFolderFlippedToALinkDuringAPasteNeverLeadsOutside) {
  const std::string outside = makeTempFolder("outside");
  ASSERT_FALSE(outside.empty());
  std::ofstream(outside + "/F00.TXT", std::ios::binary) << "OUTSIDE";
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    put(std::string("mass:/SRC/T/") + name, "inside");
  }
  makeFolders("mass:/DST");
  std::filesystem::create_directory_symlink(outside, dir_ + "/mass/OUT");
  std::filesystem::create_directory_symlink(outside, dir_ + "/mass/SRC/OUT");
  clip("mass:/SRC/", {"T"});
  const std::string a = dir_ + "/mass/DST", b = dir_ + "/mass/OUT";
  const std::string c = dir_ + "/mass/SRC/T", d = dir_ + "/mass/SRC/OUT";
  for (int run = 0; run < 20; ++run) {
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
      while (!stop) {
        renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        renameat2(AT_FDCWD, c.c_str(), AT_FDCWD, d.c_str(), RENAME_EXCHANGE);
      }
    });
    paste("mass:/DST/", kPastePlain);
    stop = true;
    flipper.join();
    // The real folders back in their places, and the copy gone for the next run.
    if (std::filesystem::is_symlink(a)) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    if (std::filesystem::is_symlink(c)) renameat2(AT_FDCWD, c.c_str(), AT_FDCWD, d.c_str(), RENAME_EXCHANGE);
    ASSERT_FALSE(std::filesystem::is_symlink(a));
    std::filesystem::remove_all(a + "/T");
  }
  std::vector<std::string> outsideNames;
  for (const auto& e : std::filesystem::directory_iterator(outside)) outsideNames.push_back(e.path().filename());
  EXPECT_EQ(outsideNames, std::vector<std::string>{"F00.TXT"});
  std::ifstream in(outside + "/F00.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OUTSIDE");
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ + "/mass")) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(f), {}), "OUTSIDE") << e.path();
  }
  std::filesystem::remove_all(outside);
}
