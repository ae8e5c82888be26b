// Install Game, Extract Game and Browse Game in the manager's menu: a disc
// image chosen with the file browser installed as an HDLoader game with a
// progress box that Triangle stops, a game written out as an ISO through the
// replace helper, and a game opened in the browser as a read-only disc.
#include "hddmanager/install_game.h"

#include <cstdio>
#include <cstring>

#include "browser/browse_modes.h"
#include "browser/browser.h"
#include "browser/browser_state.h"
#include "hddmanager/hdl_info.h"
#include "hddmanager/partition_ops.h"
#include "platform/fileio.h"
#include "platform/hdl_games.h"
#include "storage/replace_file.h"
#include "storage/storage.h"
#include "ui/clock.h"
#include "ui/dialogs.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"

namespace {

// The box is drawn on time, not per block: a few times a second.
constexpr uint64_t kBoxIntervalMs = 100;
constexpr int kBrowseAnyFile = 7;

// Progress of one operation: when it began and when the box was last drawn. These drive the time
// estimate and the redraw interval.
struct Progress {
  const char* name;
  uint64_t start = 0, shownAt = 0;
  bool shown = false;
};

void formatGameProgress(char* out, size_t size, const char* name, uint64_t done, uint64_t total, uint64_t elapsedMs) {
  // A total of 0 reads as 100%. Sizes are shown in MB by shifting right by 20.
  const int percent = total ? (int)(done * 100 / total) : 100;
  int n = snprintf(out, size, "%s\n%d%%  %llu / %llu %s\n%s : ", name, percent, (unsigned long long)(done >> 20),
                   (unsigned long long)(total >> 20), messageText(181), messageText(158));
  // Stops as soon as the text is truncated, so no later write starts past the end of the buffer.
  if (n < 0 || (size_t)n >= size) return;
  if (!done || !elapsedMs) {
    n += snprintf(out + n, size - (size_t)n, "%s", messageText(157));
  } else {
    // The remaining seconds extrapolate the rate so far: 60000 ms for 1 GiB of 4 GiB gives 60000 x
    // 3 / 1000 = 180 s, shown as "3 m 0 sec". When nothing is done yet or no time has passed, a
    // message is shown instead and nothing is divided by zero.
    const uint64_t left = elapsedMs * (total - done) / done / 1000;
    n += snprintf(out + n, size - (size_t)n, "%d m %d sec", (int)(left / 60), (int)(left % 60));
  }
  if (n > 0 && (size_t)n < size) snprintf(out + n, size - (size_t)n, "\n\n\xFF" "3:%s", messageText(57));
}

// 0 when Triangle asks to stop.
int step(void* context, uint64_t done, uint64_t total) {
  Progress& p = *static_cast<Progress*>(context);
  const uint64_t now = millisecondsNow();
  // Triangle is polled before the interval test, so a stop request is seen on every block, not
  // only when the box is redrawn.
  if (pollInput() && (gInput.newPresses & kPadTriangle)) return 0;
  // Redraws at most once every kBoxIntervalMs, except that the final block always redraws so the
  // box ends on its final numbers.
  if (p.shown && now - p.shownAt < kBoxIntervalMs && done < total) return 1;
  char text[512];
  formatGameProgress(text, sizeof text, p.name, done, total, now - p.start);
  showInfoBox(nullptr);
  showInfoBox(text);
  presentFrame();
  p.shown = true;
  // The interval counts from after presenting, so the drawing time itself is not part of it.
  p.shownAt = millisecondsNow();
  return 1;
}

void endProgress(Progress& p) {
  // Clears the box only if step ever drew it.
  if (p.shown) showInfoBox(nullptr);
}

// The message with the reason a result code gives, or the sizes for a disc
// that does not fit.
void showInstallFailure(int r, const HdlInstallOutcome& out) {
  char text[256];
  // When there is no room and the needed size is known, both the needed and the free MB are shown.
  // A needMb of zero falls through to the generic failure message.
  if (r == kFioErrNoSpace && out.needMb) {
    snprintf(text, sizeof text, "%s: %s (%u%s %s, %u%s %s)", messageText(kMsgInstallFailed), messageText(kMsgNoRoom),
             out.needMb, messageText(181), messageText(kMsgNeeded), out.freeMb, messageText(181), messageText(93));
    showHddResult(text);
  } else if (r == kFioErrNotFound) {
    snprintf(text, sizeof text, "%s: %s", messageText(kMsgInstallFailed), messageText(kMsgNoStartupFile));
    showHddResult(text);
  } else if (r == kHdlInstallCancelled) {
    showHddResult(messageText(kMsgInstallCancelled));
  } else if (r == kFioErrExists) {
    snprintf(text, sizeof text, "%s: %s", messageText(kMsgInstallFailed), messageText(kMsgNameNotAllowed));
    showHddResult(text);
  } else {
    showHddFailure(kMsgInstallFailed, r);
  }
}

// The game's title (loaded or not) or its partition name, made a file name.
void isoNameOf(const HddPartition& e, char* out, size_t size) {
  const char* from = e.kind == kKindGameLoaded && e.game.game[0] ? e.game.game : e.name;
  size_t n = 0;
  // Path separators, ':', '*', '?', '"' and control characters become '_'. The test n + 5 < size
  // keeps room for ".iso" and its terminator, so with 96 bytes at most 91 characters are copied.
  for (const char* c = from; *c && n + 5 < size; ++c)
    out[n++] = (*c == '/' || *c == '\\' || *c == ':' || *c == '*' || *c == '?' || *c == '"' || (unsigned char)*c < 0x20)
                   ? '_'
                   : *c;
  snprintf(out + n, size - n, ".iso");
}

}  // namespace

void runInstallGame() {
  char path[kMaxPath + 1] = "";
  if (browseFiles(path, kBrowseAnyFile) != 1 || !path[0]) return;
  HdlDiscInfo info;
  HdlInstallOutcome out{};
  int r = hdlProbeDisc(path, &info);
  if (r < 0) {
    // Any probe failure other than "not found" is reported as an I/O error.
    showInstallFailure(r == kFioErrNotFound ? r : kFioErrIo, out);
    return;
  }
  char title[kHddMaxGameName + 1];
  // The disc's startup name is offered as the title. A cancelled edit or an empty title ends
  // without installing.
  snprintf(title, sizeof title, "%s", info.startup);
  showStatusMessage(messageText(209));
  if (editName(title, kHddMaxGameName) <= 0 || !title[0]) return;
  releaseAllMountSlots();
  showStatusMessage(messageText(kMsgInstalling));
  Progress p{title};
  p.start = millisecondsNow();
  r = hdlInstallDisc(path, title, step, &p, &out);
  endProgress(p);
  // The table is read again whatever the outcome, so any partition the install created or left
  // behind shows up.
  scanHddInformation();
  if (r < 0) showInstallFailure(r, out);
  else showHddResult(messageText(kMsgInstalled));
}

int extractGame(int index, const char* folder) {
  if (index < 0 || index >= gHdd.count || !folder) return -1;
  const HddPartition& e = gHdd.parts[index];
  char name[96], target[kMaxPath + 1], device[kMaxPath + 1];
  isoNameOf(e, name, sizeof name);
  const size_t len = strlen(folder);
  // A '/' joins folder and name unless the folder is empty or already ends in '/' or ':'.
  // "mass:/ISO" and "Game.iso" give "mass:/ISO/Game.iso". A path that does not fit is refused as
  // too long.
  if (snprintf(target, sizeof target, "%s%s%s", folder, len && folder[len - 1] != '/' && folder[len - 1] != ':' ? "/" : "",
               name) >= (int)sizeof target)
    return kFioErrNameTooLong;
  if (resolveDevicePath(target, device) < 0) return kFioErrNoDevice;
  uint64_t sectors = 0;
  const int game = hdlGameOpen(e.name, &sectors);
  if (game < 0) return game;
  FileReplacement rep;
  // The replacement is sized to the whole image, which is the sector count times 2048 bytes.
  int r = beginReplacement(rep, device, nullptr, (int64_t)(sectors * 2048));
  if (r < 0) {
    hdlGameClose(game);
    return r;
  }
  // Static, so its 512 KiB (256 sectors of 2048 bytes) is not on the stack.
  static uint8_t buffer[256 * 2048];
  Progress p{name};
  p.start = millisecondsNow();
  for (uint64_t at = 0; at < sectors && r >= 0;) {
    // Copies 256 sectors at a time and the remainder last: 1000 sectors go as 256, 256, 256 and
    // 232.
    const uint32_t n = sectors - at < 256 ? (uint32_t)(sectors - at) : 256;
    if (hdlGameRead(game, at, n, buffer) < 0) r = kFioErrIo;
    else if (writeReplacement(rep, buffer, (int)(n * 2048)) != (int)(n * 2048)) r = rep.failed ? kFioErrIo : kFioErrNoSpace;
    at += n;
    if (r >= 0 && !step(&p, at * 2048, sectors * 2048)) r = kHdlInstallCancelled;
  }
  // On every path the game is closed and the box cleared before the replacement is kept or
  // dropped. Any error or cancel abandons the replacement.
  hdlGameClose(game);
  endProgress(p);
  if (r < 0) {
    abandonReplacement(rep);
    return r;
  }
  return finishReplacement(rep);
}

void runExtractGame(int index) {
  char folder[kMaxPath + 1] = "";
  if (browseFiles(folder, kBrowseFolder) != 1 || !folder[0]) return;
  showStatusMessage(messageText(kMsgExtracting));
  const int r = extractGame(index, folder);
  // A cancel gets its own message; other negative results go through the failure reasons.
  if (r == kHdlInstallCancelled) showHddResult(messageText(kMsgInstallCancelled));
  else if (r < 0) showHddFailure(kMsgExtractFailed, r);
  else showHddResult(messageText(kMsgExtracted));
}

void runBrowseGame(int index) {
  if (index < 0 || index >= gHdd.count) return;
  releaseAllMountSlots();
  const int r = hdlGameToDrive(gHdd.parts[index].name);
  if (r < 0) {
    showHddFailure(kMsgBrowseGame, r);
    return;
  }
  // The browser opens on the game, as the drive's disc; nothing there takes
  // a change (the drive is read-only).
  char remembered[sizeof gRememberedFolder];
  // The browser's remembered folder is saved and pointed at the drive's disc, then restored after
  // browsing, so the user's usual folder is unchanged. The game is then taken off the drive again.
  snprintf(remembered, sizeof remembered, "%s", gRememberedFolder);
  snprintf(gRememberedFolder, sizeof gRememberedFolder, "cdfs:/");
  char path[kMaxPath + 1] = "";
  browseFiles(path, kBrowseFree);
  snprintf(gRememberedFolder, sizeof gRememberedFolder, "%s", remembered);
  hdlGameToDrive(nullptr);
}
