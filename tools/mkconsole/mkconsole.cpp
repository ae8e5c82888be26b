// Writes the sample console folder that `make run` and the end-to-end tests
// start on. Everything is made through the virtual console's own services,
// so the cards, the disk and their files are exactly what the services read.
//
//   mkconsole OUTDIR [--hello PATH] [--kanji PATH]
//
// --hello names the small program copied wherever the sample holds an
// executable (default: hello-elf beside this tool); --kanji the kanji font
// put in the launcher's folder (default: ELISA100.FNT beside this tool; none
// when it is missing).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "tools/jpeg_writer/jpeg_writer.h"

#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/filexio.h"
#include "platform/hdd.h"
#include "platform/host/disks/apa_image.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/mcserv.h"

namespace {

// main writes this body three times, and hostResetConsole follows each write. The first has no
// disk line, so the hdd0/ folder is used. The second adds "hdd0 = hdd0.raw" while the image is
// filled. The last is followed by kConsoleDisk, which the sample keeps.
const char* const kConsoleCfg =
    "# The virtual console. Every entry is optional.\n"
    "# region = ntsc | pal\n"
    "region = ntsc\n"
    "# The disc in the drive (cdrom0/): none | ps1cd | ps2cd | ps2dvd\n"
    "disc = ps2dvd\n"
    "# What is in the card slots and the drive: a folder (the default is the\n"
    "# folder of that name) or a file. mc1.ps2 is an 8 MB memory-card image with\n"
    "# the same save as mc1/, sample.iso an ISO 9660 image of cdrom0/ (the\n"
    "# drive also reads .cso/.zso and CHD v5 images, told apart by content):\n"
    "# mc1 = mc1.ps2\n"
    "# cdrom0 = sample.iso\n"
    "# Memory-card types of slots 1 and 2 (mc0/, mc1/): 1 first generation, 2 standard\n"
    "mc0_type = 2\n"
    "mc1_type = 2\n"
    "# The internal hard disk: yes | no, and its size in MB when it is formatted anew\n"
    "hdd = yes\n"
    "hdd_size_mb = 40960\n";

// The disk the sample starts with: the image, as the emulator keeps one.
const char* const kConsoleDisk =
    "# The hard disk: hdd0.raw is a raw hard-disk image as the emulator keeps it\n"
    "# (DEV9hdd.raw), 40 GB sparse, with system partitions, +APPS, +DATA, two\n"
    "# HDLoader games and a partition whose header is damaged; the browser, the\n"
    "# editor, the viewer and launch keys work on the files inside its partitions.\n"
    "hdd0 = hdd0.raw\n"
    "# The folder disk hdd0/ (a partition table and one folder per partition) instead:\n"
    "# hdd0 = hdd0\n";

// The tail is always written last, after any disk lines.
const char* const kConsoleCfgTail =
    "# Programs built for this PC that a launch path names start only when this\n"
    "# says yes: without it, content on cards, discs or sticks cannot run PC code.\n"
    "native_programs = yes\n"
    "# A fixed start for the console's clock (Japan time) makes runs repeatable:\n"
    "# clock = 2026-01-01 09:00:00\n";

// Counts every step that failed. Building goes on past a failure so that the other steps still
// run, and main returns 1 at the end when the count is not zero.
int failures = 0;

// Only negative results count. Callers turn boolean outcomes into 0 or -1 so that those outcomes
// are reported here too.
void check(int result, const std::string& what) {
  if (result < 0) {
    fprintf(stderr, "mkconsole: %s failed (%d)\n", what.c_str(), result);
    ++failures;
  }
}

// A missing or unreadable file yields an empty string. main relies on this: an empty program falls
// back to stubElf, and an empty font fails the size check and is not written.
std::string readPcFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeConsoleFile(const std::string& consolePath, const std::string& data) {
  // Paths that begin with "pfs" go through the extended file service, and every other device
  // (mc0:, mass:, host:) goes through the plain one. The descriptor is closed by the same service
  // that opened it.
  bool extended = consolePath.compare(0, 3, "pfs") == 0;
  // Truncate makes a repeated write replace the file instead of leaving old bytes behind it.
  int fd = extended ? xioOpen(consolePath.c_str(), kFioWrite | kFioCreate | kFioTruncate)
                    : fioOpen(consolePath.c_str(), kFioWrite | kFioCreate | kFioTruncate);
  check(fd, "create " + consolePath);
  if (fd < 0) return;
  int n = extended ? xioWrite(fd, data.data(), (int)data.size()) : fioWrite(fd, data.data(), (int)data.size());
  // A short write counts as a failure just as a failed open does.
  if (n != (int)data.size()) check(-1, "write " + consolePath);
  extended ? xioClose(fd) : fioClose(fd);
}

void cardFolder(int port, const char* path) {
  // mcMkDir only queues the request. mcSync waits for it and stores its result in r, which check
  // then reports.
  mcMkDir(port, 0, path);
  int r = 0;
  mcSync(&r);
  check(r, std::string("card folder ") + path);
}

// An "icon.sys" of a save: its title (Shift-JIS, at most 64 bytes) at 0xC0.
std::string iconSys(const std::string& title, int lineBreak) {
  // The record is zero-filled, so every field not set here is zero. The title is cut at 64 bytes.
  // The callers' break values fall between characters: 14 for "Sample" in full width (12 bytes)
  // plus a full-width space (2 bytes), so the break lands before "Racer 2".
  std::string s(964, '\0');
  memcpy(s.data(), "PS2D", 4);
  s[6] = (char)lineBreak;
  memcpy(s.data() + 0xC0, title.data(), std::min<size_t>(title.size(), 64));
  memcpy(s.data() + 0x104, "list.ico", 8);
  memcpy(s.data() + 0x144, "copy.ico", 8);
  memcpy(s.data() + 0x184, "del.ico", 7);
  return s;
}

// A first-generation save: "SC", then the title at offset 4, 8192 bytes.
std::string firstGenerationSave(const std::string& title) {
  // The record is zero-filled to 8192 bytes, and the title is cut at 64 bytes, as in iconSys.
  std::string s(8192, '\0');
  s[0] = 'S';
  s[1] = 'C';
  s[2] = 0x11;
  s[3] = 1;
  memcpy(s.data() + 4, title.data(), std::min<size_t>(title.size(), 64));
  return s;
}

// Full-width Shift-JIS letters and digits for plain ASCII text.
std::string fullWidth(const std::string& ascii) {
  // Each letter or digit becomes two bytes with lead byte 0x82: 'A' becomes 82 60, 'a' becomes 82
  // 81 and '0' becomes 82 4F. Any other character, punctuation included, becomes the full-width
  // space, so the output is always twice the length of the input.
  std::string out;
  for (char c : ascii) {
    if (c >= 'A' && c <= 'Z') {
      out += '\x82';
      out += (char)(0x60 + (c - 'A'));
    } else if (c >= 'a' && c <= 'z') {
      out += '\x82';
      out += (char)(0x81 + (c - 'a'));
    } else if (c >= '0' && c <= '9') {
      out += '\x82';
      out += (char)(0x4F + (c - '0'));
    } else {
      out += "\x81\x40";  // full-width space
    }
  }
  return out;
}

std::string samplePicture(int width, int height, int seed) {
  std::vector<uint8_t> pixels((size_t)width * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[((size_t)y * width + x) * 3];
      // Red rises from left to right and green from top to bottom. For example, x 100 in a width
      // of 320 gives 100 * 255 / 320 = 79.
      p[0] = (uint8_t)(x * 255 / width);
      p[1] = (uint8_t)(y * 255 / height);
      // Blue alternates between 200 and 60 in 32-pixel squares. seed 1 swaps which squares are
      // bright.
      p[2] = (uint8_t)(((x / 32 + y / 32 + seed) % 2) ? 200 : 60);
    }
  std::vector<uint8_t> jpeg = writeJpeg(pixels.data(), width, height, 3, 85);
  return std::string(jpeg.begin(), jpeg.end());
}

// A photograph-like scene: a sky darkening upwards, a sun, two rows of hills
// and grain, so that the viewer's resampling shows on something natural.
// style 0 day, 1 dusk, 2 night sea.
std::vector<uint8_t> scenePixels(int width, int height, int style) {
  std::vector<uint8_t> pixels((size_t)width * height * 3);
  // The generator is seeded by style, so each style's grain is the same on every run. It advances
  // once per pixel in row order, so a different size gives a different pattern.
  uint32_t grain = 12345u + (uint32_t)style;
  // The sun moves with the style. For 1280 x 720 at style 1 it sits at (640, 288) with radius 0.08
  // * 720 = 57.6.
  const double sunX = width * (0.3 + 0.2 * style), sunY = height * (0.3 + 0.1 * style);
  const double sunR = std::min(width, height) * 0.08;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double fx = (double)x / width, fy = (double)y / height;
      double r, g, b;
      if (style == 1) {
        r = 90 + 160 * fy; g = 40 + 90 * fy; b = 110 - 40 * fy;
      } else if (style == 2) {
        r = 10 + 30 * fy; g = 20 + 40 * fy; b = 60 + 80 * fy;
      } else {
        r = 90 + 100 * fy; g = 150 + 70 * fy; b = 235 - 10 * fy;
      }
      const double dx = x - sunX, dy = y - sunY, d2 = dx * dx + dy * dy;
      if (d2 < sunR * sunR) {
        r = 255; g = style == 2 ? 250 : 225; b = style == 2 ? 235 : 120;
      } else {
        // The glow falls off with the squared distance. At twice the radius, d2 is 4 R², so glow
        // is 0.75 and red gains 45. d2 cannot be zero here, because the sun's centre takes the
        // branch above.
        const double glow = sunR * sunR * 3 / d2;
        r += 60 * glow; g += 45 * glow; b += 10 * glow;
      }
      // far and near are hill heights as fractions of the image height. Rows below near become the
      // dark foreground hill, and rows between far and near are only dimmed.
      const double far = 0.62 + 0.06 * std::sin(fx * 7 + style) + 0.03 * std::sin(fx * 23);
      const double near = 0.78 + 0.08 * std::sin(fx * 4 + 1.5 + style) + 0.02 * std::sin(fx * 41);
      if (fy > near) {
        // The foreground darkens towards the bottom: with near at 0.78, the last row has shade 1 -
        // 0.22 * 1.2 = 0.736.
        const double shade = 1 - (fy - near) * 1.2;
        r = (style == 2 ? 20 : 50) * shade; g = (style == 2 ? 50 : 120) * shade; b = (style == 2 ? 90 : 40) * shade;
      } else if (fy > far) {
        r = r * 0.45 + 20; g = g * 0.5 + 30; b = b * 0.55 + 20;
      }
      grain = grain * 1103515245u + 12345u;
      // The noise ranges from -8 to 8.
      const double n = (double)((grain >> 16) % 17) - 8;
      uint8_t* p = &pixels[((size_t)y * width + x) * 3];
      // Clamping keeps the glow's overshoot and the noise within a byte.
      p[0] = (uint8_t)std::clamp(r + n, 0.0, 255.0);
      p[1] = (uint8_t)std::clamp(g + n, 0.0, 255.0);
      p[2] = (uint8_t)std::clamp(b + n, 0.0, 255.0);
    }
  return pixels;
}

std::string scenePicture(int width, int height, int style, bool progressive = false) {
  std::vector<uint8_t> pixels = scenePixels(width, height, style);
  std::vector<uint8_t> jpeg = writeJpeg(pixels.data(), width, height, 3, 88, progressive);
  return std::string(jpeg.begin(), jpeg.end());
}

std::string greyScene(int width, int height) {
  std::vector<uint8_t> rgb = scenePixels(width, height, 0), grey((size_t)width * height);
  for (size_t i = 0; i < grey.size(); ++i)
    grey[i] = (uint8_t)((rgb[i * 3] * 30 + rgb[i * 3 + 1] * 59 + rgb[i * 3 + 2] * 11) / 100);
  std::vector<uint8_t> jpeg = writeJpeg(grey.data(), width, height, 1, 88);
  return std::string(jpeg.begin(), jpeg.end());
}

// The smallest file the launcher accepts as an executable when no program
// was given: an ELF header of type "executable".
std::string stubElf() {
  // This is a 52-byte ELF32 header: class 32-bit, little-endian, version 1 and type 2
  // (executable). Every other field is zero.
  std::string s(52, '\0');
  memcpy(s.data(), "\x7F" "ELF", 4);
  s[4] = 1;
  s[5] = 1;
  s[6] = 1;
  s[16] = 2;
  return s;
}

void addGame(const std::string& partition, uint32_t sizeMb, const std::string& game,
             const std::string& startup, int discType) {
  // The current table is loaded first, so that the partitions made before it survive the save. The
  // game's header is written only after its partition has been saved.
  storage::Disk disk = storage::loadDisk();
  storage::Partition p;
  p.name = partition;
  p.type = kHddTypeGame;
  p.sizeMb = sizeMb;
  disk.parts.push_back(p);
  check(storage::saveDisk(disk), "partition " + partition);
  check(storage::writeHdlHeader(partition, game, startup, discType), "game record " + partition);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: mkconsole OUTDIR [--hello PATH]\n");
    return 2;
  }
  std::string out = argv[1];
  std::string hello, kanji;
  // Options are read in pairs. A later repeat overrides an earlier one, and a flag given as the
  // last argument, with no value, is ignored.
  for (int i = 2; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "--hello") == 0) hello = argv[i + 1];
    if (strcmp(argv[i], "--kanji") == 0) kanji = argv[i + 1];
  }
  {
    char self[4096];
    // readlink does not end the text with a null byte, hence the size minus one and the explicit
    // terminator. Defaults fill only the paths not given. When readlink fails, those paths stay
    // empty and read as empty files.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      self[n] = '\0';
      std::string s = self;
      if (hello.empty()) hello = s.substr(0, s.rfind('/')) + "/hello-elf";
      if (kanji.empty()) kanji = s.substr(0, s.rfind('/')) + "/ELISA100.FNT";
    }
  }
  const std::string kanjiFont = readPcFile(kanji);
  std::string program = readPcFile(hello);
  if (program.empty()) program = stubElf();

  struct stat st;
  // An existing OUTDIR is refused, so an earlier sample is never overwritten or mixed with a new
  // one.
  if (stat(out.c_str(), &st) == 0) {
    fprintf(stderr, "mkconsole: %s exists; not touching it\n", out.c_str());
    return 1;
  }
  std::error_code ec;
  if (!std::filesystem::create_directories(out, ec)) {
    fprintf(stderr, "mkconsole: cannot create %s\n", out.c_str());
    return 1;
  }
  // mc0 and mc1 are not made here, because cardFormat creates them below.
  for (const char* sub : {"mass", "host", "cdrom0", "rom0", "hdd0"})
    mkdir((out + "/" + sub).c_str(), 0777);
  {
    std::ofstream cfg(out + "/console.cfg", std::ios::binary);
    // The first config names no disk image, so the first pass fills the hdd0/ folder.
    cfg << kConsoleCfg << kConsoleCfgTail;
  }
  // Both cards use the same fixed timestamp as the image card and the injected games, so repeated
  // runs give identical output.
  check(storage::cardFormat(out + "/mc0", 1767225600), "format mc0");
  check(storage::cardFormat(out + "/mc1", 1767225600), "format mc1");

  HostOptions options;
  options.consoleDir = out;
  options.headless = true;  // the fixed headless clock: the same sample every time
  options.residentModules =
      "sio2man,mcman,mcserv,IOX/File_Manager,IOX/File_Manager_Rpc,dev9_driver,atad_driver,"
      "hdd_driver,pfs_driver,usb_host_driver,usb_mass_driver,eth_driver,host_file_driver,cdfs_driver";
  // Every service call from here on acts on the console folder just written. The config and the
  // cards must therefore exist before this reset.
  hostResetConsole(options);

  // Memory card 1 (mc0): the launcher's folder, settings folder, saves.
  for (const char* f : {"/BOOT", "/APPS", "/SYS-CONF", "/BASLUS-20001RACE", "/BISLPM-60002KANA",
                        "/BESLES-00003PS1"})
    cardFolder(0, f);
  // The launcher's own program and every HELLO.ELF below use the same bytes.
  writeConsoleFile("mc0:/BOOT/BOOT.ELF", program);
  // The launcher's settings: a key for every kind of launch path.
  writeConsoleFile("mc0:/BOOT/KESTRELUX.CNF",
                   "CNF_version = 3\r\n"
                   "LK_Circle_E1 = MISC/FileBrowser\r\n"
                   "LK_Cross_E1 = mc0:/APPS/HELLO.ELF\r\n"
                   "LK_Square_E1 = hdd0:/+APPS/TOOLS/HELLO.ELF\r\n"
                   "LK_Triangle_E1 = MISC/PS2Disc\r\n"
                   "LK_L1_E1 = mass:/APPS/HELLO.ELF\r\n"
                   "LK_R1_E1 = host:/TOOLS/HELLO.ELF\r\n"
                   "LK_Start_E1 = MISC/ShowFont\r\n"
                   "LK_R2_E1 = MISC/HddManager\r\n"
                   "LK_L2_E1 = MISC/TextEditor\r\n"
                   "LK_R3_E1 = MISC/JpgViewer\r\n"
                   "Menu_Title = Sample console\r\n"
                   "LK_Cross_Title = Hello from memory card 1\r\n"
                   "LK_Square_Title = Hello from the hard disk\r\n"
                   "LK_Triangle_Title = Start the disc\r\n"
                   "LK_L1_Title = Hello from the USB stick\r\n"
                   "LK_R1_Title = Hello from the network host\r\n"
                   "LK_Start_Title = Show the font\r\n"
                   "LK_R2_Title = Manage the hard disk\r\n"
                   "LK_L2_Title = Edit text files\r\n"
                   "LK_R3_Title = View pictures\r\n"
                   "LK_Circle_Title = Browse files\r\n"
                   "NET_HOSTwrite = 1\r\n"
                   "PathPad[00] = mass:/MANY/\r\n"
                   "PathPad[01] = hdd0:/+DATA/SAVES/\r\n"
                   "PathPad[02] = mc0:/\r\n"
                   "PathPad[03] = mass:/GONE/\r\n");
  // The kanji font that game-save titles in Japanese are drawn with.
  if (kanjiFont.size() == 55016) writeConsoleFile("mc0:/BOOT/ELISA100.FNT", kanjiFont);
  writeConsoleFile("mc0:/APPS/HELLO.ELF", program);
  // A title in Shift-JIS: full-width letters, a full-width space, ASCII digits.
  writeConsoleFile("mc0:/BASLUS-20001RACE/icon.sys", iconSys(fullWidth("Sample") + "\x81\x40Racer 2", 14));
  // Save contents are constant filler bytes of fixed sizes, so file sizes in the browser are
  // predictable.
  writeConsoleFile("mc0:/BASLUS-20001RACE/BASLUS-20001RACE", std::string(24576, '\x5A'));
  writeConsoleFile("mc0:/BISLPM-60002KANA/icon.sys", iconSys(fullWidth("KANA DEMO 60002"), 20));
  writeConsoleFile("mc0:/BISLPM-60002KANA/SYSDATA", std::string(4096, '\x11'));
  // The first-generation save is one file named like its folder.
  writeConsoleFile("mc0:/BESLES-00003PS1/BESLES-00003PS1", firstGenerationSave(fullWidth("RETRO QUEST")));
  // A save titled in kana and kanji: "にほんご 漢字 セーブ".
  cardFolder(0, "/BISLPM-60005NIHON");
  writeConsoleFile("mc0:/BISLPM-60005NIHON/icon.sys",
                   iconSys("\x82\xC9\x82\xD9\x82\xF1\x82\xB2\x81\x40\x8A\xBF\x8E\x9A\x81\x40"
                           "\x83\x5A\x81\x5B\x83\x75",
                           16));
  writeConsoleFile("mc0:/BISLPM-60005NIHON/DATA.BIN", std::string(3000, '\x22'));

  // Memory card 2 (mc1): one save.
  cardFolder(1, "/BASLUS-20004PUZZ");
  writeConsoleFile("mc1:/BASLUS-20004PUZZ/icon.sys", iconSys("Puzzle Sample", 6));
  writeConsoleFile("mc1:/BASLUS-20004PUZZ/PUZZ.DAT", std::string(2048, '\x01'));

  // USB stick.
  for (const char* f : {"mass:APPS", "mass:DOCS", "mass:PICS", "mass:EMPTY"}) check(fioMkdir(f), f);
  writeConsoleFile("mass:APPS/HELLO.ELF", program);
  writeConsoleFile("mass:DOCS/README.TXT",
                   "This USB stick belongs to the sample console.\r\nEdit me with the text editor.\r\n");
  writeConsoleFile("mass:DOCS/NOTES.TXT", "line one\nline two\nline three\n");
  writeConsoleFile("mass:PICS/GRADIENT.JPG", samplePicture(320, 240, 0));
  writeConsoleFile("mass:PICS/CHECKER.JPG", samplePicture(640, 448, 1));
  // The picture viewer's folder: landscape, upright, square, progressive,
  // greyscale, a damaged file and a folder with one more picture.
  writeConsoleFile("mass:PICS/DUSK.JPG", scenePicture(1280, 720, 1));
  writeConsoleFile("mass:PICS/HILLS.JPG", scenePicture(800, 600, 0, true));
  writeConsoleFile("mass:PICS/TOWER.JPG", scenePicture(480, 720, 2));
  writeConsoleFile("mass:PICS/TILE.JPG", scenePicture(512, 512, 0));
  writeConsoleFile("mass:PICS/MONO.JPG", greyScene(640, 480));
  {
    const std::string whole = scenePicture(640, 480, 1);
    // Only the first third of a complete JPEG is kept, so the file begins validly and stops
    // partway through.
    writeConsoleFile("mass:PICS/BROKEN.JPG", whole.substr(0, whole.size() / 3));
  }
  check(fioMkdir("mass:PICS/TRIPS"), "mass:PICS/TRIPS");
  writeConsoleFile("mass:PICS/TRIPS/SEA.JPG", scenePicture(1024, 768, 2));
  // A folder with more entries than one screen shows.
  check(fioMkdir("mass:MANY"), "mass:MANY");
  // NOTE01 to NOTE40 are zero-padded to two digits, so their names sort in numeric order.
  for (int i = 1; i <= 40; ++i) {
    char name[64];
    snprintf(name, sizeof name, "mass:MANY/NOTE%02d.TXT", i);
    writeConsoleFile(name, "Note " + std::to_string(i) + "\r\n");
  }
  // A save packed as a PSU file: folder header, ".", "..", two files.
  {
    // Each header is 512 bytes: the mode in little-endian at 0 (0x8427 is stored as 27 84), the
    // 32-bit size at 4 and the name at 64, cut to 32 bytes.
    auto header = [](const std::string& name, uint32_t size, uint16_t mode) {
      std::string h(512, '\0');
      h[0] = (char)(mode & 0xFF);
      h[1] = (char)(mode >> 8);
      for (int i = 0; i < 4; ++i) h[4 + (size_t)i] = (char)(size >> (8 * i));
      memcpy(h.data() + 64, name.data(), std::min<size_t>(name.size(), 32));
      return h;
    };
    // Data is rounded up to a whole number of 1024-byte blocks: the 964-byte icon.sys becomes 1024
    // and the 5000-byte SAVE.DAT becomes 5120.
    auto padded = [](std::string data) {
      data.resize((data.size() + 1023) / 1024 * 1024, '\0');
      return data;
    };
    const std::string icon = iconSys("Packed Sample Save", 10), data(5000, '\x33');
    // The folder header's size, 4, equals the entries that follow: ".", "..", icon.sys and
    // SAVE.DAT. Only the two files have data after their headers.
    writeConsoleFile("mass:BASLUS-20009PACK.psu",
                     header("BASLUS-20009PACK", 4, 0x8427) + header(".", 0, 0x8427) + header("..", 0, 0x8427) +
                         header("icon.sys", (uint32_t)icon.size(), 0x8497) + padded(icon) +
                         header("SAVE.DAT", (uint32_t)data.size(), 0x8497) + padded(data));
  }

  // Network host.
  check(fioMkdir("host:TOOLS"), "host:TOOLS");
  // Paths on the host use a backslash between folders, and the list file below uses the same form.
  writeConsoleFile("host:TOOLS\\HELLO.ELF", program);
  writeConsoleFile("host:README.TXT", "The network host's shared folder.\r\n");
  // The host's list file: its root lists these lines instead of the folder.
  writeConsoleFile("host:elflist.txt", "TOOLS\\HELLO.ELF\r\nREADME.TXT\r\n\r\nTOOLS\r\n");

  // The disc: a start entry that names a program on it.
  std::ofstream(out + "/cdrom0/SYSTEM.CNF", std::ios::binary)
      << "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
  // The disc folder is written directly on the PC. The ISO step further down builds its image from
  // this folder, so the folder must be complete before then.
  std::ofstream(out + "/cdrom0/SLUS_200.01", std::ios::binary) << program;
  mkdir((out + "/cdrom0/DATA").c_str(), 0777);
  std::ofstream(out + "/cdrom0/DATA/README.TXT", std::ios::binary) << "Files on the sample disc.\r\n";

  // ROM.
  std::ofstream(out + "/rom0/ROMVER", std::ios::binary) << "0230JC20060228\n";

  // The hard disk: formatted, an applications partition, two games.
  check(hddFormat(), "format hdd0");
  // The contents of +APPS and +DATA, the same on the folder disk and in the image.
  auto fillApps = [&]() {
    check(xioMount("pfs0:", "hdd0:+APPS", kXioMountReadWrite), "mount +APPS");
    check(xioMkdir("pfs0:/TOOLS"), "pfs0:/TOOLS");
    writeConsoleFile("pfs0:/HELLO.ELF", program);
    writeConsoleFile("pfs0:/TOOLS/HELLO.ELF", program);
    check(xioUmount("pfs0:"), "unmount +APPS");
  };
  auto fillData = [&]() {
    check(xioMount("pfs0:", "hdd0:+DATA", kXioMountReadWrite), "mount +DATA");
    for (const char* f : {"pfs0:/SAVES", "pfs0:/SAVES/BASLUS-20001RACE", "pfs0:/DOCS", "pfs0:/TREE", "pfs0:/TREE/A",
                          "pfs0:/TREE/A/B"})
      check(xioMkdir(f), f);
    writeConsoleFile("pfs0:/SAVES/BASLUS-20001RACE/icon.sys", iconSys("Racer backup on the disk", 12));
    writeConsoleFile("pfs0:/SAVES/BASLUS-20001RACE/BASLUS-20001RACE", std::string(24576, '\x5A'));
    writeConsoleFile("pfs0:/DOCS/README.TXT", "Files on the hard disk.\r\n");
    writeConsoleFile("pfs0:/TREE/A/one.txt", std::string(1000, '1'));
    writeConsoleFile("pfs0:/TREE/A/B/two.txt", std::string(2000, '2'));
    check(xioUmount("pfs0:"), "unmount +DATA");
  };
  // Each partition is created before the lambda that fills it mounts it.
  check(hddMakeFilesystem(1024, "APPS", kHddGroupCommon), "+APPS");
  fillApps();
  // Game partitions are added as table entries with HDLoader headers, not as file systems.
  addGame("PP.HDL.SLUS_200.05", 2048, "Sample Racer Deluxe", "SLUS_200.05", 0x14);
  addGame("PP.HDL.SLPM_600.06", 768, "Kana Demo Disc", "SLPM_600.06", 0x12);
  // HDLoader's own settings partition with its saved game list, which a game
  // rename makes stale.
  check(hddMakeFilesystem(128, "HDLoader Settings", kHddGroupApplication), "HDLoader Settings");
  check(xioMount("pfs0:", "hdd0:HDLoader Settings", kXioMountReadWrite), "mount HDLoader Settings");
  writeConsoleFile("pfs0:/gamelist.log", "PP.HDL.SLUS_200.05 Sample Racer Deluxe\nPP.HDL.SLPM_600.06 Kana Demo Disc\n");
  check(xioUmount("pfs0:"), "unmount HDLoader Settings");
  // A partition that cannot be opened: its place holds a damaged file, not a
  // file system.
  check(hddMakeFilesystem(256, "DAMAGED", kHddGroupCommon), "+DAMAGED");
  // The folder that hddMakeFilesystem created is removed, and a 4096-byte file of the same name
  // takes its place.
  rmdir((out + "/hdd0/+DAMAGED").c_str());
  std::ofstream(out + "/hdd0/+DAMAGED", std::ios::binary) << std::string(4096, '\xE5');
  // A data partition with folders: saves, documents and a nested tree.
  check(hddMakeFilesystem(512, "DATA", kHddGroupCommon), "+DATA");
  fillData();

  // The same save on an image card, and the disc as an ISO image (made by
  // genisoimage when it is installed).
  {
    storage::CardImage card;
    card.spare = true;
    // The card image uses the same fixed timestamp as the folder cards.
    const CardDateTime when = storage::japanTime(1767225600);
    check(storage::imageFormat(card, when), "format mc1.ps2");
    storage::ImageRef folder, file;
    const storage::ImageRef root = storage::imageRootRef(card);
    // The folder is created in the root first. Each file is then created inside that folder and
    // written from offset 0.
    check(storage::imageCreate(card, root, "BASLUS-20004PUZZ", true, when, folder), "mc1.ps2 save");
    const std::pair<const char*, std::string> files[] = {{"icon.sys", iconSys("Puzzle Sample", 6)},
                                                         {"PUZZ.DAT", std::string(2048, '\x01')}};
    for (const auto& [name, data] : files) {
      check(storage::imageCreate(card, folder, name, false, when, file), std::string("mc1.ps2 ") + name);
      check(storage::imageWrite(card, file, 0, reinterpret_cast<const uint8_t*>(data.data()), (uint32_t)data.size()),
            std::string("mc1.ps2 ") + name);
    }
    // The card exists only in memory until its raw bytes are written out here.
    std::ofstream(out + "/mc1.ps2", std::ios::binary).write(reinterpret_cast<const char*>(card.raw.data()),
                                                            (std::streamsize)card.raw.size());
  }
  // "command -v" reports whether the program is present without running it. When it is absent, the
  // step is only noted and not counted as a failure.
  if (std::system("command -v genisoimage >/dev/null 2>&1") == 0) {
    const std::string cmd = "genisoimage -quiet -V SAMPLE -o '" + out + "/sample.iso' '" + out + "/cdrom0'";
    check(std::system(cmd.c_str()) == 0 ? 0 : -1, "sample.iso");
  } else {
    fprintf(stderr, "mkconsole: genisoimage is not installed; no sample.iso\n");
  }

  // The hard disk as an image file, made by the console's own library calls
  // while console.cfg names it.
  {
    const std::string raw = out + "/hdd0.raw";
    // O_EXCL refuses to reuse an existing file. ftruncate sets the length to 40 << 30 =
    // 42949672960 bytes without writing any data.
    int fd = ::open(raw.c_str(), O_CREAT | O_EXCL | O_RDWR, 0644);
    check(fd >= 0 && ftruncate(fd, (off_t)(40ull << 30)) == 0 ? 0 : -1, "hdd0.raw");
    if (fd >= 0) ::close(fd);
    // With the config now naming the image, the reset sends the hdd and pfs calls below into
    // hdd0.raw.
    std::ofstream(out + "/console.cfg", std::ios::binary) << kConsoleCfg << kConsoleCfgTail << "hdd0 = hdd0.raw\n";
    hostResetConsole(options);
    check(hddFormat(), "format hdd0.raw");
    check(hddMakeFilesystem(1024, "APPS", kHddGroupCommon), "hdd0.raw +APPS");
    fillApps();
    check(hddMakeFilesystem(512, "DATA", kHddGroupCommon), "hdd0.raw +DATA");
    fillData();
    // A picture for the viewer inside the image.
    check(xioMount("pfs0:", "hdd0:+DATA", kXioMountReadWrite), "mount +DATA");
    check(xioMkdir("pfs0:/PICS"), "pfs0:/PICS");
    writeConsoleFile("pfs0:/PICS/GRADIENT.JPG", samplePicture(320, 240, 0));
    check(xioUmount("pfs0:"), "unmount +DATA");
    check(hddMakeFilesystem(128, "HDLoader Settings", kHddGroupApplication), "hdd0.raw HDLoader Settings");
    storage::HddImage img;
    // The image is reopened directly for hdlInject and the table scan, which work on raw sectors.
    // 40 GiB / 512 gives 83886080 sectors.
    img.fd = ::open(raw.c_str(), O_RDWR);
    img.sectors = (40ull << 30) / 512;
    img.writable = img.fd >= 0;
    std::vector<uint8_t> disc(program.begin(), program.end());
    // The injected disc is the program padded with zeros to at least 1 MiB.
    disc.resize(std::max<size_t>(disc.size(), 1 << 20));
    storage::HdlGame racer{"Sample Racer Deluxe", "SLUS_200.05", storage::kHdlDvd, 0x05, 0x40, 4, {}};
    storage::HdlGame kana{"Kana Demo Disc", "SLPM_600.06", storage::kHdlCd, 0, 0x40, 4, {}};
    check(storage::hdlInject(img, "PP.SLUS-20005..SAMPLE_RACER_DEL", racer, disc, 1767225600), "hdd0.raw racer");
    check(storage::hdlInject(img, "PP.SLPM-60006..KANA_DEMO_DISC", kana, disc, 1767225600), "hdd0.raw kana");
    // A partition whose header no longer matches its checksum.
    check(hddMakeFilesystem(256, "DAMAGED", kHddGroupCommon), "hdd0.raw +DAMAGED");
    storage::ApaTable table;
    storage::apaScan(img, table);
    // find gives a negative index when the partition is absent, and the check then reports a
    // failure instead of writing.
    int damaged = table.find("+DAMAGED");
    const uint8_t junk[4] = {0xE5, 0xE5, 0xE5, 0xE5};
    // Four bytes of 0xE5 are written at byte 0x60 of the partition's first sector, where start is
    // counted in 512-byte sectors, so the header stops matching its checksum.
    check(damaged >= 0 && pwrite(img.fd, junk, 4, (off_t)table.entries[(size_t)damaged].start * 512 + 0x60) == 4
              ? 0 : -1,
          "hdd0.raw damaged header");
    if (img.fd >= 0) ::close(img.fd);
    // The final config combines the body, the image disk lines and the tail. The last reset leaves
    // the console using the image.
    std::ofstream(out + "/console.cfg", std::ios::binary) << kConsoleCfg << kConsoleDisk << kConsoleCfgTail;
    hostResetConsole(options);
  }

  // The folder stays in place even when steps failed, and the exit code reports the failure.
  if (failures) {
    fprintf(stderr, "mkconsole: %d step(s) failed\n", failures);
    return 1;
  }
  return 0;
}
