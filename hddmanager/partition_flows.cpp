// What follows a choice in the partition menu: the name keyboard, the size
// chooser and the confirmation, then the operation.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "browser/browser.h"
#include "hddmanager/hdl_info.h"
#include "hddmanager/install_game.h"
#include "hddmanager/partition_ops.h"
#include "storage/storage.h"
#include "ui/dialogs.h"
#include "ui/header.h"
#include "ui/messages.h"

namespace {

// The keyboard's name, only when the user accepted a non-empty one.
bool askName(char* name, int maxLength) {
  showStatusMessage(messageText(kMsgEnterNewPartitionName));
  int r = editName(name, maxLength);
  return r > 0 && name[0] != 0;
}

bool confirmed(int messageId) {
  if (confirmDialog(messageText(messageId)) != 1) return false;
  forgetHddPartitions();
  return true;
}

// The entry the question was about, found again by the name it had then.
int sameEntry(const char* name) { return findHddPartition(name); }

void runCreate() {
  char name[37] = "";
  if (!askName(name, 36)) return;
  showStatusMessage(messageText(kMsgSelectNewPartitionSizeInMb));
  int size = choosePartitionSize(128);
  if (size > 0 && confirmed(kMsgCreateNewPartition)) createPartition(name, size);
}

void runRename(const HddPartition& e) {
  char was[kHddNameSize];
  snprintf(was, sizeof was, "%s", e.name);
  if (e.kind == kKindGameLoaded) {
    char name[33];
    snprintf(name, sizeof name, "%.32s", e.game.game);
    if (askName(name, 32) && confirmed(kMsgRenameCurrentGame)) {
      int index = sameEntry(was);
      if (index >= 0) renameHdlGame(index, name);
    }
    return;
  }
  char name[37];
  snprintf(name, sizeof name, "%s", e.name + (e.name[0] ? 1 : 0));
  if (askName(name, 36) && confirmed(kMsgRenameCurrentPartition)) {
    int index = sameEntry(was);
    if (index >= 0) renamePartition(index, name);
  }
}

void runExpand(const HddPartition& e) {
  char was[kHddNameSize];
  snprintf(was, sizeof was, "%s", e.name);
  showStatusMessage(messageText(kMsgSelectNewPartitionSizeInMb));
  int64_t total = e.totalSize;
  int start = (int)std::min<int64_t>(total, 0x7FFFFFFF);
  int size = choosePartitionSize(start);
  // The start value taken as it was grows nothing: no question, no call.
  if (size <= 0 || size <= total || !confirmed(kMsgExpandCurrentPartition)) return;
  int index = sameEntry(was);
  if (index >= 0) expandPartition(index, (int)(size - total));
}

}  // namespace

void runPartitionAction(int action, int index) {
  const HddPartition* e = index >= 0 && index < gHdd.count ? &gHdd.parts[index] : nullptr;
  bool enabled[kActionCount];
  partitionMenuEnabled(e, enabled);
  if (action < 0 || action >= kActionCount || !enabled[action]) return;
  switch (action) {
    case kActionCreate: runCreate(); break;
    case kActionRemove: {
      char was[kHddNameSize];
      snprintf(was, sizeof was, "%s", e->name);
      if (confirmed(kMsgRemoveCurrentPartition)) removePartition(sameEntry(was));
      break;
    }
    case kActionRename: runRename(*e); break;
    case kActionExpand: runExpand(*e); break;
    case kActionFormat:
      if (confirmed(kMsgFormatHdd)) formatHdd();
      break;
    case kActionInstallGame: runInstallGame(); break;
    case kActionExtractGame: runExtractGame(index); break;
    case kActionBrowseGame: runBrowseGame(index); break;
  }
}
