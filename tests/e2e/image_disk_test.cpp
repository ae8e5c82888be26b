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

#include "common/image_partition.h"
#include "common/witness_tool.h"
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
std::string inImage(const std::string& console, const std::string& partition, const std::vector<std::string>& names,
                    const std::string& file = "hdd0.raw") {
  using namespace storage;
  ImagePartition p;
  PfsLookup at;
  PfsInode n;
  int r = p.open(console + "/" + file, partition);
  if (r == -2) return "<no partition>";
  if (r < 0 || (r = pfsResolve(p.vol, names, at)) < 0) return "<error " + std::to_string(r) + ">";
  if (!at.exists) return "<missing>";
  if ((r = pfsReadInode(p.vol, at.ref, n)) < 0) return "<error " + std::to_string(r) + ">";
  if (n.folder()) return "<folder>";
  std::string out(n.size, '\0');
  if (pfsReadFile(p.vol, n, 0, out.data(), (uint32_t)out.size()) < 0) return "<unreadable>";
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
  // The line names the partition and the file the program came from.
  EXPECT_NE(r.output.find("from partition \"hdd0:+APPS\" file \"pfs0:/TOOLS/HELLO.ELF\"\n"), std::string::npos)
      << r.output;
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

// A console whose disk is a fresh 8 GB image (their driver refuses the
// sample's 40 GB one) with +DATA holding an empty SAVES folder.
std::string smallImageConsole(const std::string& tag) {
  using namespace storage;
  std::string console = makeConsole(tag);
  std::filesystem::remove(console + "/hdd0.raw");
  addToConfig(console, "hdd0 = small.raw\n");
  ImagePartition p;
  PfsRef saves;
  EXPECT_EQ(makeImageWithPartition(console + "/small.raw", 8, "+DATA", 512, 1767225600, p), 0);
  EXPECT_EQ(pfsCreate(p.vol, p.vol.root, "SAVES", true, 1767225600, saves), 0);
  return console;
}

// psuPaste both ways with a partition of the image: a card save packed into
// +DATA, then that PSU and one their driver put there unpacked onto mc1.
// Their driver reads back the PSU we wrote.
TEST(ImageDisk, PsuFilesPackedIntoThePartitionAndUnpackedOntoTheOtherCard) {
  const std::string pfsshell = witnessTool("pfsshell-run", "KX_PFSSHELL");
  std::string console = smallImageConsole("img-psu"), w = tempDir("img-psu");
  const std::string theirPsu = readFile(console + "/mass/BASLUS-20009PACK.psu");
  ASSERT_FALSE(theirPsu.empty());
  if (!pfsshell.empty()) {
    Ran put = runTool("cd '" + console + "/mass' && '" + pfsshell + "' '" + console +
                      "/small.raw' 'mount +DATA' 'put BASLUS-20009PACK.psu'");
    ASSERT_EQ(put.status, 0) << put.output;
  }
  // mc0:/ (.. APPS BASLUS-20001RACE BESLES-00003PS1 BISLPM-60002KANA): Copy
  // the fourth; to +DATA/ through SAVES, up to "..", psuPaste. +DATA/ then
  // lists .. SAVES [BASLUS-20009PACK.psu] BISLPM-60002KANA.psu: Copy the
  // last, out to the device list, up to mc1:, psuPaste; then the same with
  // BASLUS-20009PACK.psu when it is there.
  const std::string toData = std::string(kToSaves) + "press triangle\nwait 2\n" + repeatLines("press up", 4);
  const std::string toMc1 = "press triangle\nwait 2\npress triangle\nwait 2\npress up\npress circle\nwait 2\n";
  const std::string psuPaste = "press r1\nwait 2\npress down\npress down\npress circle\nwait 20\n";
  const int theirs = pfsshell.empty() ? 0 : 1;
  std::string script = std::string(kOpen) + "press circle\nwait 2\n" + repeatLines("press down", 4) + kCopy + toData +
                       psuPaste + repeatLines("press down", 2 + theirs) + kCopy + toMc1 + psuPaste;
  if (theirs) script += toData + repeatLines("press down", 2) + kCopy + toMc1 + psuPaste;
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_EQ(trace.find("Paste Failed"), std::string::npos);

  // The PSU in the partition: folder header with three headers after it,
  // ".", "..", icon.sys (964 bytes, padded to 1024), SYSDATA (4096 bytes).
  const std::string psu = inImage(console, "+DATA", {"BISLPM-60002KANA.psu"}, "small.raw");
  ASSERT_EQ(psu.size(), 512u * 3 + 512 + 1024 + 512 + 4096) << psu.substr(0, 40);
  EXPECT_EQ(psu.substr(64, 17), std::string("BISLPM-60002KANA\0", 17));
  EXPECT_EQ((uint8_t)psu[4], 4);
  EXPECT_EQ(psu.substr(1536 + 64, 9), std::string("icon.sys\0", 9));
  EXPECT_EQ(psu.substr(2048 + 964, 60), std::string(60, '\xFF'));
  EXPECT_EQ(psu.substr(3072 + 64, 7), "SYSDATA");
  const std::string sysdata = readFile(console + "/mc0/BISLPM-60002KANA/SYSDATA");
  EXPECT_TRUE(psu.substr(3584) == sysdata);
  // Unpacked on mc1 from the partition.
  EXPECT_TRUE(readFile(console + "/mc1/BISLPM-60002KANA/SYSDATA") == sysdata);
  EXPECT_TRUE(readFile(console + "/mc1/BISLPM-60002KANA/icon.sys") == readFile(console + "/mc0/BISLPM-60002KANA/icon.sys"));
  if (pfsshell.empty()) GTEST_SKIP() << "pfsshell-run not found (set KX_PFSSHELL to its path): their side not checked";

  // Theirs: the PSU they put unpacked whole (SAVE.DAT, 5000 bytes, after the
  // icon's header and its 1024 bytes), and the one we wrote read back by them.
  EXPECT_TRUE(readFile(console + "/mc1/BASLUS-20009PACK/SAVE.DAT") == theirPsu.substr(512 * 4 + 1024 + 512, 5000));
  EXPECT_EQ(readFile(console + "/mc1/BASLUS-20009PACK/icon.sys").size(), 964u);
  const std::string out = tempDir("img-psu-get");
  Ran get = runTool("cd '" + out + "' && '" + pfsshell + "' '" + console + "/small.raw' 'mount +DATA' 'get BISLPM-60002KANA.psu' 'ls -l'");
  ASSERT_EQ(get.status, 0) << get.output;
  EXPECT_EQ(get.output.find("(!)"), std::string::npos) << get.output;
  EXPECT_TRUE(readFile(out + "/BISLPM-60002KANA.psu") == psu);
}

// Closing the window (the power button) during a copy into the image stops
// the paste as CANCEL would, takes back what it made, then switches off:
// no hidden partial copy is left in the partition.
TEST(ImageDisk, PowerDuringACopyLeavesNoPartialFile) {
  std::string console = imageConsole("img-power"), w = tempDir("img-power");
  std::filesystem::create_directories(console + "/mass/AAA");
  writeFile(console + "/mass/AAA/BIG.BIN", std::string(48 << 20, 'b'));
  // mass: is the fifth device; AAA comes first there, BIG.BIN first inside.
  const std::string script = std::string(kOpen) + repeatLines("press down", 4) + "press circle\nwait 2\n" +
                             "press down\npress circle\nwait 2\npress down\n" + kCopy + kToSaves +
                             "press r1\nwait 2\npress circle\nwait 3\npower\nwait 200\n";
  Result r = runKestrelux(console, script, "", w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("the console was switched off"), std::string::npos) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("BIG.BIN pasting"), std::string::npos);
  for (const char* name : {"BIG.BIN", "BIG.BIN.~KXN", "~KXNEW.~KXW"})
    EXPECT_EQ(inImage(console, "+DATA", {"SAVES", name}).substr(0, 9), "<missing>") << name;
}
