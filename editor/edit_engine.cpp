// The edit engine: every edit replaces one range of the active text with a
// few bytes. In a CR LF window the pair counts as one line end, but only when
// the partner byte really is there: a lone LF typed after cycling the
// new-line mode is one byte like any other.
#include <algorithm>
#include <cstring>
#include <new>

#include "editor/editor_state.h"

EditorState gEditor;

namespace {

bool ready() { return activeWindow().inUse; }

char byteAt(const EditorWindow& w, int i) { return i >= 0 && i < w.length ? w.text[(size_t)i] : 0; }

bool crLfWindow(const EditorWindow& w) { return w.lineEndMode == kLineEndCrLf; }

// The cursor is on the LF of a CR LF pair.
bool onPairLf(const EditorWindow& w, int p) {
  return crLfWindow(w) && p >= 1 && byteAt(w, p) == '\n' && byteAt(w, p - 1) == '\r';
}
// The cursor is on the CR of a CR LF pair.
bool beforePairLf(const EditorWindow& w, int p) {
  return crLfWindow(w) && byteAt(w, p) == '\r' && byteAt(w, p + 1) == '\n' && p + 1 < w.length;
}
// The cursor is just after a CR LF pair.
bool afterPairLf(const EditorWindow& w, int p) {
  return crLfWindow(w) && p >= 2 && byteAt(w, p - 1) == '\n' && byteAt(w, p - 2) == '\r';
}

// text := text[0, a) + x + text[b, length); the cursor goes to `cursor`.
// The new text is built whole before it replaces the old one, so an edit
// that cannot get its memory is not made.
int splice(int a, int b, const char* x, int xLength, int cursor) {
  EditorWindow& w = activeWindow();
  a = std::clamp(a, 0, w.length);
  b = std::clamp(b, a, w.length);
  const int64_t newLength = (int64_t)w.length - (b - a) + xLength;
  if (newLength > INT32_MAX - kEditorSpare) return -1;
  std::vector<char> fresh;
  try {
    fresh.reserve((size_t)newLength + kEditorSpare);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  fresh.insert(fresh.end(), w.text.begin(), w.text.begin() + a);
  fresh.insert(fresh.end(), x, x + xLength);
  fresh.insert(fresh.end(), w.text.begin() + b, w.text.begin() + w.length);
  fresh.push_back(0);
  w.text.swap(fresh);
  w.length = (int)newLength;
  w.changed = true;
  gEditor.cursor = std::clamp(cursor, 0, w.length);
  gEditor.blinkCounter = 0;
  return 0;
}

struct Selection {
  int from, to;
};

Selection selection(int end) {
  const int length = activeWindow().length;
  int s = std::min(gEditor.markPos, end), t = std::max(gEditor.markPos, end);
  return {std::clamp(s, 0, length), std::clamp(t, 0, length)};
}

int deleteSelection() {
  const Selection sel = selection(gEditor.cursor);
  if (sel.from == sel.to) return -1;
  if (splice(sel.from, sel.to, nullptr, 0, sel.from) < 0) return -1;
  gEditor.markOn = false;
  return 0;
}

int copyRange(bool cutToo) {
  if (!ready() || !gEditor.markOn) return -1;
  const EditorWindow& w = activeWindow();
  const int p = gEditor.cursor;
  const Selection sel = selection(onPairLf(w, p) ? p + 1 : p);
  if (sel.from == sel.to) return -1;
  std::vector<char> bytes;
  try {
    bytes.reserve((size_t)(sel.to - sel.from) + kEditorSpare);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  bytes.assign(w.text.begin() + sel.from, w.text.begin() + sel.to);
  if (cutToo && splice(sel.from, sel.to, nullptr, 0, sel.from) < 0) return -1;
  gEditor.clipboard.swap(bytes);
  gEditor.copied = !cutToo;
  gEditor.cut = cutToo;
  gEditor.markOn = false;
  return 0;
}

}  // namespace

EditorWindow& activeWindow() { return gEditor.windows[gEditor.activeWindow]; }

const char* newLineBytes(int mode) {
  switch (mode) {
    case kLineEndCr: return "\r";
    case kLineEndLf: return "\n";
    default: return "\r\n";  // CR LF, also for a window whose file has no line end
  }
}

int editTyped(uint8_t ch) {
  if (!ready()) return -1;
  const EditorWindow& w = activeWindow();
  const int p = gEditor.cursor;
  const char x = (char)ch;
  // On the LF of a pair the pair is the line end: insert goes before it,
  // overwrite replaces it.
  if (onPairLf(w, p))
    return gEditor.insertMode ? splice(p - 1, p - 1, &x, 1, p) : splice(p - 1, p + 1, &x, 1, p);
  if (!gEditor.insertMode && beforePairLf(w, p)) return splice(p, p + 2, &x, 1, p + 1);
  if (!gEditor.insertMode && p < w.length) return splice(p, p + 1, &x, 1, p + 1);
  return splice(p, p, &x, 1, p + 1);
}

int editNewLine() {
  if (!ready()) return -1;
  const EditorWindow& w = activeWindow();
  const int p = gEditor.cursor;
  const char* e = newLineBytes(gEditor.newLineMode);
  const int n = (int)std::strlen(e);
  const bool pairMode = gEditor.newLineMode == kLineEndCrLf || gEditor.newLineMode == kLineEndNone;
  if (onPairLf(w, p)) {
    if (gEditor.insertMode) return splice(p - 1, p - 1, e, n, p - 1 + n);
    return splice(p - 1, p + 1, e, n, pairMode ? p + 1 : p);
  }
  if (beforePairLf(w, p)) return splice(p, p + 2, e, n, pairMode ? p + 2 : p + 1);
  if (!gEditor.insertMode && p < w.length) return splice(p, p + 1, e, n, p + n);
  return splice(p, p, e, n, p + n);
}

int editBackspace() {
  if (!ready()) return -1;
  const EditorWindow& w = activeWindow();
  const int p = gEditor.cursor;
  if (p <= 0) return -1;
  if (gEditor.markOn) return deleteSelection();
  if (onPairLf(w, p)) return splice(p - 1, p + 1, nullptr, 0, p - 1);
  if (afterPairLf(w, p)) return splice(p - 2, p, nullptr, 0, p - 2);
  return splice(p - 1, p, nullptr, 0, p - 1);
}

int editDelete() {
  if (!ready()) return -1;
  const EditorWindow& w = activeWindow();
  const int p = gEditor.cursor;
  if (p >= w.length) return -1;
  if (gEditor.markOn) return deleteSelection();
  if (beforePairLf(w, p)) return splice(p, p + 2, nullptr, 0, p);
  if (onPairLf(w, p)) return splice(p - 1, p + 1, nullptr, 0, p - 1);
  return splice(p, p + 1, nullptr, 0, p);
}

void toggleMark() {
  if (!ready()) return;
  if (gEditor.markOn) {
    gEditor.markOn = false;
    return;
  }
  if (gEditor.copied || gEditor.cut) {
    std::vector<char>().swap(gEditor.clipboard);
    gEditor.copied = gEditor.cut = false;
  }
  const int p = gEditor.cursor;
  gEditor.markPos = std::max(0, onPairLf(activeWindow(), p) ? p - 1 : p);
  gEditor.markOn = true;
}

int copySelection() { return copyRange(false); }
int cutSelection() { return copyRange(true); }

int pasteSelection() {
  if (!ready() || !(gEditor.copied || gEditor.cut)) return -1;
  const int p = gEditor.cursor;
  const int q = onPairLf(activeWindow(), p) ? p - 1 : p;
  const int n = (int)gEditor.clipboard.size();
  return splice(q, q, gEditor.clipboard.data(), n, q + n);
}

void toggleInsert() { gEditor.insertMode = !gEditor.insertMode; }

void cycleNewLineMode() {
  gEditor.newLineMode = gEditor.newLineMode == kLineEndCrLf ? kLineEndCr
                        : gEditor.newLineMode == kLineEndCr ? kLineEndLf
                                                            : kLineEndCrLf;
}
