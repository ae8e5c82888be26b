// The line layout: line ends per convention, wrapping, the view following the
// cursor, home and end, and moves of one line per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_fixture.h"
#include "editor/editor_state.h"

namespace {

void load(const std::string& text, int lineEndMode, int columns, int rows) {
  loadEditorText(text, lineEndMode);
  gEditor.columns = columns;
  gEditor.rows = rows;
}

std::vector<int> lines() {
  layoutText();
  return std::vector<int>(gEditor.lineTable.begin(), gEditor.lineTable.begin() + gEditor.lineCount);
}

TEST(Layout, LinesEndByConventionAndWrapWhenFull) {
  struct Case {
    const char* what;
    std::string text;
    int mode;
    std::vector<int> lengths;
  } cases[] = {
      {"CR LF: the LF ends the line", "ab\r\ncd", kLineEndCrLf, {4, 3}},
      {"CR: a CR ends the line", "ab\rcd", kLineEndCr, {3, 3}},
      {"CR: an LF ends the line too", "ab\ncd", kLineEndCr, {3, 3}},
      {"LF: a CR is a character (the line wraps at 4)", "ab\rcd", kLineEndLf, {4, 2}},
      {"a full line wraps", "abcdefgh", kLineEndLf, {4, 4, 1}},
      {"empty text: one line holding the end", "", kLineEndNone, {1}},
  };
  for (const Case& c : cases) {
    load(c.text, c.mode, 4, 10);
    EXPECT_EQ(lines(), c.lengths) << c.what;
  }
}

TEST(Layout, ViewKeepsTheCursorsLineOnTheBottomRow) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::string(1, (char)('a' + i)) + "\n";
  load(text, kLineEndLf, 70, 3);
  gEditor.cursor = 4;  // line 2: still inside the first three rows
  layoutText();
  EXPECT_EQ(gEditor.topLine, 0);
  gEditor.cursor = 10;  // line 5
  layoutText();
  EXPECT_EQ(gEditor.topLine, 3);
  EXPECT_EQ(gEditor.topOffset, 6);
}

TEST(Layout, EndOnAWrappedLineGoesToItsLastCharacterAndHomeToItsStart) {
  load("abcdefgh\nxy", kLineEndLf, 4, 10);
  gEditor.cursor = 1;
  gEditor.endRequest = true;
  layoutText();
  EXPECT_EQ(gEditor.cursor, 3);
  gEditor.cursor = 6;
  gEditor.homeRequest = true;
  layoutText();
  EXPECT_EQ(gEditor.cursor, 4);
  gEditor.cursor = 9;  // last line: End lands on the end of the text
  gEditor.endRequest = true;
  layoutText();
  EXPECT_EQ(gEditor.cursor, 11);
}

TEST(Layout, VerticalMovesGoOneLinePerFrameAndStopAtTheEnds) {
  load("abcd\nab\nabcdef\n", kLineEndLf, 70, 10);
  gEditor.cursor = 3;  // column 3 of "abcd"
  gEditor.verticalMove = -2;
  layoutText();
  EXPECT_EQ(gEditor.cursor, 7);  // "ab" is shorter: its last byte (the LF)
  EXPECT_EQ(gEditor.verticalMove, -1);
  layoutText();
  EXPECT_EQ(gEditor.cursor, 10);  // the column reached on "ab" (2), on "abcdef"
  EXPECT_EQ(gEditor.verticalMove, 0);
  gEditor.verticalMove = -5;  // down from the last lines: the end of the text
  for (int i = 0; i < 5; ++i) layoutText();
  EXPECT_EQ(gEditor.cursor, activeWindow().length);
  EXPECT_EQ(gEditor.verticalMove, 0);
  gEditor.cursor = 2;
  gEditor.verticalMove = 3;  // up from the first line: offset 0
  layoutText();
  EXPECT_EQ(gEditor.cursor, 0);
  EXPECT_EQ(gEditor.verticalMove, 0);
}

TEST(Layout, TheLineTableGrowsPastTwoThousandLines) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "x\n";
  load(text, kLineEndLf, 70, 22);
  gEditor.cursor = (int)text.size();
  layoutText();
  EXPECT_EQ(gEditor.lineCount, 5001);
  EXPECT_EQ(gEditor.topLine, 5001 - 22);
}

}  // namespace
