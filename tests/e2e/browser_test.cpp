// The file browser driven through the real program on the sample console:
// the launch key opens it, the pad walks, and the console folder shows what
// it did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {
// Home screen: Circle is the sample's FileBrowser key. The device list is
// mc0: mc1: hdd0: cdfs: mass: host: MISC.
const char* const kOpen = "wait 3\npress circle\nwait 2\n";

bool exists(const std::string& p) { return std::filesystem::exists(p); }

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

TEST(Browser, WalkIntoACardFolderAndBackShowTitlesAndMark) {
  std::string console = makeFolderDiskConsole("walk"), w = tempDir("walk");
  // mc0: is sorted APPS BASLUS-20001RACE ...: into BASLUS-20001RACE and up
  // again, then titles on (L1), then two marks.
  Result r = runKestrelux(console,
                          std::string(kOpen) + "press circle\nwait 2\npress down\npress down\npress circle\nwait 2\n"
                                               "press triangle\nwait 2\nscreenshot back\npress l1\nwait 3\n"
                                               "screenshot titles\npress cross\npress cross\npress cross\nwait 3\nscreenshot marks\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Path: mc0:/BASLUS-20001RACE/"), std::string::npos);
  // Back in mc0:/ the cursor row (colour 3) is the folder we came from.
  EXPECT_NE(trace.find("0x00000060 BASLUS-20001RACE/"), std::string::npos);
  // Titles: the ASCII one and the full-width ones from icon.sys and the PS1
  // save, drawn as the save's own bytes.
  EXPECT_NE(trace.find("Racer 2/"), std::string::npos);
  EXPECT_NE(trace.find("\\x82r\\x82\\x81\\x82\\x8D\\x82\\x90\\x82\\x8C\\x82\\x85"), std::string::npos);
  EXPECT_NE(trace.find("\\x82q\\x82d\\x82s\\x82q\\x82n"), std::string::npos);  // RETRO
  EXPECT_NE(trace.find("TitleOFF"), std::string::npos);
  // Two marks in the last picture (the mark key skips "..").
  const std::string last = trace.substr(trace.rfind("frame "));
  EXPECT_EQ(count(last, " *\n"), 2u) << last;
  EXPECT_TRUE(exists(w + "/titles.png"));
}

TEST(Browser, NewFolderOnTheStickWithTheNameKeyboard) {
  std::string console = makeFolderDiskConsole("newdir"), w = tempDir("newdir");
  // mass:/ with ".." under the cursor: the menu opens on New Dir, the only
  // item that makes sense there. Type "A", "B", then OK.
  Result r = runKestrelux(console,
                          std::string(kOpen) + repeatLines("press down", 4) +
                              "press circle\nwait 2\npress r1\nwait 2\npress circle\nwait 2\npress circle\n"
                              "press right\npress circle\npress start\npress circle\nwait 3\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(exists(console + "/mass/AB"));
  EXPECT_NE(readFile(w + "/trace.txt").find("Created folder: AB"), std::string::npos);
}

TEST(Browser, RenameOnTheHostAndOnAPartition) {
  std::string console = makeFolderDiskConsole("rename"), w = tempDir("rename");
  // host: (list file at the root): .. TOOLS TOOLS/HELLO.ELF README.TXT; into
  // TOOLS; HELLO.ELF; menu Copy Cut Delete Rename; erase "HELLO", type "HI".
  std::string script = std::string(kOpen) + repeatLines("press down", 5) +
                       "press circle\nwait 2\npress down\npress circle\nwait 2\npress down\npress r1\nwait 2\n" +
                       repeatLines("press down", 3) + "press circle\nwait 2\n" + repeatLines("press cross", 5) +
                       repeatLines("press right", 7) + "press circle\npress right\npress circle\npress start\npress circle\n"
                       "wait 3\n";
  // PathPad entry 01 is hdd0:/+DATA/SAVES/: rename the save folder there,
  // erasing "RACE" and typing "X" (one row down, ten columns right).
  script += "press r2\nwait 2\npress down\npress circle\nwait 2\npress down\npress r1\nwait 2\n" +
            repeatLines("press down", 3) + "press circle\nwait 2\n" + repeatLines("press cross", 4) + "press down\n" +
            repeatLines("press right", 10) + "press circle\npress start\npress circle\nwait 3\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(exists(console + "/host/TOOLS/HI.ELF"));
  EXPECT_FALSE(exists(console + "/host/TOOLS/HELLO.ELF"));
  EXPECT_TRUE(exists(console + "/hdd0/+DATA/SAVES/BASLUS-20001X/icon.sys"));
  EXPECT_FALSE(exists(console + "/hdd0/+DATA/SAVES/BASLUS-20001RACE"));
}

TEST(Browser, SizeThenDeleteOfAFolderTree) {
  std::string console = makeFolderDiskConsole("delete"), w = tempDir("delete");
  ASSERT_TRUE(exists(console + "/hdd0/+DATA/TREE/A/B/two.txt"));
  // PathPad 01 into SAVES, up to +DATA/ (.. DOCS SAVES TREE), down to TREE;
  // Get Size is the last item (UP wraps to it); then Delete and OK.
  std::string script = std::string(kOpen) +
                       "press r2\nwait 2\npress down\npress circle\nwait 2\npress triangle\nwait 2\npress down\n"
                       "press r1\nwait 2\npress up\npress circle\nwait 3\n"
                       "press r1\nwait 2\npress down\npress down\npress circle\nwait 2\npress circle\nwait 5\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("size result = 2.9KB m=8427 "), std::string::npos);
  EXPECT_NE(trace.find(" TREE/\ntext 272 216 0x00000000 Delete ?"), std::string::npos);
  EXPECT_NE(trace.find("TREE/ deleting"), std::string::npos);
  EXPECT_FALSE(exists(console + "/hdd0/+DATA/TREE"));
  EXPECT_TRUE(exists(console + "/hdd0/+DATA/DOCS/README.TXT"));
}

TEST(Browser, LaunchesTheProgramChosenInIt) {
  std::string console = makeFolderDiskConsole("launch"), w = tempDir("launch");
  Result r = runKestrelux(console,
                          std::string(kOpen) + "press circle\nwait 2\npress down\npress circle\nwait 2\n"
                                               "press down\npress circle\nwait 30\n",
                          "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("loader: start \"mc0:/APPS/HELLO.ELF\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nmc0:/APPS/HELLO.ELF\n"), std::string::npos) << r.output;
}
