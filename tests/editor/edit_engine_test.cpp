// The edit engine: every splice rule, the CR LF pair rules (only with a real
// partner byte), the mark, the clipboard and the modes.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor_fixture.h"
#include "editor/editor_state.h"

namespace {

// Loads the text as Open would, then places the cursor, so each case starts from a known offset in
// a window that is in use.
void load(const std::string& text, int lineEndMode, int cursor = 0) {
  loadEditorText(text, lineEndMode);
  gEditor.cursor = cursor;
}

// Builds the string from the window's length rather than stopping at the first 0, so NUL bytes
// inside the text count as text; the terminator stored at text[length] is left out.
std::string text() {
  const EditorWindow& w = activeWindow();
  return std::string(w.text.data(), (size_t)w.length);
}

enum Op { kType, kEnter, kBack, kDel };

// One edit on one window: the settings before the edit, the operation, and the text and cursor
// expected after it; `what` also becomes the generated test's name.
struct SpliceCase {
  const char* what;
  std::string before;
  int mode;        // the window's line-end mode
  int cursor;
  bool insert;
  int newLine;     // new-line mode for Enter
  Op op;
  std::string after;
  int cursorAfter;
};

// Makes gtest print only the case's name when a case fails.
void PrintTo(const SpliceCase& c, std::ostream* out) { *out << c.what; }

class Splice : public ::testing::TestWithParam<SpliceCase> {};

TEST_P(Splice, ChangesTheTextAndPutsTheCursor) {
  const SpliceCase& c = GetParam();
  load(c.before, c.mode, c.cursor);
  gEditor.insertMode = c.insert;
  gEditor.newLineMode = c.newLine;
  // Any value other than 0 works here, so that the check below can see that an edit which changed
  // the text reset the blink.
  gEditor.blinkCounter = 99;
  switch (c.op) {
    case kType: editTyped('Z'); break;
    case kEnter: editNewLine(); break;
    case kBack: editBackspace(); break;
    case kDel: editDelete(); break;
  }
  EXPECT_EQ(text(), c.after);
  EXPECT_EQ(gEditor.cursor, c.cursorAfter);
  // After every edit, including ones that change nothing, the engine keeps a 0 byte just past the
  // last byte of text.
  EXPECT_EQ(activeWindow().text[(size_t)activeWindow().length], 0) << "terminated";
  // Only edits that changed the text must reset the blink and mark the window changed. Some cases
  // only move the cursor: "enter on the LF of a pair, overwrite, CR LF" keeps "x\r\ny" and moves
  // the cursor from 2 to 3.
  if (text() != c.before) {
    EXPECT_EQ(gEditor.blinkCounter, 0);
    EXPECT_TRUE(activeWindow().changed);
  }
}

// Short names so each table row fits on one line.
const int CRLF = kLineEndCrLf, CR = kLineEndCr, LF = kLineEndLf, NONE = kLineEndNone;
// Worked row: "overwrite on the CR of a pair" starts from "x\r\ny" with the cursor at 1.
// Overwriting removes both bytes of the pair and puts Z in their place, giving "xZy" with the
// cursor at 2.
const SpliceCase kSplices[] = {
    // Typed bytes.
    {"insert in the middle", "ab", LF, 1, true, LF, kType, "aZb", 2},
    {"overwrite in the middle", "ab", LF, 1, false, LF, kType, "aZ", 2},
    {"overwrite at the end appends", "ab", LF, 2, false, LF, kType, "abZ", 3},
    {"insert on the LF of a pair goes before the pair", "x\r\ny", CRLF, 2, true, CRLF, kType, "xZ\r\ny", 2},
    {"overwrite on the LF of a pair replaces the pair", "x\r\ny", CRLF, 2, false, CRLF, kType, "xZy", 2},
    {"overwrite on the CR of a pair replaces the pair", "x\r\ny", CRLF, 1, false, CRLF, kType, "xZy", 2},
    {"overwrite a lone LF in a CR LF window", "x\ny", CRLF, 1, false, CRLF, kType, "xZy", 2},
    // New lines.
    {"enter inserts CR LF", "ab", CRLF, 1, true, CRLF, kEnter, "a\r\nb", 3},
    {"enter inserts LF", "ab", LF, 1, true, LF, kEnter, "a\nb", 2},
    {"enter without a line-end mode inserts CR LF", "ab", NONE, 1, true, NONE, kEnter, "a\r\nb", 3},
    {"enter on the LF of a pair, insert", "x\r\ny", CRLF, 2, true, CRLF, kEnter, "x\r\n\r\ny", 3},
    {"enter on the LF of a pair, overwrite, CR LF", "x\r\ny", CRLF, 2, false, CRLF, kEnter, "x\r\ny", 3},
    {"enter on the LF of a pair, overwrite, LF", "x\r\ny", CRLF, 2, false, LF, kEnter, "x\ny", 2},
    {"enter on the CR of a pair, CR LF", "x\r\ny", CRLF, 1, true, CRLF, kEnter, "x\r\ny", 3},
    {"enter on the CR of a pair, CR", "x\r\ny", CRLF, 1, true, CR, kEnter, "x\ry", 2},
    {"enter overwriting a byte", "ab", LF, 0, false, LF, kEnter, "\nb", 1},
    // Backspace.
    {"backspace at 0 does nothing", "ab", LF, 0, true, LF, kBack, "ab", 0},
    {"backspace with the cursor on the LF removes the pair", "x\r\ny", CRLF, 2, true, CRLF, kBack, "xy", 1},
    {"backspace after the pair removes the pair", "x\r\ny", CRLF, 3, true, CRLF, kBack, "xy", 1},
    {"backspace after a lone LF removes one byte", "x\ny", CRLF, 2, true, CRLF, kBack, "xy", 1},
    {"backspace on a lone LF at 1 removes one byte", "\nab", CRLF, 1, true, CRLF, kBack, "ab", 0},
    {"backspace in an LF window", "x\r\ny", LF, 3, true, LF, kBack, "x\ry", 2},
    // Delete.
    {"delete at the end does nothing", "ab", LF, 2, true, LF, kDel, "ab", 2},
    {"delete on the CR of a pair removes the pair", "x\r\ny", CRLF, 1, true, CRLF, kDel, "xy", 1},
    {"delete on the LF of a pair removes the pair", "x\r\ny", CRLF, 2, true, CRLF, kDel, "xy", 1},
    {"delete a lone CR in a CR LF window", "x\ry", CRLF, 1, true, CRLF, kDel, "xy", 1},
    {"delete keeps NUL bytes as text", std::string("a\0b", 3), LF, 0, true, LF, kDel, std::string("\0b", 2), 0},
};

// Turns each case's text into a test name by replacing every character that is not a letter or
// digit with '_'. For example, "insert in the middle" becomes insert_in_the_middle.
INSTANTIATE_TEST_SUITE_P(Rules, Splice, ::testing::ValuesIn(kSplices), [](const auto& info) {
  std::string n;
  for (char ch : std::string(info.param.what)) n += std::isalnum((unsigned char)ch) ? ch : '_';
  return n;
});

// Marking at 5 and cutting at 2, or marking at 2 and cutting at 5, both remove offsets 2 to 4
// ("234"). Either way the cursor ends at the lower end, 2, and the mark is switched off.
TEST(EditEngine, CutFromEitherDirectionGivesTheSameTextAndClipboard) {
  for (int from : {5, 2}) {
    load("0123456789", LF, from);
    toggleMark();
    gEditor.cursor = from == 5 ? 2 : 5;
    ASSERT_EQ(cutSelection(), 0);
    EXPECT_EQ(text(), "0156789") << from;
    EXPECT_EQ(std::string(gEditor.clipboard.begin(), gEditor.clipboard.end()), "234");
    EXPECT_EQ(gEditor.cursor, 2);
    EXPECT_TRUE(gEditor.cut);
    EXPECT_FALSE(gEditor.markOn);
  }
}

// The window is refilled by hand after the copy. With the cursor on the LF at offset 2, the paste
// goes in before the CR at offset 1, and the cursor ends after the pasted bytes: 1 + 3 = 4.
TEST(EditEngine, PasteOnThePairsLfGoesBeforeTheCrAndCanBeRepeatedInAnotherWindow) {
  load("abc", LF, 0);
  toggleMark();
  gEditor.cursor = 3;
  ASSERT_EQ(copySelection(), 0);
  EXPECT_EQ(text(), "abc");
  EditorWindow& first = activeWindow();
  first.text.assign({'x', '\r', '\n', 'y', 0});
  first.length = 4;
  first.lineEndMode = CRLF;
  gEditor.cursor = 2;
  ASSERT_EQ(pasteSelection(), 0);
  EXPECT_EQ(text(), "xabc\r\ny");
  EXPECT_EQ(gEditor.cursor, 4);
  // The clipboard is shared by every window.
  gEditor.activeWindow = 1;
  // The second window holds only a terminator, and it is set in use because edits fail on a window
  // that is not in use.
  EditorWindow& second = activeWindow();
  second.text.assign({0});
  second.inUse = true;
  gEditor.cursor = 0;
  ASSERT_EQ(pasteSelection(), 0);
  EXPECT_EQ(text(), "abc");
}

// The second toggleMark starts a new mark at offset 3 and clears both the copied and cut flags, so
// the paste fails. Backspace at 5 then deletes offsets 3 and 4 ("de").
TEST(EditEngine, ANewMarkEmptiesTheClipboardAndAnEmptySelectionDoesNothing) {
  load("abcdef", LF, 1);
  toggleMark();
  gEditor.cursor = 3;
  ASSERT_EQ(copySelection(), 0);
  toggleMark();
  EXPECT_FALSE(gEditor.copied || gEditor.cut);
  EXPECT_LT(pasteSelection(), 0);
  EXPECT_EQ(text(), "abcdef");
  // Mark and cursor in the same place: nothing happens, the mark stays.
  EXPECT_LT(cutSelection(), 0);
  EXPECT_TRUE(gEditor.markOn);
  // Backspace with the mark on deletes the selection.
  gEditor.cursor = 5;
  ASSERT_EQ(editBackspace(), 0);
  EXPECT_EQ(text(), "abcf");
  EXPECT_EQ(gEditor.cursor, 3);
}

// newLineMode starts from the loaded window's mode and cycles CRLF, CR, LF, then CRLF again, while
// the window's own lineEndMode stays CRLF. enterEditorState leaves the active window out of use,
// so the later edits return a negative value.
TEST(EditEngine, ModesCycleAndEditsNeedAWindowInUse) {
  load("ab", CRLF);
  EXPECT_EQ(gEditor.newLineMode, CRLF);
  cycleNewLineMode();
  EXPECT_EQ(gEditor.newLineMode, CR);
  cycleNewLineMode();
  EXPECT_EQ(gEditor.newLineMode, LF);
  cycleNewLineMode();
  EXPECT_EQ(gEditor.newLineMode, CRLF);
  EXPECT_EQ(activeWindow().lineEndMode, CRLF);
  toggleInsert();
  EXPECT_FALSE(gEditor.insertMode);
  enterEditorState();
  EXPECT_LT(editTyped('a'), 0);
  EXPECT_LT(editNewLine(), 0);
  EXPECT_LT(editBackspace(), 0);
  EXPECT_EQ(activeWindow().length, 0);
}

}  // namespace
