// The editor's files: line-end detection, the size limits of Open, reads
// that fall short, and texts with NUL bytes that must come back whole.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "storage/layer_fixture.h"

namespace {

// A CR directly followed by an LF gives CrLf, a lone CR gives Cr even at the end of the text, and
// a leading LF gives Lf even when a CR LF pair follows it.
TEST(LineEnds, TheFirstCrOrLfDecides) {
  struct Case {
    std::string text;
    int mode;
  } cases[] = {
      {"a\r\nb", kLineEndCrLf}, {"a\nb", kLineEndLf}, {"a\rb", kLineEndCr}, {"ab", kLineEndNone},
      {"\nab", kLineEndLf},     {"ab\r", kLineEndCr}, {"a\n\r\nb", kLineEndLf},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detectLineEndMode(c.text.data(), (int)c.text.size()), c.mode) << c.text;
}

// Layer supplies dir and put. read opens in binary mode so that CR and NUL bytes come back
// unchanged.
struct Files : Layer {
  EditorWindow w;
  std::string read(const std::string& rel) {
    std::ifstream in(dir + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// 524288 bytes is exactly 512 KiB: that size opens and one byte more fails, as does an empty file.
// On failure the text stays empty; on success a 0 follows the last byte.
TEST_F(Files, OpenTakesOneByteUpTo512KiB) {
  const struct {
    size_t size;
    bool opens;
  } cases[] = {{0, false}, {1, true}, {524288, true}, {524289, false}};
  for (const auto& c : cases) {
    put("mass/f.txt", std::string(c.size, 'x'));
    EditorWindow fresh;
    EXPECT_EQ(readWindow(fresh, "mass:/f.txt"), c.opens) << c.size;
    if (c.opens) {
      EXPECT_EQ(fresh.length, (int)c.size);
      EXPECT_EQ(fresh.text[c.size], 0) << "terminated";
    } else {
      EXPECT_TRUE(fresh.text.empty());
    }
  }
  EXPECT_FALSE(readWindow(w, "mass:/missing.txt"));
  EXPECT_FALSE(readWindow(w, "mass:/"));
}

// Ten bytes including two NULs: length counts all ten, and the copy written back is byte for byte
// the same. Saving sets saved and clears changed.
TEST_F(Files, NulBytesAreTextAndComeBackWhole) {
  const std::string bytes("one\0two\r\n\0", 10);
  put("mass/nul.txt", bytes);
  ASSERT_TRUE(readWindow(w, "mass:/nul.txt"));
  EXPECT_EQ(w.length, 10);
  ASSERT_TRUE(writeWindow(w, "mass:/nul-copy.txt"));
  EXPECT_EQ(read("mass/nul-copy.txt"), bytes);
  EXPECT_TRUE(w.saved);
  EXPECT_FALSE(w.changed);
}

// The partition is mounted only for the write: afterwards slot 0 is empty again. The disc device
// and an empty path both refuse the write.
TEST_F(Files, SavesGoToEveryWritableDeviceButNotTheDisc) {
  put("mass/a.txt", "abc");
  ASSERT_TRUE(readWindow(w, "mass:/a.txt"));
  EXPECT_TRUE(writeWindow(w, "hdd0:/+A/a.txt"));
  EXPECT_EQ(read("hdd0/+A/a.txt"), "abc");
  EXPECT_STREQ(mountSlotName(0), "") << "the partition's slot is released";
  EXPECT_FALSE(writeWindow(w, "cdfs:/a.txt"));
  EXPECT_FALSE(writeWindow(w, ""));
}

}  // namespace
