// The editor's windows coming and going, and the layout of the active text
// into screen lines: lines end at their line-end byte or when full (long
// lines wrap), and the view follows the cursor.
#include <algorithm>

#include "editor/editor_state.h"
#include "ui/display.h"

void enterEditorState() {
  // Starts from a default EditorState, so every window is free; the text area and view are then
  // set for window 0.
  gEditor = EditorState{};
  setEditorTextArea(false);
  resetEditorView();
}

void leaveEditorState() {
  for (EditorWindow& w : gEditor.windows) w = EditorWindow{};
  // Swapping with empty vectors releases their memory, which clear would keep.
  std::vector<char>().swap(gEditor.clipboard);
  gEditor.copied = gEditor.cut = false;
  gEditor.markOn = false;
  std::vector<int>().swap(gEditor.lineTable);
}

int countWindowsInUse() {
  int n = 0;
  for (const EditorWindow& w : gEditor.windows) n += w.inUse ? 1 : 0;
  gEditor.windowsInUse = n;
  return n;
}

void setEditorTextArea(bool keyboardOpen) {
  gEditor.keyboardOpen = keyboardOpen;
  gEditor.columns = (gLayout.width - gLayout.listLeftX - 45) / 8;
  // Rows are 16 pixels and columns 8; the open keyboard takes six rows, and neither count goes
  // below 1.
  gEditor.rows = (gLayout.listBottomY - gLayout.listTopY) / 16 - (keyboardOpen ? 6 : 0);
  if (gEditor.columns < 1) gEditor.columns = 1;
  if (gEditor.rows < 1) gEditor.rows = 1;
}

void resetEditorView() {
  gEditor.lineTable.clear();
  gEditor.lineCount = 0;
  gEditor.cursor = 0;
  gEditor.verticalMove = 0;
  gEditor.topLine = 0;
  gEditor.topOffset = 0;
  gEditor.homeRequest = gEditor.endRequest = false;
  gEditor.insertMode = true;
  // The line end Enter inserts follows the convention of the newly active window; the keyboard is
  // also closed.
  gEditor.newLineMode = activeWindow().lineEndMode;
  gEditor.keyPos = 2;
  setEditorTextArea(false);
  gEditor.markOn = false;
}

namespace {

// The line holding `cursor` and where it starts.
struct LineAt {
  int index;
  int start;
};

LineAt lineOf(int cursor) {
  int start = 0;
  for (int k = 0; k < gEditor.lineCount; ++k) {
    const int end = start + gEditor.lineTable[(size_t)k];
    if (end >= cursor + 1) return {k, start};
    start = end;
  }
  const int last = std::max(0, gEditor.lineCount - 1);
  return {last, start - (gEditor.lineCount ? gEditor.lineTable[(size_t)last] : 0)};
}

int lineLength(int k) { return gEditor.lineTable[(size_t)k]; }

void moveDownOneLine(int length) {
  const LineAt at = lineOf(gEditor.cursor);
  ++gEditor.verticalMove;
  if (at.index + 1 >= gEditor.lineCount) {
    gEditor.cursor = length;
    gEditor.verticalMove = 0;
    return;
  }
  const int col = gEditor.cursor - at.start;
  const int next = lineLength(at.index + 1);
  const int nextStart = at.start + lineLength(at.index);
  // Keeps the column when the next line is long enough, or else lands on that line's last cell:
  // from column 7, a next line of 5 cells gives its last cell, and one of 20 cells gives column 7.
  gEditor.cursor = col + 1 < next ? gEditor.cursor + lineLength(at.index) : nextStart + next - 1;
  if (gEditor.cursor >= length) {
    gEditor.cursor = length;
    gEditor.verticalMove = 0;
  }
}

void moveUpOneLine() {
  const LineAt at = lineOf(gEditor.cursor);
  --gEditor.verticalMove;
  if (at.index == 0) {
    gEditor.cursor = 0;
    gEditor.verticalMove = 0;
    return;
  }
  const int col = gEditor.cursor - at.start;
  const int previous = lineLength(at.index - 1);
  // The same rule upward: the column is kept when the previous line is long enough, or else the
  // cursor takes that line's last cell, just before at.start.
  gEditor.cursor = col + 1 < previous ? gEditor.cursor - previous : at.start - 1;
  if (gEditor.cursor < 1) {
    gEditor.cursor = 0;
    gEditor.verticalMove = 0;
  }
}

}  // namespace

void layoutText() {
  const EditorWindow& w = activeWindow();
  std::vector<int>& table = gEditor.lineTable;
  table.clear();
  gEditor.topLine = 0;
  gEditor.topOffset = 0;
  const char* text = w.text.empty() ? "" : w.text.data();
  const int columns = gEditor.columns, rows = gEditor.rows, cursor = gEditor.cursor;
  // Each line's count includes its ending byte, and the pass runs one step past the text, so the
  // last line has a cell for the end mark: "ab\nc" gives lines of 3 and 2 cells.
  int c = 1, endsBefore = 1;
  for (int i = 0; i <= w.length; ++i) {
    const char b = i < w.length ? text[i] : 0;
    const bool ends = i == w.length || b == '\n' || (b == '\r' && w.lineEndMode == kLineEndCr) ||
                      c >= columns;
    if (ends) {
      if (i < cursor && ++endsBefore > rows) {
        gEditor.topOffset += table[(size_t)gEditor.topLine];
        ++gEditor.topLine;
      }
      table.push_back(c);
      c = 0;
    }
    ++c;
  }
  gEditor.lineCount = (int)table.size();

  if (gEditor.homeRequest) {
    gEditor.cursor = lineOf(gEditor.cursor).start;
    gEditor.homeRequest = false;
  }
  if (gEditor.endRequest) {
    const LineAt at = lineOf(gEditor.cursor);
    gEditor.cursor = at.start + lineLength(at.index) - 1;
    gEditor.endRequest = false;
  }
  // Only one line moves per call; the view above was placed before this move and follows it on the
  // next call.
  if (gEditor.verticalMove < 0)
    moveDownOneLine(w.length);
  else if (gEditor.verticalMove > 0)
    moveUpOneLine();
  gEditor.cursor = std::clamp(gEditor.cursor, 0, w.length);
}
