// The real program on memory-card images and disc images: settings read from
// an image card, a disc image launched with {disc}, a save packed off an
// image card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/disc_witness.h"
#include "e2e/run_fixture.h"
#include "platform/host/cards/card_image.h"

using namespace e2e;

namespace {

// An image card holding one file at mc0:/BOOT/<name>.
std::string cardWith(const std::string& name, const std::string& data) {
  // Formats a blank card image in memory, adds a BOOT folder under its root and the file inside
  // that folder, then writes the data at offset 0. The whole raw image comes back as a string
  // ready for writeFile.
  storage::CardImage c;
  c.spare = true;
  // One timestamp serves the format and both entries, so every entry on the card carries the same
  // time.
  CardDateTime t{0, 0, 0, 12, 1, 3, 2026};
  storage::imageFormat(c, t);
  storage::ImageRef boot, file;
  storage::imageCreate(c, storage::imageRootRef(c), "BOOT", true, t, boot);
  storage::imageCreate(c, boot, name, false, t, file);
  // The results of these image calls are not checked, so a failed step shows up only later, as a
  // missing config line in the trace.
  storage::imageWrite(c, file, 0, reinterpret_cast<const uint8_t*>(data.data()), (uint32_t)data.size());
  return std::string(c.raw.begin(), c.raw.end());
}

}  // namespace

TEST(MediaRun, SettingsComeFromAnImageCard) {
  std::string console = makeConsole("imagecard"), w = tempDir("imagecard");
  writeFile(console + "/card.ps2",
            cardWith("KESTRELUX.CNF", "CNF_version = 3\r\nMenu_Title = Settings on an image card\r\n"
                                      "LK_Cross_E1 = MISC/FileBrowser\r\n"));
  // The image is named relative to the console folder, and this line maps it to mc0:, so the file
  // above becomes mc0:/BOOT/KESTRELUX.CNF.
  addToConfig(console, "mc0 = card.ps2\n");
  // No start path is passed, so the trace must show the settings found on the card, not in a start
  // folder.
  Result r = runKestrelux(console, "wait 10\n", "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("Loaded Config (mc0:/BOOT/KESTRELUX.CNF)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Settings on an image card"), std::string::npos) << trace;
}

TEST(MediaRun, DiscImageStartsThroughTheExecCommandWithItsPath) {
  // Without genisoimage no disc image can be built, so the test is skipped instead of failing.
  if (std::system("command -v genisoimage >/dev/null 2>&1") != 0) GTEST_SKIP() << "genisoimage is not installed";
  std::string console = makeConsole("iso"), w = tempDir("iso"), tree = tempDir("iso-tree");
  writeFile(tree + "/EE.ELF", mipsElf());
  writeFile(tree + "/SYSTEM.CNF", "BOOT2 = cdrom0:\\EE.ELF;1\r\nVER = 1.00\r\n");
  ASSERT_EQ(run("genisoimage -quiet -o '" + console + "/game.iso' '" + tree + "'").status, 0);
  // The disc folder goes: only the image can answer.
  std::filesystem::remove_all(console + "/cdrom0");
  // Because the folder is gone, the launch can only be served by reading the ISO through this
  // mapping.
  addToConfig(console, "cdrom0 = game.iso\n");
  writeFile(console + "/mass/APPS/KESTRELUX.CNF", "CNF_version = 3\r\nLK_Triangle_E1 = MISC/PS2Disc\r\n");
  // The echo shows what the exec command receives: {path} becomes the BOOT2 entry from SYSTEM.CNF
  // and {disc} the host path of the image.
  Result r = runKestrelux(console, "wait 3\npress triangle\nwait 30\n",
                          "--start-path mass:/APPS/BOOT.ELF --exec-cmd 'echo RAN {path} DISC={disc}'", w);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("RAN cdrom0:\\EE.ELF;1 DISC=" + console + "/game.iso"), std::string::npos) << r.output;
}

// The same launch from the disc kept compressed: a CHD and a CSO made by
// the outside tools from the same ISO.
TEST(MediaRun, WitnessCompressedDiscImagesStartThroughTheExecCommand) {
  if (std::system("command -v genisoimage >/dev/null 2>&1") != 0) GTEST_SKIP() << "genisoimage is not installed";
  const std::string chdman = discWitness("chdman"), maxcso = discWitness("maxcso");
  // The skip message names chdman when it is missing, and maxcso otherwise.
  if (chdman.empty() || maxcso.empty()) GTEST_SKIP() << discWitnessMissing(chdman.empty() ? "chdman" : "maxcso");
  std::string tree = tempDir("packed-tree"), isoDir = tempDir("packed-iso");
  writeFile(tree + "/EE.ELF", mipsElf());
  writeFile(tree + "/SYSTEM.CNF", "BOOT2 = cdrom0:\\EE.ELF;1\r\nVER = 1.00\r\n");
  const std::string iso = isoDir + "/game.iso";
  ASSERT_EQ(run("genisoimage -quiet -o '" + iso + "' '" + tree + "'").status, 0);
  // Each pair holds the output file name and a command that still lacks its quoted output path,
  // which the loop appends.
  const std::pair<std::string, std::string> kinds[] = {
      {"game.chd", "'" + chdman + "' createdvd -f -i '" + iso + "' -o "},
      {"game.cso", "'" + maxcso + "' --quiet --format=cso2 '" + iso + "' -o "},
  };
  for (const auto& [file, command] : kinds) {
    // Each kind gets a fresh console, so the cdrom0 mapping and the removed disc folder from one
    // pass do not carry over to the next.
    std::string console = makeConsole("packed"), w = tempDir("packed");
    const Result made = run(command + "'" + console + "/" + file + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    std::filesystem::remove_all(console + "/cdrom0");
    addToConfig(console, "cdrom0 = " + file + "\n");
    writeFile(console + "/mass/APPS/KESTRELUX.CNF", "CNF_version = 3\r\nLK_Triangle_E1 = MISC/PS2Disc\r\n");
    Result r = runKestrelux(console, "wait 3\npress triangle\nwait 30\n",
                            "--start-path mass:/APPS/BOOT.ELF --exec-cmd 'echo RAN {path} DISC={disc}'", w);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("RAN cdrom0:\\EE.ELF;1 DISC=" + console + "/" + file), std::string::npos)
        << file << ": " << r.output;
  }
}

TEST(MediaRun, PsuPasteOfASaveOnAnImageCardOntoTheStick) {
  std::string console = makeConsole("imagepsu"), w = tempDir("imagepsu");
  // The sample's image card holds the same save as mc1/.
  addToConfig(console, "mc1 = mc1.ps2\n");
  // With the mc1 folder removed, only the image card can list the save that the script copies.
  std::filesystem::remove_all(console + "/mc1");
  // Device list mc0: mc1: hdd0: cdfs: mass:; on mc1:/ (.. BASLUS-20004PUZZ)
  // Copy the save, then psuPaste it into mass:/.
  std::string script = "wait 3\npress circle\nwait 2\npress down\npress circle\nwait 2\npress down\n"
                       "press r1\nwait 2\npress circle\nwait 2\n"
                       "press triangle\nwait 2\n" + repeatLines("press down", 3) + "press circle\nwait 2\n" +
                       "press r1\nwait 2\npress down\npress down\npress circle\nwait 20\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_EQ(trace.find("Paste Failed"), std::string::npos) << trace;
  const std::string psu = readFile(console + "/mass/BASLUS-20004PUZZ.psu");
  // Folder header, ".", "..", icon.sys (964 bytes padded to 1024), PUZZ.DAT.
  ASSERT_EQ(psu.size(), 512u * 3 + 512 + 1024 + 512 + 2048) << trace;
  // The first header holds the folder name at offset 64, NUL-terminated.
  EXPECT_EQ(psu.substr(64, 17), std::string("BASLUS-20004PUZZ\0", 17));
  // PUZZ.DAT's data starts at 5632 − 2048 = 3584 and runs to the end of the file, all 0x01 bytes.
  EXPECT_EQ(psu.substr(3584), std::string(2048, '\x01'));
}
