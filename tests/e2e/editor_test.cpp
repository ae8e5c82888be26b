// The text editor driven through the real program on the sample console
// (launch key L2): files opened, typed into with both keyboards, cut and
// pasted, saved under a new name, and the questions before anything is lost.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_fixture.h"

using namespace e2e;

namespace {

std::string repeat(const char* line, int n) { return repeatLine(line, n); }
std::string downs(int n) { return repeat("press down\n", n); }

// Opens the editor; its menu opens by itself with New selected.
const std::string kOpenEditor = "wait 5\npress l2\nwait 10\n";
// From the menu: Open, then mass:/DOCS/README.TXT in the browser.
const std::string kOpenReadme = "press down\npress circle\nwait 5\n" + downs(4) + "press circle\nwait 5\n" +
                                downs(2) + "press circle\nwait 5\n" + downs(2) + "press circle\nwait 5\n";

void useUsbKeyboard(const std::string& console) {
  const std::string cnf = console + "/mc0/BOOT/KESTRELUX.CNF";
  writeFile(cnf, readFile(cnf) + "USBKBD_USED = 1\r\n");
}

}  // namespace

TEST(Editor, OpenTypeCutPasteAndSaveAsWithBothKeyboards) {
  std::string console = makeConsole("ed-save");
  useUsbKeyboard(console);
  const std::string original = readFile(console + "/mass/DOCS/README.TXT");
  ASSERT_EQ(original.rfind("This USB stick", 0), 0u);
  std::string script = kOpenEditor + kOpenReadme +
                       // On-screen keyboard: '0', then '1'.
                       "press select\npress circle\npress right\npress circle\npress select\nwait 2\n"
                       // USB keyboard: "ab", Enter (CR LF), then mark three bytes and cut them.
                       "kbd \"ab\"\nkey Enter ctrl+b Right Right Right ctrl+x\nwait 2\n"
                       // Back to the start of the text and paste there.
                       "key Up Home ctrl+v\nwait 5\nscreenshot edited\n"
                       // Save As into mass:/ under the proposed name with an "A" typed before ".TXT".
                       "key F1\nwait 3\n" + downs(4) + "press circle\nwait 5\n" + downs(4) +
                       "press circle\nwait 5\npress start\nwait 5\n"
                       "press circle\nwait 2\npress start\nwait 2\npress circle\nwait 10\n"
                       // Leave: nothing unsaved, no question.
                       "press triangle\nwait 10\n";
  std::string w = tempDir("ed-save");
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("File Opened"), std::string::npos);
  EXPECT_NE(trace.find("PS2 TEXT EDITOR : mass:/DOCS/README.TXT"), std::string::npos);
  EXPECT_NE(trace.find("File Saved"), std::string::npos);
  EXPECT_EQ(trace.find("Exit Without Saving ?"), std::string::npos);
  const std::string rest = original.substr(3);  // "This" lost "Thi" to the cut
  EXPECT_EQ(readFile(console + "/mass/READMEA.TXT"), "Thi01ab\r\n" + rest);
  // The file that was opened is untouched.
  EXPECT_EQ(readFile(console + "/mass/DOCS/README.TXT"), original);
}

TEST(Editor, ExitAndCloseAskBeforeEditsAreLost) {
  std::string console = makeConsole("ed-ask");
  // New, type one character, Exit: cancel the question, then close the window: cancel, then OK.
  std::string script = kOpenEditor + "press circle\nwait 5\npress select\npress circle\nwait 2\n"
                       "press triangle\nwait 3\npress cross\nwait 3\n"
                       "press r1\nwait 3\n" + downs(2) + "press circle\nwait 3\npress cross\nwait 3\n"
                       "press r1\nwait 3\n" + downs(2) + "press circle\nwait 3\npress circle\nwait 10\n"
                       "screenshot closed\n"
                       // No window left: the menu comes by itself; Exit leaves without a question.
                       "wait 10\npress up\npress circle\nwait 10\n";
  std::string w = tempDir("ed-ask");
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  EXPECT_NE(trace.find("File Created"), std::string::npos);
  EXPECT_NE(trace.find("Exit Without Saving ?"), std::string::npos);
  EXPECT_NE(trace.find("Close Without Saving ?"), std::string::npos);
  EXPECT_NE(trace.find("File Not Yet Saved Closed"), std::string::npos);
  // Back on the home screen after Exit.
  EXPECT_NE(trace.rfind("Edit text files"), std::string::npos);
  EXPECT_GT(trace.rfind("Edit text files"), trace.rfind("File Not Yet Saved Closed"));
}

TEST(Editor, ASaveThatDoesNotFitLeavesTheOldFile) {
  std::string console = makeConsole("ed-full");
  // A 200 KB note on the USB stick, saved over a small note on a card that
  // has only a few KB left.
  writeFile(console + "/mass/NOTE.TXT", std::string(200 * 1024, 'n') + "\r\n");
  writeFile(console + "/mc1/NOTES/NOTE.TXT", "old note\r\n");
  writeFile(console + "/mc1/FILL/FILLER.BIN", std::string(7996 * 1024, 'f'));
  // Open mass:/NOTE.TXT (after ../ and five folders), then Save As into
  // mc1:/NOTES/ under the same name.
  std::string script = kOpenEditor + "press down\npress circle\nwait 5\n" + downs(4) +
                       "press circle\nwait 5\n" + downs(7) + "press circle\nwait 10\n" +
                       // Save As: the browser starts in mass:/, the folder last used; up to
                       // the devices, mc1:/, then NOTES/ after ../, the save and FILL/.
                       "press r1\nwait 3\n" + downs(4) + "press circle\nwait 5\npress triangle\nwait 3\n" +
                       repeat("press up\n", 3) + "press circle\nwait 5\n" + downs(3) +
                       "press circle\nwait 5\npress start\nwait 5\n" +
                       "press start\nwait 2\npress circle\nwait 10\n";
  std::string w = tempDir("ed-full");
  Result r = runKestrelux(console, script, "", w);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = readFile(w + "/trace.txt");
  ASSERT_NE(trace.find("PS2 TEXT EDITOR : mass:/NOTE.TXT"), std::string::npos) << "the note was opened";
  EXPECT_NE(trace.find("Failed Saving File"), std::string::npos);
  EXPECT_EQ(readFile(console + "/mc1/NOTES/NOTE.TXT"), "old note\r\n");
  const std::string left = run("ls '" + console + "/mc1/NOTES'").output;
  EXPECT_EQ(left.find(".~KX"), std::string::npos) << "no copy left behind: " << left;
}
