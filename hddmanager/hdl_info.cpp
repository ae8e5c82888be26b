#include "hddmanager/hdl_info.h"

#include <cstdio>
#include <cstring>

#include "launcher/modules.h"
#include "platform/debug.h"
#include "platform/filexio.h"
#include "platform/iop.h"
#include "storage/storage.h"
#include "ui/dialogs.h"
#include "ui/header.h"
#include "ui/messages.h"

namespace {

RpcClient gClient;
bool gBound = false;
// The transfer buffer of both calls, aligned for the console's transfers.
alignas(64) uint8_t gBuffer[128];

constexpr int kBindAttempts = 4096;

void idle() {
  for (int i = 0; i < 65536; ++i) asm volatile("");
}

// Record strings end inside their fields whatever the module sent.
void terminateFields(HdlGameInfo& r) {
  r.partition[sizeof r.partition - 1] = 0;
  r.game[sizeof r.game - 1] = 0;
  r.startup[sizeof r.startup - 1] = 0;
}

bool gameNameTaken(const char* name) {
  for (int i = 0; i < gHdd.count; ++i)
    if (gHdd.parts[i].kind == kKindGameLoaded && strcmp(gHdd.parts[i].game.game, name) == 0) return true;
  return false;
}

// The first of newName, newName1, newName2... that no game carries; -1 when
// a taken candidate is already as long as a game name may get here.
int uniqueGameName(const char* newName, char* out, size_t size) {
  snprintf(out, size, "%s", newName);
  for (int n = 1; gameNameTaken(out); ++n) {
    if (strlen(out) >= 32 || n > kHddTableSize) return -1;
    snprintf(out, size, "%s%d", newName, n);
  }
  return 0;
}

// A renamed game makes HDLoader's saved game list stale.
void forgetGameList() {
  int slot = mountPartitionSlot("hdd0:HDLoader Settings");
  if (slot < 0) return;
  char path[32];
  snprintf(path, sizeof path, "pfs%d:/gamelist.log", slot);
  int fd = xioOpen(path, kFioRead);
  if (fd >= 0) {
    xioClose(fd);
    xioRemove(path);
  }
  releaseMountSlot(slot);
}

}  // namespace

int bindHdlInfo() {
  for (int left = kBindAttempts; left > 0; --left) {
    if (iopRpcBind(&gClient, kHdlInfoServer) < 0) {
      dbgPrintf("Hdl Info: EE Bind RPC Error.\n");
      return -1;
    }
    if (gClient.bound) {
      dbgPrintf("Hdl Info: EE Bind RPC Set.\n");
      gBound = true;
      return left;
    }
    idle();
  }
  return -1;
}

bool hdlInfoBound() { return gBound; }

void unbindHdlInfo() {
  gBound = false;
  gClient = RpcClient{};
}

bool makeHdlInfoReady() {
  // A module started anew (after an IOP reset) needs a new binding.
  if (!gModules.hdlInfo) unbindHdlInfo();
  loadHdlInfo();
  if (!gBound) bindHdlInfo();
  return gBound;
}

int HdlGetGameInfo(const char* partition, HdlGameInfo* record) {
  if (!gBound || !partition || !record || strlen(partition) > kHddMaxPartitionName) return -1;
  memset(gBuffer, 0, sizeof gBuffer);
  memcpy(gBuffer, partition, strlen(partition));
  uint8_t answer[4 + sizeof(HdlGameInfo)] = {};
  int r = iopRpcCall(&gClient, 4, gBuffer, 33, answer, (int)sizeof answer);
  if (r < 0) return r;
  int32_t result;
  memcpy(&result, answer, 4);
  if (result == 0) {
    memcpy(record, answer + 4, sizeof *record);
    terminateFields(*record);
  }
  return result;
}

namespace {
// The module's rename calls: the game named by `which` (its title for call
// 5, its partition for call 6) takes the title `newName`.
int renameCall(int call, const char* which, size_t whichMax, const char* newName) {
  if (!gBound || !which || !newName) return -1;
  size_t whichLength = strlen(which), newLength = strlen(newName);
  if (whichLength > whichMax || newLength > kHddMaxGameName) return -1;
  memset(gBuffer, 0, sizeof gBuffer);
  memcpy(gBuffer, which, whichLength);
  memcpy(gBuffer + 64, newName, newLength);
  int32_t result = -1;
  int r = iopRpcCall(&gClient, call, gBuffer, 128, &result, 4);
  return r < 0 ? r : result;
}
}  // namespace

int HdlRenameGame(const char* oldName, const char* newName) {
  return renameCall(5, oldName, kHddMaxGameName, newName);
}

int HdlRenameGameIn(const char* partition, const char* newName) {
  return renameCall(6, partition, kHddMaxPartitionName, newName);
}

int loadHdlGameInfo(int index) {
  if (index < 0 || index >= gHdd.count || gHdd.parts[index].kind != kKindGame) return 0;
  HddPartition& e = gHdd.parts[index];
  makeHdlInfoReady();
  HdlGameInfo record;
  int r = HdlGetGameInfo(e.name, &record);
  if (r != 0) {
    char text[kHddNameSize + 64];
    snprintf(text, sizeof text, "HdlGetGameInfo(\"%s\",bf)\n=> %d", e.name, r);
    infoBoxWaitButton(text);
    showInfoBox(nullptr);
    return r;
  }
  e.game = record;
  e.kind = kKindGameLoaded;
  return 0;
}

int renameHdlGame(int index, const char* newName) {
  if (index < 0 || index >= gHdd.count || gHdd.parts[index].kind != kKindGameLoaded || !newName) return 0;
  releaseAllMountSlots();
  showStatusMessage(messageText(kMsgRenamingGame));
  HddPartition& e = gHdd.parts[index];
  if (strcmp(newName, e.game.game) == 0) return 0;
  char candidate[kHddMaxGameName + 1];
  if (!*newName || strlen(newName) > kHddMaxGameName || uniqueGameName(newName, candidate, sizeof candidate) < 0) {
    showHddResult(messageText(kMsgFailedRenamingGame));
    return 0;
  }
  // By the partition: two games may carry one title, and the one under the
  // cursor is meant.
  int r = HdlRenameGameIn(e.name, candidate);
  if (r == 0) {
    snprintf(e.game.game, sizeof e.game.game, "%s", candidate);
    forgetGameList();
    showHddResult(messageText(kMsgGameRenamed));
  } else {
    showHddFailure(kMsgFailedRenamingGame, r);
  }
  return r;
}
