// Language-file entries: what one parse yields, and every result code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/messages.h"

namespace {

// One parser case: its input, the expected return, and optionally the id digits, the message and
// the bytes left after the cursor.
struct EntryCase {
  const char* text;
  int result;
  const char* id = nullptr;       // digits expected at the id position
  const char* message = nullptr;  // the text expected (success only)
  int rest = -1;                  // bytes left after the cursor; -1: not checked
};
// ctest shows the case as its text, control and high bytes escaped.
void PrintTo(const EntryCase& c, std::ostream* out) {
  // PrintTo overloads are picked up by googletest for parameter output. Bytes outside 0x20-0x7E
  // and the backslash are printed as \xHH; for example 0xE9 becomes kHex[14] and kHex[9], "\xE9".
  static const char kHex[] = "0123456789ABCDEF";
  *out << '"';
  for (const char* p = c.text; *p; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b >= 0x20 && b < 0x7F && b != '\\')
      *out << *p;
    else
      *out << "\\x" << kHex[b >> 4] << kHex[b & 15];
  }
  *out << "\" -> " << c.result;
}

// A result of 0 or more is the message length in bytes, such as 8 for "D'accord". Negative codes
// name the step where parsing stopped, and -1 means only blanks or comments were left. In the
// second case the 15 bytes "lang(1,x,\"y\")\r\n" remain, so the cursor stops just past the first
// line break. With a lone "\r", "lang(6,n,\"b\")\r" leaves 14.
const EntryCase kCases[] = {
    {"lang(55, OK, \"D'accord\")\n", 8, "55", "D'accord", 0},
    {"lang(55,OK,\"D'accord\")\r\nlang(1,x,\"y\")\r\n", 8, "55", "D'accord", 15},
    {"// heading\r\n  \t// more\nlang(1,x,\"a\")\n", 1, "1", "a", 0},
    {"lang(1,x,\"a\") // a note\r\nX", 1, "1", "a", 1},
    {"lang(2,n,\"say \\\"hi\\\"\")\n", 10, "2", "say \\\"hi\\\"", 0},
    {"lang(3,,\"t\")\n", 1, "3", "t", 0},
    {"lang(3,n,\"\")\n", 0, "3", "", 0},
    {"lang ( 4 \t, any name, \"t\" ) \r\n", 1, "4", "t", 0},
    {"lang(5,n,\"a\")\rlang(6,n,\"b\")\r", 1, "5", "a", 14},
    {"lang(0007,n,\"\xE9t\xE9\")\n", 3, "0007", "\xE9t\xE9", 0},
    {"", -1},
    {"   \r\n\t// only a comment", -1},
    {"Lang(1,x,\"a\")\n", -2},
    {"lan", -2},
    {"x", -2},
    {"lang", -3},
    {"lang \t", -3},
    {"lang[1,x,\"a\")\n", -4},
    {"lang\n(1,x,\"a\")\n", -4},
    {"lang(", -5},
    {"lang( ", -5},
    {"lang(x,n,\"a\")\n", -6},
    {"lang(-1,n,\"a\")\n", -6},
    {"lang(12", -7},
    {"lang(12 ", -7},
    {"lang(12;n,\"a\")\n", -8},
    {"lang(1 2,n,\"a\")\n", -8},
    {"lang(1,", -9},
    {"lang(1,  ", -9},
    {"lang(1,name", -10},
    {"lang(1,na\nme,\"a\")\n", -10},
    {"lang(1,n,", -11},
    {"lang(1,n, ", -11},
    {"lang(1,n,x\")\n", -12},
    {"lang(1,n,\"abc", -13},
    {"lang(1,n,\"ab\nc\")\n", -13},
    {"lang(1,n,\"ab\\\"", -13},
    {"lang(1,n,\"a\"", -14},
    {"lang(1,n,\"a\"  ", -14},
    {"lang(1,n,\"a\"]\n", -15},
    {"lang(1,n,\"a\")", -16},
    {"lang(1,n,\"a\") \t", -16},
    {"lang(1,n,\"a\") // no line end", -17},
    {"lang(1,n,\"a\") x\n", -18},
    {"lang(1,n,\"a\")lang(2,n,\"b\")\n", -18},
};

class LanguageEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(LanguageEntryTest, ResultAndPositions) {
  const EntryCase& c = GetParam();
  const std::string text = c.text;
  // parseLanguageEntry advances cursor in place, so it must stay within the text whatever the
  // result.
  const char* cursor = text.c_str();
  const char* id = nullptr;
  const char* message = nullptr;
  const int result = parseLanguageEntry(&cursor, &id, &message);
  EXPECT_EQ(result, c.result) << c.text;
  EXPECT_GE(cursor, text.c_str());
  EXPECT_LE(cursor, text.c_str() + text.size());
  if (c.id != nullptr) {
    ASSERT_NE(id, nullptr);
    // id and message point into the text and are not terminated, so only the expected number of
    // bytes is compared: strlen(c.id) for the id, result for the message.
    EXPECT_EQ(std::string(id, std::strlen(c.id)), c.id);
  }
  if (c.message != nullptr && result >= 0) {
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message, static_cast<size_t>(result)), c.message);
  }
  if (c.rest >= 0) {
    EXPECT_EQ(text.c_str() + text.size() - cursor, c.rest) << c.text;
  }
}

// This gives names such as "case0_accepted" or "case12_refused2", using -result for the refused
// cases.
INSTANTIATE_TEST_SUITE_P(Entries, LanguageEntryTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           const int r = info.param.result;
                           return "case" + std::to_string(info.index) +
                                  (r >= 0 ? "_accepted" : "_refused" + std::to_string(-r));
                         });

TEST(LanguageEntry, WalksAWholeFileThenEnds) {
  const std::string text =
      "// French\r\nlang(14, MISC, \"MENU\")\r\n\r\nlang(16, FileBrowser, \"Navigateur\") // x\n"
      "lang(55,OK,\"D'accord\")\r\n  \r\n// end\r\n";
  const char* cursor = text.c_str();
  const char* id;
  const char* message;
  std::string seen;
  int result;
  // Calls repeat until a negative result; blank and comment lines after the last entry end the
  // walk with -1.
  while ((result = parseLanguageEntry(&cursor, &id, &message)) >= 0)
    seen += std::string(id, 2) + "=" + std::string(message, static_cast<size_t>(result)) + ";";
  EXPECT_EQ(result, -1);
  EXPECT_EQ(seen, "14=MENU;16=Navigateur;55=D'accord;");
}

// Each round feeds 3×round pseudo-random bytes from the alphabet. The cursor and each message must
// stay inside the text, a round may yield at most 999 entries, and the final code must be no lower
// than -18, the lowest in the table.
TEST(LanguageEntry, GarbageStaysInsideTheText) {
  uint32_t seed = 7;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < round * 3; ++i) {
      // A linear congruential step; the fixed seed of 7 makes every run see the same texts.
      seed = seed * 1664525u + 1013904223u;
      const char alphabet[] = "lang(),\"\\/ 0123456789\r\n\x01\xFFx";
      // Bits 20 and up pick the byte; sizeof minus 1 leaves out the terminating zero.
      text.push_back(alphabet[(seed >> 20) % (sizeof alphabet - 1)]);
    }
    const char* cursor = text.c_str();
    const char* id;
    const char* message;
    int result;
    int entries = 0;
    while ((result = parseLanguageEntry(&cursor, &id, &message)) >= 0) {
      ASSERT_LE(cursor, text.c_str() + text.size());
      ASSERT_LE(message + result, text.c_str() + text.size());
      ASSERT_LT(++entries, 1000);
    }
    ASSERT_GE(result, -18);
    ASSERT_LE(cursor, text.c_str() + text.size());
  }
}

}  // namespace
