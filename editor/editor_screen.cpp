// The text editor's screen: the active text with visible line ends, the
// cursor and the selection, the on-screen keyboard, and the keys of the pad
// and the USB keyboard.
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "editor/editor_keyboard.h"
#include "editor/editor_state.h"
#include "settings/settings.h"
#include "ui/display.h"
#include "ui/header.h"
#include "ui/input.h"
#include "ui/messages.h"
#include "ui/text.h"

namespace {

constexpr uint64_t kPageGrey = 0x00A0A0A0, kSelectionBlue = 0x00A02800, kInsertGreen = 0x0000A000,
                   kOverwriteRed = 0x000000A0, kLineEndBrown = 0x000050A0, kTabBlue = 0x00A00000,
                   kEndCyan = 0x00A0A000, kTextBlack = 0;
constexpr int kGlyphLf = 269, kGlyphCr = 270, kGlyphTab = 271, kGlyphBar = 272, kGlyphEnd = 274;
// With no window in use, the menu opens by itself on every fourth pass of the loop.
constexpr int kIdleMenuFrames = 4;

bool windowReady() { return activeWindow().inUse; }

// Moves are only requested here: verticalMove counts pending lines (up is positive), and
// layoutText carries out one line per call; no request is made at the start of the text, or at its
// end for lineDown.
void lineUp(int lines) {
  if (gEditor.cursor > 0) gEditor.verticalMove += lines;
}
void lineDown(int lines) {
  if (gEditor.cursor < activeWindow().length) gEditor.verticalMove -= lines;
}
void cursorLeft() {
  if (gEditor.cursor > 0) --gEditor.cursor;
}
void cursorRight() {
  if (gEditor.cursor < activeWindow().length) ++gEditor.cursor;
}
void openKeyboard() {
  if (!windowReady()) return;
  // Each opening starts on key position 2, and the text area gives up six rows to the keyboard.
  gEditor.keyPos = 2;
  setEditorTextArea(true);
}

// Pad keys with the on-screen keyboard closed, in priority order.
void padKeysClosed(uint32_t p) {
  if (!windowReady()) return;
  // One action per poll, and the first match wins: holding Up and Right moves up only. L2 and R2
  // page by rows - 1 lines.
  if (p & kPadUp) lineUp(1);
  else if (p & kPadDown) lineDown(1);
  else if (p & kPadLeft) cursorLeft();
  else if (p & kPadRight) cursorRight();
  else if (p & kPadL2) lineUp(gEditor.rows - 1);
  else if (p & kPadR2) lineDown(gEditor.rows - 1);
  else if (p & kPadSelect) openKeyboard();
}

void pressKeyboardKey(int keyPos) {
  // The positions listed here run commands; any other position types the byte that
  // keyboardCharacter gives for it.
  switch (keyPos) {
    case 0: toggleMark(); break;
    case 20: copySelection(); break;
    case 40: cutSelection(); break;
    case 60: pasteSelection(); break;
    case 80: gEditor.homeRequest = true; break;
    case 1: lineUp(1); break;
    case 21: lineDown(1); break;
    case 41: lineUp(gEditor.rows - 1); break;
    case 61: lineDown(gEditor.rows - 1); break;
    case 81: gEditor.endRequest = true; break;
    case 19: toggleInsert(); break;
    case 39: cycleNewLineMode(); break;
    case 59: editTyped('\t'); break;
    case 79: editTyped(' '); break;
    case 99: editNewLine(); break;
    default: editTyped((uint8_t)keyboardCharacter(keyPos)); break;
  }
}

// Pad keys with the on-screen keyboard open, in priority order.
void padKeysOpen(uint32_t p) {
  // The direction keys move the highlighted key rather than the text cursor, so L2 and R2 take
  // over moving the cursor; cancel runs editBackspace, and confirm presses the highlighted key.
  if (p & kPadUp) gEditor.keyPos = moveKeyboardKey(gEditor.keyPos, kKbUp);
  else if (p & kPadDown) gEditor.keyPos = moveKeyboardKey(gEditor.keyPos, kKbDown);
  else if (p & kPadLeft) gEditor.keyPos = moveKeyboardKey(gEditor.keyPos, kKbLeft);
  else if (p & kPadRight) gEditor.keyPos = moveKeyboardKey(gEditor.keyPos, kKbRight);
  else if (p & kPadL2) cursorLeft();
  else if (p & kPadR2) cursorRight();
  else if (p & kPadSelect) setEditorTextArea(false);
  else if (p & cancelButton()) editBackspace();
  else if (p & confirmButton()) pressKeyboardKey(gEditor.keyPos);
}

enum class KeyOutcome { None, Menu, Exit };

// One USB keyboard key: a byte, or 256 + the code after ESC.
KeyOutcome usbKey(int key) {
  // An escape sequence arrives as 256 plus its code, which keeps it apart from typed bytes 0 to
  // 255.
  if (key >= 256) {
    const int code = key - 256;
    if (code) gEditor.blinkCounter = 0;
    switch (code) {
      // The menu and exit codes work even with no window in use; the editing codes below need one.
      case 0x01: return KeyOutcome::Menu;
      case 27: return KeyOutcome::Exit;
    }
    if (!windowReady()) return KeyOutcome::None;
    switch (code) {
      case 0x29: cursorRight(); break;
      case 0x2A: cursorLeft(); break;
      case 0x2C: lineUp(1); break;
      case 0x2B: lineDown(1); break;
      case 0x24: gEditor.homeRequest = true; break;
      case 0x27: gEditor.endRequest = true; break;
      case 0x25: lineUp(gEditor.rows - 1); break;
      case 0x28: lineDown(gEditor.rows - 1); break;
      case 0x23: toggleInsert(); break;
      case 0x26: editDelete(); break;
      default: break;  // other special keys are ignored
    }
    return KeyOutcome::None;
  }
  if (!windowReady()) return KeyOutcome::None;
  switch (key) {
    // Control bytes run the mark, clipboard, backspace, new-line and line-end commands; every
    // other byte is typed.
    case 0x00: break;  // a NUL typed is nothing
    case 0x12: cycleNewLineMode(); break;
    case 0x02: toggleMark(); break;
    case 0x03: copySelection(); break;
    case 0x18: cutSelection(); break;
    case 0x16: pasteSelection(); break;
    case 0x07: editBackspace(); break;
    case 0x0A: editNewLine(); break;
    default: editTyped((uint8_t)key); break;
  }
  return KeyOutcome::None;
}

void drawText() {
  const EditorWindow& w = activeWindow();
  const int left = gLayout.listLeftX, top = gLayout.listTopY;
  // The selection is the half-open range between mark and cursor, in either order: a mark of 3 and
  // a cursor of 7, or the reverse, highlight bytes 3 to 6.
  const int selFrom = std::min(gEditor.markPos, gEditor.cursor);
  const int selTo = std::max(gEditor.markPos, gEditor.cursor);
  // Bit 4 of the counter, which rises once per pass of the editor loop, shows the cursor for 16
  // passes and hides it for the next 16.
  const bool cursorShown = gEditor.blinkCounter & 16;
  int offset = gEditor.topOffset;
  for (int r = 0; r < gEditor.rows && gEditor.topLine + r < gEditor.lineCount; ++r) {
    const int y = top + 16 * r;
    const int lineLength = gEditor.lineTable[(size_t)(gEditor.topLine + r)];
    for (int j = 0; j < lineLength; ++j, ++offset) {
      const int x = left + 8 * j;
      const bool selected = gEditor.markOn && offset >= selFrom && offset < selTo;
      if (selected) fillSolidRect(kSelectionBlue, x, y - 1, x + 8, y + 15);
      // The bar is drawn 4 pixels left of the cell, between this byte and the one before it, in
      // green for insert mode and red for overwrite.
      if (offset == gEditor.cursor && cursorShown)
        drawGlyph(kGlyphBar, x - 4, y, gEditor.insertMode ? kInsertGreen : kOverwriteRed);
      // The last layout line holds one cell past the text; that cell gets the end mark, and
      // drawing stops there.
      if (offset >= w.length) {
        drawGlyph(kGlyphEnd, x, y, kEndCyan);
        return;
      }
      const uint8_t b = (uint8_t)w.text[(size_t)offset];
      // Line ends and tabs are drawn as glyphs instead of being acted on, so every byte takes
      // exactly one 8-pixel cell.
      if (b == '\n') drawGlyph(kGlyphLf, x, y, kLineEndBrown);
      else if (b == '\r') drawGlyph(kGlyphCr, x, y, kLineEndBrown);
      else if (b == '\t') drawGlyph(kGlyphTab, x, y, kTabBlue);
      else drawGlyph(b, x, y, selected ? kPageGrey : kTextBlack);
    }
  }
}

void drawScrollBar() {
  if (gEditor.lineCount <= gEditor.rows) return;
  const Settings& s = gSettings;
  const int w = gLayout.width, top = gLayout.listTopY;
  const bool open = gEditor.keyboardOpen;
  const int bottom = open ? keyboardY() + 6 : gLayout.frameBottomY;
  outlineRect(w - 40, gLayout.frameTopY, w - 16, bottom, s.GUI_Col_2_ABGR);
  // The thumb spans the visible share of the lines: with 44 lines, 22 rows, topLine 11 and h of
  // 360, it runs from top + 90 to top + 270, less 6 pixels (10 with the keyboard open).
  const double h = open ? keyboardY() - top + 14 : gLayout.listBottomY - top + 8;
  const int y1 = (int)(top + h * gEditor.topLine / gEditor.lineCount);
  const int y2 = (int)(top + h * (gEditor.topLine + gEditor.rows) / gEditor.lineCount - (open ? 10 : 6));
  fillSolidRect(s.GUI_Col_2_ABGR, w - 34, y1 - 2, w - 22, y2);
}

std::string headerMessage() {
  const EditorWindow& w = activeWindow();
  if (!w.inUse) return messageText(kMsgPs2TextEditor);
  return std::string(messageText(kMsgPs2TextEditor)) + " : " +
         (w.untitled ? messageText(kMsgFileNotYetSaved) : w.path);
}

std::string hintLine() {
  char buf[512];
  const bool inUse = windowReady();
  // There are three hint forms: the keyboard's keys when it is open, pad keys only when no USB
  // keyboard is in use, and otherwise the Ctrl shortcuts with the mark and insert states.
  if (gEditor.keyboardOpen) {
    std::snprintf(buf, sizeof buf,
                  gInput.swapKeys ? "R1:%s \xFF" "3:%s \xFF" "1:%s \xFF" "0:%s L2:%s R2:%s SEL:%s"
                                  : "R1:%s \xFF" "3:%s \xFF" "0:%s \xFF" "1:%s L2:%s R2:%s SEL:%s",
                  messageText(kMsgMenu), messageText(kMsgExit), messageText(kMsgSel), messageText(kMsgBackSpace), messageText(kMsgLeft),
                  messageText(kMsgRight), messageText(kMsgCloseKb));
    return buf;
  }
  if (!gSettings.USBKBD_USED) {
    if (inUse)
      std::snprintf(buf, sizeof buf, "R1:%s \xFF" "3:%s %s:%s", messageText(kMsgMenu), messageText(kMsgExit),
                    messageText(kMsgSelect), messageText(kMsgOpenKeyBoard));
    else
      std::snprintf(buf, sizeof buf, "R1:%s \xFF" "3:%s", messageText(kMsgMenu), messageText(kMsgExit));
    return buf;
  }
  std::snprintf(buf, sizeof buf, "F1/R1:%s Esc/\xFF" "3:%s", messageText(kMsgMenu), messageText(kMsgExit));
  if (!inUse) return buf;
  std::string hint;
  std::snprintf(buf, sizeof buf, "F1/R1:%s Esc/\xFF" "3:%s Ctrl+ b:%s: %s ", messageText(kMsgMenu),
                messageText(kMsgExit), messageText(kMsgMark), messageText(gEditor.markOn ? kMsgOn : kMsgOff));
  hint += buf;
  std::snprintf(buf, sizeof buf, "x:%s c:%s v:%s ", messageText(kMsgCut), messageText(kMsgCopy), messageText(kMsgPaste));
  hint += buf;
  const int modeText = gEditor.newLineMode == kLineEndCrLf ? kMsgCrLf
                       : gEditor.newLineMode == kLineEndCr ? kMsgCr
                       : gEditor.newLineMode == kLineEndLf ? kMsgLf : -1;
  // The r: entry is left out when the new-line mode is none of the three listed, as with mode 0.
  if (modeText >= 0) {
    std::snprintf(buf, sizeof buf, "r:%s ", messageText(modeText));
    hint += buf;
  }
  std::snprintf(buf, sizeof buf, "%s:%s", messageText(kMsgIns), messageText(gEditor.insertMode ? kMsgOn : kMsgOff));
  return hint + buf;
}

}  // namespace

void drawEditorScreen() {
  const Settings& s = gSettings;
  clearScreen(s.GUI_Col_1_ABGR);
  if (windowReady()) {
    fillSolidRect(kPageGrey, 16, gLayout.frameTopY, gLayout.width - 16, gLayout.frameBottomY);
    // The keyboard is drawn before layoutText runs, and layoutText runs every frame, so moves
    // requested since the last frame take effect here, before the text is drawn.
    if (gEditor.keyboardOpen) drawEditorKeyboard();
    layoutText();
    drawText();
    drawScrollBar();
  }
  drawScreenHeader(headerMessage().c_str(), hintLine().c_str());
  presentFrame();
}

namespace {

// Runs a menu choice; false when the editor is left.
bool runMenuChoice(int item) {
  bool stay = true;
  switch (item) {
    case kMenuNew: newWindow(); break;
    case kMenuOpen: openWindow(); break;
    case kMenuClose: closeWindow(); break;
    case kMenuSave: saveWindow(); break;
    case kMenuSaveAs: saveWindowAs(); break;
    case kMenuWindows: {
      const int chosen = windowList();
      // A cancelled list leaves the active window as it was; a chosen window, free or not, becomes
      // active with its view reset.
      if (chosen >= 0) {
        gEditor.activeWindow = chosen;
        resetEditorView();
      }
      break;
    }
    case kMenuExit: stay = exitEditor() < 0; break;
    default: break;
  }
  // Recounted after every choice, so the menu's window-list row reflects windows opened or closed
  // by it.
  countWindowsInUse();
  return stay;
}

}  // namespace

void textEditor() {
  enterEditorState();
  int idleFrames = 0;
  for (;;) {
    awaitPadState(0, 0);
    uint32_t presses = pollPadsRepeat() ? gInput.newPresses : 0;
    if (presses) (gEditor.keyboardOpen ? padKeysOpen : padKeysClosed)(presses);
    bool menu = false, leave = false;
    // Triangle leaves only when exitEditor answers 0; R1 asks for the menu.
    if (presses & kPadTriangle) leave = exitEditor() == 0;
    else if (presses & kPadR1) menu = true;
    if (!leave && !windowReady() && ++idleFrames >= kIdleMenuFrames) {
      idleFrames = 0;
      menu = true;
    }
    // The USB keyboard is read only on a pass that neither leaves nor opens the menu.
    if (!leave && !menu && gSettings.USBKBD_USED) {
      const int key = readKeyboardKey();
      if (key >= 0) {
        const KeyOutcome outcome = usbKey(key);
        if (outcome == KeyOutcome::Menu) menu = true;
        if (outcome == KeyOutcome::Exit) leave = exitEditor() == 0;
      }
    }
    // The menu opens at most once per pass, whichever source asked for it; leaving through it
    // skips this pass's redraw.
    if (!leave && menu) leave = !runMenuChoice(editorMenu());
    if (leave) break;
    ++gEditor.blinkCounter;
    drawEditorScreen();
  }
  leaveEditorState();
}
