// The text editor's windows and shared state: ten windows each holding the
// whole text of one file as bytes, and one cursor, mark, clipboard and view
// for the active window.
#pragma once
#include <cstdint>
#include <vector>

#include "storage/storage.h"

constexpr int kEditorWindows = 10;
constexpr int kEditorMaxFile = 524288;  // 512 KiB: the largest file Open takes
constexpr int kEditorSpare = 256;       // every text buffer has this much room beyond its text

// Line-end conventions of a window and the new-line modes.
constexpr int kLineEndNone = 0;
constexpr int kLineEndCrLf = 1;
constexpr int kLineEndCr = 2;
constexpr int kLineEndLf = 3;

struct EditorWindow {
  std::vector<char> text;  // the text bytes followed by a 0 byte; empty when free
  int length = 0;          // the text's bytes (NUL bytes inside are text too)
  char path[kMaxPath + 1] = "";
  int lineEndMode = kLineEndNone;
  bool untitled = false;
  bool inUse = false;
  bool saved = true;    // written to its file since New or Open
  bool changed = false;  // edited since New, Open or the last save
};

struct EditorState {
  EditorWindow windows[kEditorWindows];
  int activeWindow = 0;
  int windowsInUse = 0;
  int cursor = 0;
  bool insertMode = true;
  int newLineMode = kLineEndNone;
  bool markOn = false;
  int markPos = 0;
  std::vector<char> clipboard;
  bool copied = false, cut = false;
  int verticalMove = 0;  // positive: lines up, negative: lines down
  bool homeRequest = false, endRequest = false;
  std::vector<int> lineTable;  // lengths of the layout lines, grows with the text
  int lineCount = 0;
  int topLine = 0;
  int topOffset = 0;
  int columns = 71, rows = 22;
  int blinkCounter = 0;
  // The on-screen keyboard of the editor screen.
  bool keyboardOpen = false;
  int keyPos = 2;
};

extern EditorState gEditor;

EditorWindow& activeWindow();
// Every window free, the state cleared, the view reset; nothing loaded.
void enterEditorState();
// Releases every text and the clipboard.
void leaveEditorState();
int countWindowsInUse();
// The active window changed (or New, Open, Close): cursor, view and mark reset.
void resetEditorView();
// Text-area size for the screen layout and the keyboard's state.
void setEditorTextArea(bool keyboardOpen);

// Lays out the active text into lines and carries out pending moves.
void layoutText();

// The edits: each one splice of the active text; nothing while the active
// window is free. Answers 0, or -1 when nothing was changed.
int editTyped(uint8_t byte);
int editNewLine();
int editBackspace();
int editDelete();
void toggleMark();
int copySelection();
int cutSelection();
int pasteSelection();
void toggleInsert();
void cycleNewLineMode();
// The line end Enter inserts for a new-line mode (mode 0 gives CR LF).
const char* newLineBytes(int mode);
