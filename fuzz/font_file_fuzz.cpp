// Any bytes as a font file and as the kanji font: the file is chosen as the
// font (or refused) and text is drawn with it; the kanji font is loaded
// from the launch folder when its size is right and Shift-JIS text from the
// input drawn with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "browser/kanji_font.h"
#include "fuzz_console.h"
#include "launcher/state.h"
#include "ui/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzConsole();
  putConsoleFile("host/FONT.FNT", data, size);
  selectFont("host:FONT.FNT");
  drawText("Kestrelux \xE9\xFF", 10, 10, 0xFFFFFF, 1, 600);
  selectFont(nullptr);

  // The kanji font has one size: the input padded or cut to it, or as it is
  // when its first byte is odd (refused unless it happens to fit).
  std::vector<uint8_t> kanji(data, data + size);
  if (size == 0 || (data[0] & 1) == 0) kanji.resize(kKanjiFontSize);
  putConsoleFile("mass/BOOT/ELISA100.FNT", kanji.data(), kanji.size());
  std::strcpy(gLauncher.launchDir, "mass:/BOOT/");
  setKanjiFont(nullptr, 0);
  loadKanjiFont();
  char text[129] = {};
  std::memcpy(text, data, size < 128 ? size : 128);
  drawSjisText(text, 0, 40, 0xFFFFFF, 1);
  return 0;
}
