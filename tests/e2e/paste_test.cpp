// Copy, cut and the save transfers through the real program on the sample
// console: the pad drives the file menu, the console folder shows the result.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include <fstream>

#include "browser/save_formats/lzari.h"
#include "e2e/run_fixture.h"

using namespace e2e;

namespace {
// Home screen: Circle opens the browser on the device list
// mc0: mc1: hdd0: cdfs: mass: host: MISC.
const char* const kOpen = "wait 3\npress circle\nwait 2\n";
// The file menu on an entry: Copy is its first item, Get Size its last (UP
// wraps to it). On ".", Paste is the first enabled item, then mcPaste and
// psuPaste.
const char* const kCopy = "press r1\nwait 2\npress circle\nwait 2\n";
const char* const kSize = "press r1\nwait 2\npress up\npress circle\nwait 3\n";

bool exists(const std::string& p) { return std::filesystem::exists(p); }

// The " m=ATTR date time" parts of every size line in the trace.
std::vector<std::string> sizeStamps(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t result = line.find("size result = "), m = line.rfind(" m=");
    if (result == std::string::npos || m == std::string::npos || m < result) continue;
    // "m=" four hex digits, then a date and a time.
    std::istringstream parts(line.substr(m + 1));
    std::string attr, date, time;
    if (!(parts >> attr >> date >> time) || attr.size() != 6 ||
        attr.find_first_not_of("0123456789ABCDEF", 2) != std::string::npos ||
        date.find_first_not_of("0123456789.") != std::string::npos ||
        time.find_first_not_of("0123456789:") != std::string::npos)
      continue;
    out.push_back(attr + " " + date + " " + time);
  }
  return out;
}
}  // namespace

TEST(PasteRun, SaveToTheStickWithMcPasteAndBackOntoTheOtherCard) {
  std::string console = makeConsole("mcpaste"), w = tempDir("mcpaste");
  // mc0:/ (.. APPS BASLUS-20001RACE ...): Copy the save and measure it; to
  // mass:/ and mcPaste; there (.. APPS BASLUS-20001RACE ...) Copy it; to
  // mc1:/ and mcPaste; measure what arrived.
  std::string script = std::string(kOpen) + "press circle\nwait 2\npress down\npress down\n" + kCopy + kSize +
                       "press triangle\nwait 2\n" + repeatLines("press down", 4) + "press circle\nwait 2\n" +
                       "press r1\nwait 2\npress down\npress circle\nwait 20\n" + "press down\npress down\n" + kCopy +
                       "press triangle\nwait 2\n" + repeatLines("press up", 3) + "press circle\nwait 2\n" +
                       "press r1\nwait 2\npress down\npress circle\nwait 20\npress down\n" + kSize;
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_EQ(trace.find("Paste Failed"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(console + "/mass/BASLUS-20001RACE/PS2_MC_Backup_Attributes.BUP.bin"), 192u);
  EXPECT_TRUE(exists(console + "/mass/BASLUS-20001RACE/BASLUS-20001RACE"));
  // The same attribute word and modification time on both cards.
  const std::vector<std::string> stamps = sizeStamps(trace);
  // Each size line stays on screen for more than one frame.
  ASSERT_GE(stamps.size(), 2u);
  EXPECT_EQ(stamps.front(), stamps.back());
  EXPECT_NE(trace.find("BASLUS-20001RACE/ pasting"), std::string::npos);
  // A box for the first file of each paste: icon.sys, first on the card,
  // and first again back onto the card (the recorded order, not the
  // stick's, which lists BASLUS-20001RACE first).
  const size_t first = trace.find("Pasting file : icon.sys");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(trace.find("Pasting file : icon.sys", first + 1), std::string::npos);
  EXPECT_EQ(trace.find("Pasting file : BASLUS-20001RACE"), std::string::npos);
}

TEST(PasteRun, PsuOfASaveOnTheStickThenOntoTheOtherCard) {
  std::string console = makeConsole("psupaste"), w = tempDir("psupaste");
  // mc0:/ BISLPM-60002KANA is the fourth entry; psuPaste into mass:/, then
  // Copy the PSU (mass:/ lists folders first: .. APPS DOCS EMPTY MANY PICS,
  // then BASLUS-20009PACK.psu BISLPM-60002KANA.psu) and psuPaste on mc1:/.
  std::string script = std::string(kOpen) + "press circle\nwait 2\n" + repeatLines("press down", 4) + kCopy +
                       "press triangle\nwait 2\n" + repeatLines("press down", 4) + "press circle\nwait 2\n" +
                       "press r1\nwait 2\npress down\npress down\npress circle\nwait 20\n" + repeatLines("press down", 7) +
                       kCopy + "press triangle\nwait 2\n" + repeatLines("press up", 3) + "press circle\nwait 2\n" +
                       "press r1\nwait 2\npress down\npress down\npress circle\nwait 20\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_EQ(trace.find("Paste Failed"), std::string::npos);
  const std::string psu = readFile(console + "/mass/BISLPM-60002KANA.psu");
  // Folder header with three headers after it, ".", "..", icon.sys (964
  // bytes, padded to 1024), SYSDATA (4096 bytes).
  ASSERT_EQ(psu.size(), 512u * 3 + 512 + 1024 + 512 + 4096);
  EXPECT_EQ(psu.substr(64, 17), std::string("BISLPM-60002KANA\0", 17));
  EXPECT_EQ((uint8_t)psu[4], 4);
  EXPECT_EQ(psu.substr(512 + 64, 2), std::string(".\0", 2));
  EXPECT_EQ(psu.substr(1024 + 64, 3), std::string("..\0", 3));
  EXPECT_EQ(psu.substr(1536 + 64, 9), std::string("icon.sys\0", 9));
  EXPECT_EQ(psu.substr(2048 + 964, 60), std::string(60, '\xFF'));
  EXPECT_EQ(psu.substr(3072 + 64, 7), "SYSDATA");
  EXPECT_EQ(psu.substr(3584), std::string(4096, '\x11'));
  // Unpacked on mc1: the list shows the save next to the card's own one.
  EXPECT_NE(trace.find("BISLPM-60002KANA/"), std::string::npos);
  EXPECT_TRUE(exists(console + "/mc1/BISLPM-60002KANA/SYSDATA"));
}

TEST(PasteRun, CutATreeAndAConflictAnsweredBothWays) {
  std::string console = makeConsole("cut"), w = tempDir("cut");
  // mass:/ (.. APPS DOCS ...): Cut DOCS (menu: Copy, Cut), paste it on mc1:/.
  // Then mass:/PICS copied to mc1 twice: a new folder, then the conflict
  // question answered CANCEL, then again with OK.
  std::string toMass = "press triangle\nwait 2\n" + repeatLines("press down", 3) + "press circle\nwait 2\n";
  std::string toMc1 = "press triangle\nwait 2\n" + repeatLines("press up", 3) + "press circle\nwait 2\n";
  std::string ask = "press r1\nwait 2\npress circle\n", paste = ask + "wait 20\n";
  std::string script = std::string(kOpen) + repeatLines("press down", 4) + "press circle\nwait 2\npress down\npress down\n" +
                       "press r1\nwait 2\npress down\npress circle\nwait 2\n" + toMc1 + paste + toMass +
                       repeatLines("press down", 4) + kCopy + toMc1 + paste + ask +
                       "wait 4\npress right\npress circle\nwait 4\n" + ask +
                       "wait 4\npress circle\nwait 20\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_FALSE(exists(console + "/mass/DOCS"));
  EXPECT_TRUE(exists(console + "/mc1/DOCS/README.TXT"));
  EXPECT_TRUE(exists(console + "/mc1/PICS/CHECKER.JPG"));
  EXPECT_NE(trace.find("Name conflict for this folder"), std::string::npos);
  // The CANCEL was the user's choice, not a failure.
  EXPECT_EQ(trace.find("Paste Failed"), std::string::npos);
}

// A MAX Drive save as downloaded: header, CRC and one LZARI stream of the
// files (size, 32-byte name, bytes; entries 8 bytes short of 16-aligned).
std::string maxSave(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  auto le32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)(v >> (8 * i));
    return s;
  };
  auto fixed = [](std::string s, size_t n) {
    s.resize(n, '\0');
    return s;
  };
  std::string body;
  for (const auto& [name, data] : files) {
    body += le32((uint32_t)data.size()) + fixed(name, 32) + data;
    while ((body.size() + 8) % 16) body += '\0';
  }
  const std::vector<uint8_t> packed = packLzari(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  std::string out = "Ps2PowerSave" + le32(0) + fixed(folder, 32) + fixed("Downloaded", 32) +
                    le32((uint32_t)packed.size() + 4) + le32((uint32_t)files.size()) + le32((uint32_t)body.size());
  out.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  const uint32_t crc = (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(out.data()), (uInt)out.size());
  out.replace(12, 4, le32(crc));
  return out;
}

TEST(PasteRun, DownloadedMaxSaveOntoTheOtherCard) {
  std::string console = makeConsole("maxpaste"), w = tempDir("maxpaste");
  std::string icon = "PS2D";
  icon.resize(192, '\0');
  icon += "Downloaded Game";
  icon.resize(964, '\0');
  const std::string data(3000, '\x42');
  std::ofstream(console + "/mass/BZ-SAVE.max", std::ios::binary)
      << maxSave("BESCES-70707", {{"icon.sys", icon}, {"DATA", data}});
  // mass:/ (.. APPS DOCS EMPTY MANY PICS BASLUS-20009PACK.psu BZ-SAVE.max):
  // Copy the MAX file, to mc1:/ and psuPaste.
  std::string script = std::string(kOpen) + repeatLines("press down", 4) + "press circle\nwait 2\n" +
                       repeatLines("press down", 7) + kCopy + "press triangle\nwait 2\n" +
                       repeatLines("press up", 3) + "press circle\nwait 2\n" +
                       "press r1\nwait 2\npress down\npress down\npress circle\nwait 20\n";
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_EQ(trace.find("Paste Failed"), std::string::npos);
  EXPECT_NE(trace.find("BESCES-70707/"), std::string::npos);
  EXPECT_EQ(readFile(console + "/mc1/BESCES-70707/DATA"), data);
  EXPECT_EQ(readFile(console + "/mc1/BESCES-70707/icon.sys"), icon);
}
