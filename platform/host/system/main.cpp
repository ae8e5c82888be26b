// The host program: prepares the virtual console from the command line and
// starts Kestrelux on it as the console would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/entry.h"
#include "platform/host/files/mutation_point.h"
#include "platform/host/cards/card_kind.h"
#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"
#include "platform/host/system/game_jobs.h"
#include "platform/host/system/iop_host.h"
#include "platform/host/system/debug_host.h"
#include "platform/host/screen/frame_host.h"
#include "platform/host/input/script.h"
#include "platform/host/screen/window_host.h"

namespace {
// Printed alone by --version, which then ends the run with status 0 before any other option is
// looked at.
const char* kVersion = "Kestrelux 4.06 (virtual console)";
// Where the program starts from when the card in slot 1 is the emulator's.
const char* kConsoleOwnStart = "mass:/BOOT/BOOT.ELF";

// --help passes stdout and ends with status 0. The window's key bindings are not fixed in this
// text: windowHostBindings supplies them and they are appended through the final %s.
void usage(FILE* out) {
  fprintf(out,
          "Usage: kestrelux [options]\n"
          "Runs Kestrelux on a virtual console backed by a folder.\n\n"
          "Options:\n"
          "  --console DIR        the virtual console folder (default: $KESTRELUX_CONSOLE, else ./console)\n"
          "  --start-path PATH    the program's own path as the console passes it\n"
          "                       (default mc0:/BOOT/BOOT.ELF; mass:/BOOT/BOOT.ELF when\n"
          "                       console.cfg's mc0 card has no BOOT folder)\n"
          "  --region ntsc|pal    the console's region (overrides console.cfg)\n"
          "  --headless           no window; frames are rendered in memory on virtual time\n"
          "  --input FILE         drive port 0 and the USB keyboard from an input script\n"
          "  --max-frames N       end the run after N presented frames\n"
          "  --screenshot-dir DIR where screenshots go, made when missing (default: the\n"
          "                       script's in ., the window's in screenshots/ beside\n"
          "                       the console folder)\n"
          "  --text-trace FILE    write every drawn text and glyph per frame to FILE\n"
          "  --realtime           real time even when headless\n"
          "  --scale N            window scale (default 2)\n"
          "  --resident NAME,...  IOP modules to treat as already resident at start\n"
          "  --exec-cmd TEMPLATE  command for started programs not built for this PC;\n"
          "                       {file} is the program's PC file, {path} its console path,\n"
          "                       {disc} the PC path of the disc image in the drive\n"
          "  --debug-console FILE where the console's debug lines go (- for stderr;\n"
          "                       default: nowhere)\n"
          "  --install-game IMAGE install a disc image (ISO, CSO, ZSO, CHD) as a game on the\n"
          "                       hard-disk image and end (no window); --title NAME names\n"
          "                       it, --cd or --dvd sets the disc type\n"
          "  --extract-game GAME ISO  write an installed game (title or partition) out as an\n"
          "                       ISO file and end\n"
          "  --test-kill-at N     for the kill tests: die as by kill -9 at the N-th change\n"
          "                       to a device (\"count\" prints how many a run makes)\n"
          "  --help, --version\n\n"
          "Window keys:\n%s",
          windowHostBindings());
}

// Reads the whole file as raw bytes. It answers false only when the file cannot be opened, and
// leaves `out` untouched in that case.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Answers false both when stat fails (the path is missing or unreachable) and when the path is
// something other than a folder. Because it uses stat, a link to a folder counts as a folder.
bool isDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The drivers a start path leaves resident, as the console's own starter
// would: a program started from the USB stick or the network host finds the
// drivers its starter used.
std::string carriedModules(const std::string& startPath) {
  // rfind(x, 0) == 0 is a prefix test. A start path of "mass:/BOOT/BOOT.ELF" leaves the two USB
  // drivers resident, "host:..." leaves the network chain, and an mc0 path leaves nothing.
  if (startPath.rfind("mass", 0) == 0) return "usb_host_driver,usb_mass_driver";
  if (startPath.rfind("host", 0) == 0) return "IOX/File_Manager,dev9_driver,TCP/IP Stack,eth_driver,host_file_driver";
  return "";
}

// For example, given "sio2man" and carried "usb_host_driver,usb_mass_driver" gives
// "sio2man,usb_host_driver,usb_mass_driver". If either side is empty, the other is returned as it
// is. Names present in both are not merged.
std::string withModules(const std::string& given, const std::string& carried) {
  if (carried.empty()) return given;
  return given.empty() ? carried : given + "," + carried;
}

// Whether the card in slot 1 is the one console.cfg names and holds no BOOT
// folder: the emulator's own card, which has no place for our settings.
// Settings are then kept in the console folder's own mass/BOOT/, so that
// nothing is written into the user's card unless asked.
bool configuredCardWithoutBoot() {
  // If console.cfg names no media for mc0, the answer is no and the default start path stands.
  const std::string media = storage::configuredMedia("mc0");
  if (media.empty()) return false;
  struct stat st;
  // A named media file that cannot be stat'ed is treated as a card without a BOOT folder.
  if (stat(media.c_str(), &st) != 0) return true;
  std::vector<storage::CardEntry> boot;
  // Only a failed listing counts as missing. An empty BOOT folder that lists without error counts
  // as present.
  return storage::cardKindAt(0).listing(0, "BOOT", boot) < 0;
}
// The stick's BOOT folder is the console folder's own: made when missing, so
// that the first save of the settings has a place to go, and given the
// console's own card folder's settings (and kanji font) when it has none yet,
// so that the launch keys the user had are still there. Never replaces a
// file: a copy is made only where nothing is.
void settleOwnBoot(const std::string& consoleDir) {
  const std::string boot = consoleDir + "/mass/BOOT";
  std::error_code ec;
  // Errors are ignored here. If the folder cannot be made, the open below fails and each file is
  // skipped.
  std::filesystem::create_directories(boot, ec);
  for (const char* name : {"KESTRELUX.CNF", "ELISA100.FNT"}) {
    std::string text;
    // A file missing from mc0/BOOT, or larger than 16 << 20 = 16,777,216 bytes, is not copied.
    if (!readFile(consoleDir + "/mc0/BOOT/" + name, text) || text.size() > (16u << 20)) continue;
    // Written whole beside, then linked in: a killed run leaves the copy's
    // temporary file, never a short settings file, and link never replaces.
    const std::string to = boot + "/" + name, part = to + ".part";
    // O_TRUNC clears any .part file that an earlier killed run left behind.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    bool whole = ::write(fd, text.data(), text.size()) == (ssize_t)text.size();
    // fsync and close are evaluated before `&& whole`, so both always run even after a short
    // write. `whole` stays true only if all three steps succeeded.
    whole = ::fsync(fd) == 0 && whole;
    whole = ::close(fd) == 0 && whole;
    // link fails when `to` already exists, which is how an existing settings file is kept. The
    // result is deliberately ignored.
    if (whole) (void)::link(part.c_str(), to.c_str());
    ::unlink(part.c_str());
  }
}
}  // namespace

// The steps run in order: parse the options, check the console folder and its console.cfg, load
// the input script, and make the screenshot folder. Next the console is reset, and a game job, if
// one was asked for, runs in place of the launcher. After that the start path is chosen, the
// debug, trace and window outputs are opened, and finally kestreluxMain runs with the start path
// as its only argument. Console-folder problems exit with 2, and option or file problems exit with
// 1.
int main(int argc, char** argv) {
  HostOptions o;
  GameJob job;
  bool startPathGiven = false;
  // This only sets the default. A --console option, parsed afterwards, replaces it.
  if (const char* env = getenv("KESTRELUX_CONSOLE"); env && *env) o.consoleDir = env;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the next argument by advancing i. If an option such as "--scale" is the last
    // argument, the run exits with 1.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        fprintf(stderr, "kestrelux: %s needs a value (see --help)\n", name);
        exit(1);
      }
      return argv[++i];
    };
    // The whole value must be a base-10 number of at least `min`. "", "3x" and, for --scale, "0"
    // are all refused with exit 1.
    auto number = [&](const char* name, long min) {
      const char* v = value(name);
      char* end = nullptr;
      long n = strtol(v, &end, 10);
      if (!*v || *end || n < min) {
        fprintf(stderr, "kestrelux: %s needs a number of %ld or more, not \"%s\"\n", name, min, v);
        exit(1);
      }
      return n;
    };
    // Options are handled strictly in order. --help or --version returns at once, so options after
    // them are never checked.
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--version") {
      printf("%s\n", kVersion);
      return 0;
    } else if (a == "--console") {
      o.consoleDir = value("--console");
    } else if (a == "--start-path") {
      o.startPath = value("--start-path");
      startPathGiven = true;
    } else if (a == "--region") {
      o.region = value("--region");
      // The check is case-sensitive: "PAL" is refused.
      if (o.region != "ntsc" && o.region != "pal") {
        fprintf(stderr, "kestrelux: --region must be ntsc or pal\n");
        return 1;
      }
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--input") {
      o.inputScript = value("--input");
    } else if (a == "--max-frames") {
      o.maxFrames = number("--max-frames", 1);
    } else if (a == "--screenshot-dir") {
      o.screenshotDir = value("--screenshot-dir");
    } else if (a == "--text-trace") {
      o.textTrace = value("--text-trace");
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--scale") {
      o.scale = (int)number("--scale", 1);
    } else if (a == "--resident") {
      o.residentModules = value("--resident");
    } else if (a == "--debug-console") {
      o.debugConsole = value("--debug-console");
    } else if (a == "--exec-cmd") {
      o.execCmd = value("--exec-cmd");
    } else if (a == "--install-game") {
      job.install = value("--install-game");
    } else if (a == "--title") {
      job.title = value("--title");
    } else if (a == "--cd" || a == "--dvd") {
      // If both --cd and --dvd are given, the last one wins.
      job.discType = a == "--cd" ? 0x12 : 0x14;
    } else if (a == "--extract-game") {
      // The two calls take two consecutive arguments: first the game (title or partition), then
      // the ISO file to write.
      job.extract = value("--extract-game");
      job.extractTo = value("--extract-game");
    } else if (a == "--test-kill-at") {
      const char* v = value("--test-kill-at");
      // "count" is passed through unchecked. Any other value must be a whole number of 1 or more.
      if (std::strcmp(v, "count") != 0) {
        char* end = nullptr;
        if (!*v || std::strtoll(v, &end, 10) < 1 || *end) {
          fprintf(stderr, "kestrelux: --test-kill-at needs a number of 1 or more, or \"count\"\n");
          return 1;
        }
      }
      storage::armKillPoint(v);
    } else {
      fprintf(stderr, "kestrelux: unknown option \"%s\" (see --help)\n", a.c_str());
      return 1;
    }
  }
  // The console folder must exist before console.cfg is read from it.
  if (struct stat st; stat(o.consoleDir.c_str(), &st) != 0) {
    fprintf(stderr, "kestrelux: %s: the console folder does not exist\n", o.consoleDir.c_str());
    return 2;
  } else if (!S_ISDIR(st.st_mode)) {
    fprintf(stderr, "kestrelux: %s: the console folder is not a folder\n", o.consoleDir.c_str());
    return 2;
  }
  std::string err;
  if (hostLoadConsoleConfig(o.consoleDir, err) < 0) {
    fprintf(stderr, "kestrelux: %s\n", err.c_str());
    return 2;
  }
  std::vector<ScriptStep> steps;
  if (!o.inputScript.empty()) {
    std::string text;
    // A folder gets its own message rather than being reported as an unreadable script.
    if (isDir(o.inputScript)) {
      fprintf(stderr, "kestrelux: %s: is a folder, not an input script\n", o.inputScript.c_str());
      return 1;
    }
    if (!readFile(o.inputScript, text)) {
      fprintf(stderr, "kestrelux: %s: cannot read the input script\n", o.inputScript.c_str());
      return 1;
    }
    // The parsed steps are kept until the frame host takes them further down.
    if (parseScript(text, o.inputScript, steps, err) < 0) {
      fprintf(stderr, "kestrelux: %s\n", err.c_str());
      return 1;
    }
  }
  if (!o.screenshotDir.empty() && !isDir(o.screenshotDir)) {
    std::error_code ec;
    // Parent folders are made too. The error code is ignored: success is judged only by checking
    // isDir again.
    std::filesystem::create_directories(o.screenshotDir, ec);
    if (!isDir(o.screenshotDir)) {
      fprintf(stderr, "kestrelux: %s: cannot make the screenshot folder\n", o.screenshotDir.c_str());
      return 1;
    }
  }
  // The user's own list is kept so that the resident modules can be recomputed if the start path
  // changes below.
  const std::string givenModules = o.residentModules;
  o.residentModules = withModules(givenModules, carriedModules(o.startPath));
  hostResetConsole(o);
  hostReportConsoleMedia();
  settleGameInstalls();
  // A game job never starts the launcher. Its result becomes the exit status.
  if (job.any()) return runGameJob(job);
  // This only applies when --start-path was not given. The console was already reset with the old
  // start path, so the new options must be copied into it and the IOP must be reset again with the
  // recomputed modules.
  if (!startPathGiven && configuredCardWithoutBoot()) {
    o.startPath = kConsoleOwnStart;
    o.residentModules = withModules(givenModules, carriedModules(o.startPath));
    hostConsole().options = o;
    iopHostReset(o.residentModules);
    settleOwnBoot(o.consoleDir);
    fprintf(stderr, "kestrelux: mc0 (%s) has no BOOT folder: settings are read from and saved to %s\n",
            hostConfig("mc0").c_str(), "mass:/BOOT/ (the console folder's mass/BOOT)");
  }
  if (debugHostOpen(o.debugConsole) < 0) {
    fprintf(stderr, "kestrelux: %s: cannot write the debug console\n", o.debugConsole.c_str());
    return 1;
  }
  if (!o.textTrace.empty() && frameHostOpenTrace(o.textTrace) < 0) {
    fprintf(stderr, "kestrelux: %s: cannot write the text trace\n", o.textTrace.c_str());
    return 1;
  }
  // If no window can be opened, the run falls back to headless. In that case virtual time is set
  // here: on, unless --realtime was given.
  if (!o.headless && windowHostOpen(o.scale, hostConsole().pal) < 0) {
    fprintf(stderr, "kestrelux: no display for a window; running headless\n");
    hostConsole().options.headless = true;
    hostConsole().virtualTime = !o.realtime;
  }
  if (!o.inputScript.empty()) {
    // With a script, window input is turned off so that only the script drives the inputs. After
    // the move, `steps` is left empty.
    windowHostUseInput(false);
    frameHostSetScript(std::move(steps));
  }
  // The launcher needs a mutable char*, so the start path is copied first. The program sees it as
  // its own argv[0].
  std::string start = o.startPath;
  char* args[] = {start.data(), nullptr};
  kestreluxMain(1, args);
  // If kestreluxMain returns, the run ends here with status 0 and an empty reason.
  hostEndRun(0, "");
}
