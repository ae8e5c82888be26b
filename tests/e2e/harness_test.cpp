// The headless harness end to end: screenshots, trace, exit codes, and the
// same bytes from the same run.
#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <set>

#include "e2e/run_fixture.h"

using namespace e2e;

// Each case starts the headless program as a child process through the fixture's run helpers, then
// checks what it leaves behind: the exit status, the one-line error messages, the PNG screenshots,
// the text trace and the debug-console output. Every case that needs a console builds its own with
// makeConsole and its own work folders with tempDir, so no case depends on another's files.
// Determinism is checked by running one script twice into two folders and comparing the files byte
// for byte. The help text is compared with the command-line reference in the source tree.
TEST(Harness, ScriptedRunIsDeterministic) {
  std::string console = makeConsole("det");
  // Two separate work folders mean the equality checks below compare two files written by two
  // runs, not one file with itself.
  std::string a = tempDir("det-a"), b = tempDir("det-b");
  const char* script = "wait 20\nscreenshot home\npress down\nwait 3\nscreenshot cursor\n";
  Result ra = runKestrelux(console, script, "", a);
  Result rb = runKestrelux(console, script, "", b);
  ASSERT_EQ(ra.status, 0) << ra.output;
  ASSERT_EQ(rb.status, 0) << rb.output;
  std::string pngA = readFile(a + "/home.png"), pngB = readFile(b + "/home.png");
  // A PNG's 8-byte signature plus the IHDR chunk (length 4, type 4, data 13, CRC 4) is 33 bytes,
  // so anything longer has the width and height that be32 reads at 16 and 20.
  ASSERT_GT(pngA.size(), 33u);
  // Byte 0 is 0x89, so the readable signature starts at byte 1.
  EXPECT_EQ(pngA.substr(1, 3), "PNG");
  // IHDR: width and height big-endian at bytes 16 and 20.
  auto be32 = [](const std::string& s, size_t at) {
    // Each byte is cast to unsigned char before shifting so bytes of 0x80 and above are not
    // sign-extended; bytes 00 00 02 80 give 640.
    return (unsigned char)s[at] << 24 | (unsigned char)s[at + 1] << 16 |
           (unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
  };
  EXPECT_EQ(be32(pngA, 16), 640u);
  EXPECT_EQ(be32(pngA, 20), 448u);
  // Byte-for-byte equal screenshots from two runs of the same script; the cursor shot after a key
  // press is held to the same rule.
  EXPECT_EQ(pngA, pngB);
  EXPECT_EQ(readFile(a + "/cursor.png"), readFile(b + "/cursor.png"));
  std::string traceA = readFile(a + "/trace.txt");
  // The trace must contain frame markers, and the two runs' traces must be identical as well.
  EXPECT_NE(traceA.find("frame 1\n"), std::string::npos);
  EXPECT_EQ(traceA, readFile(b + "/trace.txt"));
}

TEST(Harness, RefusesBadScriptsAndFolders) {
  std::string console = makeConsole("bad");
  std::string w = tempDir("bad");
  // The bad key name is on the script's second line, so the error must point at input.script:2; a
  // script error ends with status 1.
  Result r = runKestrelux(console, "wait 1\npress nothing\n", "", w);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("input.script:2:"), std::string::npos) << r.output;
  // A console folder that does not exist ends with status 2, separate from the status 1 of bad
  // scripts and options.
  r = runKestrelux(w + "/missing", "wait 1\n", "", w);
  EXPECT_EQ(r.status, 2);
  // The binary path is single-quoted for the shell, as in every direct run in these tests.
  r = run(std::string("'") + KX_BINARY_DIR + "/kestrelux' --frobnicate");
  EXPECT_EQ(r.status, 1);
  r = run(std::string("'") + KX_BINARY_DIR + "/kestrelux' --help");
  EXPECT_EQ(r.status, 0);
  // The help text must mention --text-trace, one of the options the harness itself depends on.
  EXPECT_NE(r.output.find("--text-trace"), std::string::npos);
}

TEST(Harness, CommandLineAndConsoleFileErrorsEndWithOneLine) {
  std::string console = makeConsole("opts");
  std::string w = tempDir("opts");
  writeFile(w + "/plain-file", "x");
  // Every row shares --headless and --max-frames 2, so a run that got past its error would still
  // stop; the trailing space lets each row's arguments be appended directly.
  const std::string kx = std::string("'") + KX_BINARY_DIR + "/kestrelux' --headless --max-frames 2 ";
  const std::string at = "--console '" + console + "' ";
  // One row per failure: the extra arguments, the console.cfg text to write first, the expected
  // status (1 for command-line problems, 2 for console folder or console.cfg problems) and a
  // fragment of the expected message.
  struct Case {
    std::string args;
    const char* consoleCfg;  // written into the console folder first, or null
    int status;
    const char* message;
  } cases[] = {
      {"--frobnicate", nullptr, 1, "unknown option \"--frobnicate\""},
      {at + "--input '" + w + "'", nullptr, 1, "is a folder, not an input script"},
      {"--console '" + w + "/plain-file'", nullptr, 2, "the console folder is not a folder"},
      {"--console '" + w + "/missing'", nullptr, 2, "the console folder does not exist"},
      {at + "--max-frames 0", nullptr, 1, "--max-frames needs a number of 1 or more, not \"0\""},
      {at + "--max-frames 5x", nullptr, 1, "--max-frames needs a number of 1 or more"},
      {at + "--region secam", nullptr, 1, "--region must be ntsc or pal"},
      {at + "--text-trace '" + w + "/none/trace.txt'", nullptr, 1, "cannot write the text trace"},
      {at + "--debug-console '" + w + "/none/debug.txt'", nullptr, 1, "cannot write the debug console"},
      {at, "region = ntsc\njust words\n", 2, "console.cfg:2: expected \"key = value\""},
      {at, "region = secam\n", 2, "console.cfg: region must be ntsc or pal"},
      {at, "clock = yesterday\n", 2, "console.cfg: clock must be YYYY-MM-DD hh:mm:ss"},
  };
  // The console's own console.cfg is kept so that rows with a null consoleCfg put it back, and a
  // broken file from an earlier row cannot cause a later row's error.
  const std::string cfg = readFile(console + "/console.cfg");
  for (const Case& c : cases) {
    writeFile(console + "/console.cfg", c.consoleCfg ? c.consoleCfg : cfg);
    Result r = run(kx + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    // Every error line carries the program-name prefix.
    EXPECT_NE(r.output.find(std::string("kestrelux: ")), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    // One line: the message, nothing glued to it.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
}

TEST(Harness, DebugConsoleLinesGoOnlyWhereAsked) {
  std::string console = makeConsole("dbg");
  std::string w = tempDir("dbg");
  // The settings reader writes its size line to the debug console.
  Result quiet = runKestrelux(console, "wait 5\n", "", w);
  ASSERT_EQ(quiet.status, 0) << quiet.output;
  // Without --debug-console the settings reader's size line must not appear in the captured
  // output.
  EXPECT_EQ(quiet.output.find("CNF_size="), std::string::npos) << quiet.output;
  Result toFile = runKestrelux(console, "wait 5\n", "--debug-console '" + w + "/debug.txt'", w);
  ASSERT_EQ(toFile.status, 0) << toFile.output;
  // With a file given, the line goes only to that file, not also to the output.
  EXPECT_EQ(toFile.output.find("CNF_size="), std::string::npos);
  EXPECT_NE(readFile(w + "/debug.txt").find("CNF_size="), std::string::npos);
  // With "-" the line must show up in the captured output of the run.
  Result toStderr = runKestrelux(console, "wait 5\n", "--debug-console -", w);
  EXPECT_NE(toStderr.output.find("CNF_size="), std::string::npos) << toStderr.output;
}

TEST(Harness, MissingScreenshotFolderIsMadeWithItsParents) {
  std::string console = makeConsole("shotdir");
  std::string w = tempDir("shotdir");
  const std::string dir = w + "/new/deeper";
  // The later --screenshot-dir wins over the fixture's own.
  Result r = runKestrelux(console, "wait 3\nscreenshot home\n", "--screenshot-dir '" + dir + "'", w);
  EXPECT_EQ(r.status, 0) << r.output;
  // The first four bytes of the PNG signature prove that both missing folders were made and the
  // shot was written there.
  EXPECT_EQ(readFile(dir + "/home.png").substr(0, 4), "\x89PNG") << r.output;
  // A folder that cannot be made is still one clear line.
  writeFile(w + "/plain", "x");
  // Run without the fixture so that this is the only --screenshot-dir given.
  r = run(std::string("'") + KX_BINARY_DIR + "/kestrelux' --headless --console '" + console +
          "' --max-frames 1 --screenshot-dir '" + w + "/plain/sub'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cannot make the screenshot folder"), std::string::npos) << r.output;
}

// Every option of --help is in the command-line reference and the other way
// round, and the exec template's placeholders are named in both.
TEST(Harness, HelpAndReferenceNameTheSameOptions) {
  Result help = run(std::string("'") + KX_BINARY_DIR + "/kestrelux' --help");
  ASSERT_EQ(help.status, 0);
  const std::string doc = readFile(std::string(KX_SOURCE_DIR) + "/docs/command-line.md");
  // Collects each distinct option name found in a text, e.g. "--max-frames 2" yields
  // "--max-frames".
  auto options = [](const std::string& text) {
    std::set<std::string> out;
    // "--" and a lower-case letter, then letters and dashes.
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 1)) {
      size_t end = at + 2;
      // Skips a "--" not followed by a lower-case letter, such as a "---" rule or a bare "--".
      if (end >= text.size() || !std::islower((unsigned char)text[end])) continue;
      while (end < text.size() && (std::islower((unsigned char)text[end]) || text[end] == '-')) ++end;
      out.insert(text.substr(at, end - at));
      // Resumes the search just past the name just taken.
      at = end - 1;
    }
    return out;
  };
  // The options part of --help, and the rows of the reference's table.
  const std::set<std::string> inHelp = options(help.output.substr(0, help.output.find("Window keys")));
  std::string rows;
  // Each table row starts with a newline, a pipe and a backtick; only the text up to the next pipe
  // is kept, so just the first column's option names count, not options mentioned in the
  // descriptions.
  for (size_t at = doc.find("\n| `"); at != std::string::npos; at = doc.find("\n| `", at + 1))
    rows += doc.substr(at, doc.find('|', at + 3) - at);
  const std::set<std::string> inDoc = options(rows);
  // A lower bound keeps the test from passing when both sets come out empty.
  EXPECT_GE(inHelp.size(), 14u);
  EXPECT_EQ(inHelp, inDoc);
  // The exec template's placeholders must be named in both the help text and the reference.
  for (const char* placeholder : {"{file}", "{path}", "{disc}"}) {
    EXPECT_NE(help.output.find(placeholder), std::string::npos) << placeholder;
    EXPECT_NE(doc.find(placeholder), std::string::npos) << placeholder;
  }
}
