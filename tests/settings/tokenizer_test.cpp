// The settings file's tokenizer: the pairs it yields and where it stops.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/settings_file.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One table row: the input text, the pairs expected in order, and the result code that ended the
// walk.
struct TokenCase {
  const char* label;
  std::string text;
  Pairs pairs;
  int last;  // the result that ended the walk
};
// ctest shows the case by its label, not by its bytes.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << '"' << c.label << '"'; }

// Copies the text into a NUL-terminated buffer because nextConfigPair walks it through `cursor`.
// The name and value are read as NUL-terminated strings, so they are copied into std::string while
// the buffer still lives.
std::pair<Pairs, int> tokenize(std::string text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  char* cursor = buffer.data();
  char* name = nullptr;
  char* value = nullptr;
  Pairs pairs;
  int result;
  // The walk stops at the first result other than kPairFound, and that result (kPairEnd or
  // kPairBroken) is returned for the table to check.
  while ((result = nextConfigPair(&cursor, &name, &value)) == kPairFound) {
    pairs.emplace_back(name, value);
    // After every pair, the cursor must not pass the text's terminator.
    EXPECT_LE(cursor, buffer.data() + text.size());
  }
  return {pairs, result};
}

// A line that begins with a digit or punctuation is a comment. A name that is not followed by a
// blank and "=" breaks the walk, so "Init_Delay=3" stops it after A. The NUL case gives its
// length, 15, explicitly so that the bytes after the NUL stay in the string.
const TokenCase kCases[] = {
    {"two lines", "CNF_version = 3\r\nLK_auto_E1 = mc0:/A.ELF\r\n",
     {{"CNF_version", "3"}, {"LK_auto_E1", "mc0:/A.ELF"}}, kPairEnd},
    {"comment line first", "# my settings\r\nCNF_version = 3\r\n", {{"CNF_version", "3"}}, kPairEnd},
    {"digits and punctuation start comments", "1abc = x\n;x = 1\n/x = 2\n@x = 3\nA = 4\n",
     {{"A", "4"}}, kPairEnd},
    {"no blank before =", "A = 1\r\nInit_Delay=3\r\nB = 2\r\n", {{"A", "1"}}, kPairBroken},
    {"name followed by other text", "Key:x = 1\n", {}, kPairBroken},
    {"empty value", "Key = \r\nNext = x", {{"Key", ""}, {"Next", "x"}}, kPairEnd},
    {"value with no blank after =", "Key =v\n", {{"Key", "v"}}, kPairEnd},
    {"trailing blanks kept", "Key = v  \r\n", {{"Key", "v  "}}, kPairEnd},
    {"tabs around and inside", "A\t=\tv\tw\n", {{"A", "v\tw"}}, kPairEnd},
    {"= inside the value", "A = b = c\n", {{"A", "b = c"}}, kPairEnd},
    {"no final line end", "Key = v", {{"Key", "v"}}, kPairEnd},
    {"text ends after =", "Key =", {}, kPairEnd},
    {"text ends after = and blanks", "Key =  ", {}, kPairEnd},
    {"text ends in the name", "Key", {}, kPairEnd},
    {"text ends after the name's blank", "Key ", {}, kPairBroken},
    {"= on the next line", "Key\n= v\n", {{"Key", "v"}}, kPairEnd},
    {"lone CR line ends", "A = 1\rB = 2\r", {{"A", "1"}, {"B", "2"}}, kPairEnd},
    {"brackets and digits in names", "PathPad[07] = mc0:/\n", {{"PathPad[07]", "mc0:/"}}, kPairEnd},
    {"high bytes are name bytes", "\xC3\xA9t\xC3\xA9 = \xFF\n", {{"\xC3\xA9t\xC3\xA9", "\xFF"}},
     kPairEnd},
    {"NUL in the middle ends the text", std::string("A = 1\r\n\0B = 2\r\n", 15), {{"A", "1"}},
     kPairEnd},
    {"control bytes are blanks", "\x01\x02 A\x1f=\x1f" "b\n", {{"A", "b"}}, kPairEnd},
    {"empty text", "", {}, kPairEnd},
    {"only blanks and comments", " \r\n# x\r\n;y", {}, kPairEnd},
};

class TokenizerTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTest, YieldsPairsInOrder) {
  const TokenCase& c = GetParam();
  auto [pairs, last] = tokenize(c.text);
  EXPECT_EQ(pairs, c.pairs);
  EXPECT_EQ(last, c.last);
}

// Test names may hold only letters, digits and underscores, so every other label character becomes
// '_'. The cast to unsigned char keeps isalnum defined for high bytes.
INSTANTIATE_TEST_SUITE_P(Cases, TokenizerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n;
                           for (char ch : std::string(info.param.label))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// Runs 200 rounds of a fixed linear congruential generator, with texts of length 1, 8, 15 and so
// on up to 1394 bytes.
TEST(Tokenizer, StaysInsideGarbage) {
  // Every byte value, in every order the generator gives, must end cleanly.
  uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int length = 1 + round * 7;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Keeps the generator's higher bits, which vary more than its low ones.
      text.push_back(static_cast<char>(seed >> 16));
    }
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    char* cursor = buffer.data();
    char* name;
    char* value;
    int steps = 0;
    while (nextConfigPair(&cursor, &name, &value) == kPairFound) {
      ASSERT_GE(cursor, buffer.data());
      ASSERT_LT(cursor, buffer.data() + buffer.size());
      // Each pair must use up at least one byte, so a text of n bytes gives at most n pairs. A
      // larger count would mean the walk stopped making progress.
      ASSERT_LT(++steps, length + 1);
    }
    // Once the walk ends, the cursor may rest on the terminator but never beyond it.
    ASSERT_LT(cursor, buffer.data() + buffer.size());
  }
}

}  // namespace
