// The current font: the built-in Latin-1 glyphs or a font file (a Windows
// raster font resource, version 2.00, 8 x 16 glyphs for characters 32-255).
#include <array>
#include <cstdio>
#include <cstring>

#include "storage/storage.h"
#include "ui/font_data.h"
#include "ui/text.h"

namespace {

constexpr int64_t kFontFileLimit = 4701;  // files must be shorter than this
constexpr size_t kHeaderBytes = 100;
constexpr int kGlyphDataOffset = 1018;
constexpr int kFileFirstChar = 32;
constexpr int kFileGlyphBytes = (256 - kFileFirstChar) * 16;  // 3584

using FontBuffer = std::array<uint8_t, kFontBufferSize>;

FontBuffer builtinFont() {
  FontBuffer font{};
  std::memcpy(font.data(), kBuiltinGlyphs, 256 * 16);
  return font;
}

FontBuffer& font() {
  static FontBuffer buffer = builtinFont();
  return buffer;
}

// The glyphs of the font file at path, or false.
bool readFontFile(const char* path, FontBuffer& out) {
  char devicePath[kMaxPath + 1];
  if (std::strlen(path) > (size_t)kMaxPath || resolveDevicePath(path, devicePath) < 0) return false;
  int fd = devOpen(devicePath, kOpenRead);
  if (fd < 0) return false;
  bool taken = false;
  uint8_t header[kHeaderBytes];
  int64_t size = devSeek(fd, 0, SEEK_END);
  if (size >= 0 && size < kFontFileLimit && devSeek(fd, 0, SEEK_SET) == 0 &&
      devRead(fd, header, (int)kHeaderBytes) == (int)kHeaderBytes &&
      fontHeaderAccepted(header, kHeaderBytes) &&
      devSeek(fd, kGlyphDataOffset, SEEK_SET) == kGlyphDataOffset) {
    // What glyphs 0-31 show with a font file is not the file's to say; they
    // stay blank.
    out.fill(0);
    taken = devRead(fd, out.data() + kFileFirstChar * 16, kFileGlyphBytes) == kFileGlyphBytes;
  }
  devClose(fd);
  return taken;
}

}  // namespace

const uint8_t* currentFont() { return font().data(); }

bool fontHeaderAccepted(const uint8_t* header, size_t size) {
  if (!header || size < kHeaderBytes) return false;
  return header[0] == 0x00 && header[1] == 0x02  // version 2.00
         && header[70] == 96                     // vertical resolution
         && header[72] == header[70]             // horizontal resolution
         && header[83] == 0x90;                  // weight 400
}

int selectFont(const char* path) {
  if (path && *path) {
    FontBuffer loaded;
    if (readFontFile(path, loaded)) {
      font() = loaded;
      return 1;
    }
  }
  font() = builtinFont();
  return 0;
}
