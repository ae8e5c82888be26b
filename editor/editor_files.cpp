// The editor's file operations: New, Open, Close, Save, Save As and Exit.
// Each shows its outcome on the status line for 1500 ms. A save never
// risks the file it replaces, and nothing that was edited is dropped
// without the user's OK.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "browser/browser.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "storage/replace_file.h"
#include "ui/clock.h"
#include "ui/dialogs.h"
#include "ui/header.h"
#include "ui/messages.h"
#include "platform/starts_with.h"

namespace {

constexpr uint64_t kOutcomeMs = 1500;
constexpr int kBrowseOpen = 7, kBrowseFolder = 8;
constexpr int kNameLength = 36;

void showOutcome(const char* text) {
  showStatusMessage(text);
  waitMilliseconds(kOutcomeMs);
}

void showOutcome(int message) { showOutcome(messageText(message)); }

int firstFreeWindow() {
  for (int i = 0; i < kEditorWindows; ++i)
    if (!gEditor.windows[i].inUse) return i;
  return -1;
}

void activateHighestInUse() {
  for (int i = kEditorWindows - 1; i >= 0; --i)
    if (gEditor.windows[i].inUse) {
      gEditor.activeWindow = i;
      return;
    }
}

// Releases the partition slot a "pfsN:" path used.
void releaseSlotOf(const char* devicePath) {
  if (startsWith(devicePath, "pfs") && devicePath[3] >= '0' && devicePath[3] <= '1')
    releaseMountSlot(devicePath[3] - '0');
}

}  // namespace

// Writes the window's text to `path` through a copy beside the old file.
bool writeWindow(EditorWindow& w, const char* path) {
  if (!path[0] || startsWith(path, "cdfs")) return false;
  char device[kMaxPath + 1];
  const int slot = resolveDevicePath(path, device);
  if (slot < 0) return false;
  const int written = replaceFileContents(device, w.text.data(), w.length);
  releaseSlotOf(device);
  if (written < 0) return false;
  w.saved = true;
  w.changed = false;
  return true;
}

// Reads the whole file at `path` into `w`; false on any failure.
bool readWindow(EditorWindow& w, const char* path) {
  char device[kMaxPath + 1];
  if (resolveDevicePath(path, device) < 0) return false;
  // A save that a kill or power cut interrupted is finished or undone first.
  recoverReplacement(device);
  const int fd = devOpen(device, kOpenRead);
  bool ok = fd >= 0;
  int64_t size = ok ? devSeek(fd, 0, 2) : -1;
  ok = ok && size > 0 && size <= kEditorMaxFile && devSeek(fd, 0, 0) == 0;
  if (ok) {
    try {
      w.text.assign((size_t)size + kEditorSpare, 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  // A short read is a failure: a window of zeros would be written back.
  if (ok) ok = devRead(fd, w.text.data(), (int)size) == (int)size;
  if (fd >= 0) devClose(fd);
  releaseSlotOf(device);
  if (!ok) {
    std::vector<char>().swap(w.text);
    return false;
  }
  w.text.resize((size_t)size + 1);
  w.length = (int)size;
  return true;
}

namespace {

void freeWindow(EditorWindow& w) { w = EditorWindow{}; }

// The message text with its first "%s" replaced by `path`. The text may come
// from a language file, so it is never used as a format.
void fillPath(char* out, size_t size, const char* text, const char* path) {
  size_t n = 0;
  bool filled = false;
  for (const char* p = text; *p && n + 1 < size; ++p) {
    if (!filled && p[0] == '%' && p[1] == 's') {
      for (const char* q = path; *q && n + 1 < size; ++q) out[n++] = *q;
      filled = true;
      ++p;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = 0;
}

// Close step 2: the window's text goes, with its message.
void closeActive() {
  EditorWindow& w = activeWindow();
  char message[kMaxPath + 64];
  if (w.untitled)
    std::snprintf(message, sizeof message, "%s", messageText(kMsgFileNotYetSavedClosed));
  else
    fillPath(message, sizeof message, messageText(kMsgFileClosed), w.path);
  freeWindow(w);
  resetEditorView();
  showOutcome(message);
}

bool anyUnsaved() {
  for (const EditorWindow& w : gEditor.windows)
    if (w.inUse && w.changed) return true;
  return false;
}

}  // namespace

int detectLineEndMode(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\n') return kLineEndLf;
    if (text[i] == '\r') return i + 1 < length && text[i + 1] == '\n' ? kLineEndCrLf : kLineEndCr;
  }
  return kLineEndNone;
}

void newWindow() {
  const int free = firstFreeWindow();
  if (free < 0) return;
  gEditor.activeWindow = free;
  EditorWindow& w = activeWindow();
  bool ok = true;
  try {
    w.text.assign(kEditorSpare + 1, 0);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok) {
    w.text.resize(1);
    w.inUse = w.untitled = true;
    w.saved = false;
    w.changed = false;
    w.lineEndMode = kLineEndCrLf;
    w.length = 0;
    resetEditorView();
  }
  showOutcome(ok ? kMsgFileCreated : kMsgFailedCreatingFile);
  if (!ok) activateHighestInUse();
  countWindowsInUse();
}

void openWindow() {
  showStatusMessage(messageText(kMsgSelectAFileForEditing));
  const int free = firstFreeWindow();
  if (free < 0) return;
  gEditor.activeWindow = free;
  EditorWindow& w = activeWindow();
  // A cancelled browser must really cancel, not reopen an earlier choice.
  w.path[0] = 0;
  browseFiles(w.path, kBrowseOpen);
  const bool ok = w.path[0] && readWindow(w, w.path);
  if (ok) {
    w.lineEndMode = detectLineEndMode(w.text.data(), w.length);
    w.inUse = true;
    w.untitled = false;
    w.saved = false;
    w.changed = false;
    resetEditorView();
  } else {
    w.length = 0;
  }
  showOutcome(ok ? kMsgFileOpened : kMsgFailedOpeningFile);
  if (!ok) activateHighestInUse();
  countWindowsInUse();
}

void closeWindow() {
  EditorWindow& w = activeWindow();
  if (!w.inUse) return;
  if (w.changed && confirmDialog(messageText(kMsgCloseWithoutSaving)) != 1) return;
  closeActive();
  activateHighestInUse();
  countWindowsInUse();
}

void saveWindow() {
  EditorWindow& w = activeWindow();
  if (!w.inUse || w.untitled) return;
  showOutcome(writeWindow(w, w.path) ? kMsgFileSaved : kMsgFailedSavingFile);
}

void saveWindowAs() {
  EditorWindow& w = activeWindow();
  if (!w.inUse) return;
  char previous[kMaxPath + 1];
  std::snprintf(previous, sizeof previous, "%s", w.path);
  char name[kNameLength + 1] = "";
  if (const char* slash = std::strrchr(previous, '/'))
    std::snprintf(name, sizeof name, "%.*s", kNameLength, slash + 1);
  char folder[kMaxPath + 1] = "";
  browseFiles(folder, kBrowseFolder);
  bool ok = false;
  const size_t folderLength = std::strlen(folder);
  if (folderLength && folder[folderLength - 1] != '/' && folder[folderLength - 1] != ':' &&
      folderLength < kMaxPath) {
    folder[folderLength] = '/';
    folder[folderLength + 1] = 0;
  }
  // No folder chosen: nothing to name.
  if (folder[0]) {
    showStatusMessage(messageText(kMsgEnterFileName));
    if (editName(name, kNameLength) > 0) {
      char path[kMaxPath + 1];
      const int n = std::snprintf(path, sizeof path, "%s%s", folder, name);
      if (n > 0 && n <= kMaxPath && writeWindow(w, path)) {
        std::memcpy(w.path, path, (size_t)n + 1);
        w.untitled = false;
        ok = true;
      }
    }
  }
  showOutcome(ok ? kMsgFileSaved : kMsgFailedSavingFile);
}

int exitEditor() {
  showStatusMessage(messageText(kMsgExitingEditor));
  if (anyUnsaved() && confirmDialog(messageText(kMsgExitWithoutSaving)) != 1) return -1;
  for (int i = 0; i < kEditorWindows; ++i)
    if (gEditor.windows[i].inUse) {
      gEditor.activeWindow = i;
      closeActive();
    }
  std::vector<char>().swap(gEditor.clipboard);
  gEditor.copied = gEditor.cut = false;
  gEditor.markOn = false;
  return 0;
}
