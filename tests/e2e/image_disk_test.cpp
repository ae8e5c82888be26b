// The sample console with its hard disk as an image file (hdd0.raw): the
// files inside its partitions browsed, measured, deleted, pasted both ways,
// launched, edited and viewed through the real program, and what it left
// read back from the image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_fixture.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/disks/pfs_image.h"

using namespace e2e;

namespace {
// Home screen: Circle is the sample's FileBrowser key. The device list is
// mc0: mc1: hdd0: cdfs: mass: host: MISC.
const char* const kOpen = "wait 3\npress circle\nwait 2\n";
// PathPad entry 01 is hdd0:/+DATA/SAVES/.
const char* const kToSaves = "press r2\nwait 2\npress down\npress circle\nwait 2\n";
const char* const kCopy = "press r1\nwait 2\npress circle\nwait 2\n";

std::string imageConsole(const std::string& tag) {
  std::string console = makeConsole(tag);
  addToConfig(console, "hdd0 = hdd0.raw\n");
  return console;
}

// A file inside a partition of the image, read with the file-system library
// itself: its contents, or "<missing>" / "<error N>".
std::string inImage(const std::string& console, const std::string& partition, const std::vector<std::string>& names) {
  using namespace storage;
  HddImage img;
  img.fd = ::open((console + "/hdd0.raw").c_str(), O_RDONLY);
  if (img.fd < 0) return "<no image>";
  img.sectors = (uint64_t)lseek(img.fd, 0, SEEK_END) / 512;
  ApaTable t;
  std::string out;
  int r = apaScan(img, t);
  int i = r < 0 ? -1 : t.find(partition);
  PfsVolume v;
  PfsLookup at;
  PfsInode n;
  if (i < 0) {
    out = "<no partition>";
  } else if ((r = pfsMount(img, apaSpans(t, t.entries[(size_t)i]), v)) < 0 || (r = pfsResolve(v, names, at)) < 0) {
    out = "<error " + std::to_string(r) + ">";
  } else if (!at.exists) {
    out = "<missing>";
  } else if ((r = pfsReadInode(v, at.ref, n)) < 0) {
    out = "<error " + std::to_string(r) + ">";
  } else if (n.folder()) {
    out = "<folder>";
  } else {
    out.resize(n.size);
    if (pfsReadFile(v, n, 0, out.data(), (uint32_t)out.size()) < 0) out = "<unreadable>";
  }
  ::close(img.fd);
  return out;
}
}  // namespace

TEST(ImageDisk, BrowseMeasureAndDeleteInsideAPartition) {
  std::string console = imageConsole("img-delete"), w = tempDir("img-delete");
  ASSERT_EQ(inImage(console, "+DATA", {"TREE", "A", "B", "two.txt"}), std::string(2000, '2'));
  // Into SAVES, up to +DATA/ (.. DOCS PICS SAVES TREE), down twice to TREE;
  // Get Size is the last item (UP wraps to it); then Delete and OK.
  std::string script = std::string(kOpen) + kToSaves + "screenshot saves\npress triangle\nwait 2\npress down\n"
                       "press r1\nwait 2\npress up\npress circle\nwait 3\n"
                       "press r1\nwait 2\npress down\npress down\npress circle\nwait 2\npress circle\nwait 5\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Path: hdd0:/+DATA/SAVES/"), std::string::npos);
  EXPECT_NE(trace.find("BASLUS-20001RACE/"), std::string::npos);
  EXPECT_NE(trace.find("size result = 2.9KB m=8427 "), std::string::npos) << trace.substr(trace.size() > 4000 ? trace.size() - 4000 : 0);
  EXPECT_NE(trace.find("TREE/ deleting"), std::string::npos);
  EXPECT_EQ(inImage(console, "+DATA", {"TREE"}), "<missing>");
  EXPECT_EQ(inImage(console, "+DATA", {"DOCS", "README.TXT"}), "Files on the hard disk.\r\n");
}

TEST(ImageDisk, ASaveFromTheCardToThePartitionAndBackOntoTheOtherCard) {
  std::string console = imageConsole("img-save"), w = tempDir("img-save");
  // mc0:/ (.. APPS BASLUS-20001RACE ...): Copy the save; to +DATA/ through
  // SAVES, up to "..", mcPaste; there Copy it (the cursor is back on the
  // pasted save after up-up-down); to mc1:/ and mcPaste.
  std::string toData = std::string(kToSaves) + "press triangle\nwait 2\n" + repeatLines("press up", 4);
  std::string script = std::string(kOpen) + "press circle\nwait 2\npress down\npress down\n" + kCopy + toData +
                       "press r1\nwait 2\npress down\npress circle\nwait 20\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  std::string trace = readFile(w + "/trace.txt");
  EXPECT_EQ(trace.find("Paste Failed"), std::string::npos);
  EXPECT_NE(trace.find("BASLUS-20001RACE/ pasting"), std::string::npos);
  EXPECT_EQ(inImage(console, "+DATA", {"BASLUS-20001RACE", "PS2_MC_Backup_Attributes.BUP.bin"}).size(), 192u);
  std::string save = readFile(console + "/mc0/BASLUS-20001RACE/BASLUS-20001RACE");
  ASSERT_FALSE(save.empty());
  EXPECT_TRUE(inImage(console, "+DATA", {"BASLUS-20001RACE", "BASLUS-20001RACE"}) == save);

  // And back: +DATA/ lists .. BASLUS-20001RACE DOCS ...; Copy it, leave to
  // the device list (the cursor lands on hdd0:), up to mc1:, mcPaste.
  std::string w2 = tempDir("img-save-back");
  script = std::string(kOpen) + toData + "press down\n" + kCopy + "press triangle\nwait 2\npress triangle\nwait 2\n" +
           "press up\npress circle\nwait 2\n" + "press r1\nwait 2\npress down\npress circle\nwait 20\n";
  r = runKestrelux(console, script, "", w2);
  ASSERT_EQ(r.status, 0) << r.output;
  trace = readFile(w2 + "/trace.txt");
  EXPECT_EQ(trace.find("Paste Failed"), std::string::npos);
  EXPECT_TRUE(readFile(console + "/mc1/BASLUS-20001RACE/BASLUS-20001RACE") == save) << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
}

TEST(ImageDisk, TheSampleKeyLaunchesTheProgramInsideThePartition) {
  std::string console = imageConsole("img-launch"), w = tempDir("img-launch");
  // The sample's Square key is hdd0:/+APPS/TOOLS/HELLO.ELF.
  Result r = runKestrelux(console, "wait 3\npress square\nwait 30\n", "", w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("loader: start \"host:HELLO.ELF\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nhost:HELLO.ELF\n"), std::string::npos) << r.output;
}

TEST(ImageDisk, ATextInsideAPartitionIsEditedAndSaved) {
  std::string console = imageConsole("img-edit"), w = tempDir("img-edit");
  const std::string before = inImage(console, "+DATA", {"DOCS", "README.TXT"});
  // The editor (L2), Open: hdd0:, then +DATA (the sixth partition in disk
  // order, after the five system ones), DOCS, README.TXT; type one
  // character, Save.
  std::string script = "wait 5\npress l2\nwait 10\npress down\npress circle\nwait 5\n" + repeatLines("press down", 2) +
                       "press circle\nwait 5\n" + repeatLines("press down", 6) + "press circle\nwait 5\n" +
                       "press down\npress circle\nwait 5\npress down\npress circle\nwait 5\n" +
                       "press select\npress circle\npress select\nwait 2\npress r1\nwait 3\n" + repeatLines("press down", 3) +
                       "press circle\nwait 10\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string after = inImage(console, "+DATA", {"DOCS", "README.TXT"});
  EXPECT_EQ(after.size(), before.size() + 1) << after;
  EXPECT_NE(after.find("Files on the hard disk."), std::string::npos) << after;
  // Nothing of the replacement is left beside it.
  EXPECT_EQ(inImage(console, "+DATA", {"DOCS", "README.TXT.~KXN"}), "<missing>");
  EXPECT_EQ(inImage(console, "+DATA", {"DOCS", "README.TXT.~KXO"}), "<missing>");
}

TEST(ImageDisk, APictureInsideAPartitionIsViewed) {
  std::string console = imageConsole("img-view"), w = tempDir("img-view");
  // The viewer (R3): hdd0:, +DATA, PICS (.. DOCS PICS ...), then the picture.
  std::string script = "wait 10\npress r3\nwait 3\n" + repeatLines("press down", 2) + "press circle\nwait 3\n" +
                       repeatLines("press down", 6) + "press circle\nwait 3\n" + repeatLines("press down", 2) +
                       "press circle\nwait 3\npress down\npress circle\nwait 20\nscreenshot picture\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("GRADIENT.JPG"), std::string::npos);
  EXPECT_NE(trace.find("Picture: GRADIENT.JPG"), std::string::npos) << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
}
