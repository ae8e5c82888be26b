// The headless harness end to end: screenshots, trace, exit codes, and the
// same bytes from the same run.
#include <gtest/gtest.h>

#include "e2e/run_fixture.h"

using namespace e2e;

TEST(Harness, ScriptedRunIsDeterministic) {
  std::string console = makeConsole("det");
  std::string a = tempDir("det-a"), b = tempDir("det-b");
  const char* script = "wait 20\nscreenshot home\npress down\nwait 3\nscreenshot cursor\n";
  Result ra = runKestrelux(console, script, "", a);
  Result rb = runKestrelux(console, script, "", b);
  ASSERT_EQ(ra.status, 0) << ra.output;
  ASSERT_EQ(rb.status, 0) << rb.output;
  std::string pngA = readFile(a + "/home.png"), pngB = readFile(b + "/home.png");
  ASSERT_GT(pngA.size(), 33u);
  EXPECT_EQ(pngA.substr(1, 3), "PNG");
  // IHDR: width and height big-endian at bytes 16 and 20.
  auto be32 = [](const std::string& s, size_t at) {
    return (unsigned char)s[at] << 24 | (unsigned char)s[at + 1] << 16 |
           (unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
  };
  EXPECT_EQ(be32(pngA, 16), 640u);
  EXPECT_EQ(be32(pngA, 20), 448u);
  EXPECT_EQ(pngA, pngB);
  EXPECT_EQ(readFile(a + "/cursor.png"), readFile(b + "/cursor.png"));
  std::string traceA = readFile(a + "/trace.txt");
  EXPECT_NE(traceA.find("frame 1\n"), std::string::npos);
  EXPECT_EQ(traceA, readFile(b + "/trace.txt"));
}

TEST(Harness, RefusesBadScriptsAndFolders) {
  std::string console = makeConsole("bad");
  std::string w = tempDir("bad");
  Result r = runKestrelux(console, "wait 1\npress nothing\n", "", w);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("input.script:2:"), std::string::npos) << r.output;
  r = runKestrelux(w + "/missing", "wait 1\n", "", w);
  EXPECT_EQ(r.status, 2);
  r = run(std::string("'") + KX_BINARY_DIR + "/kestrelux' --frobnicate");
  EXPECT_EQ(r.status, 1);
  r = run(std::string("'") + KX_BINARY_DIR + "/kestrelux' --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("--text-trace"), std::string::npos);
}
