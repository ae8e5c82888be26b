/*
 * Builds the viewer's two icons from letter grids and puts them into video memory. paint turns
 * each grid into 32-bit RGBA pixels by looking each letter up in the palette. icon caches both
 * painted arrays in function-local static storage on first use, and viewerIconPixels hands out
 * those bytes. loadViewerIcons then uploads each icon at its fixed address beside the skin
 * preview, doing nothing while no graphics context exists.
 */
#include "viewer/viewer_icons.h"

#include <array>

#include "ui/display.h"

GsTexture gViewerIcons[2];

namespace {

// The two icons start at the skin preview's address and 0x4000 bytes past it, so uploading them
// overwrites that memory.
constexpr uint32_t kIconVram[2] = {kVramPreview, kVramPreview + 0x4000};

// The icons as drawn, one letter per pixel; the palette below gives each
// letter a colour and an alpha (soft edges are half transparent).
constexpr const char* kFolder[kIconSize] = {
    "                ",
    "                ",
    " .oooo.         ",
    ".OLLLLO.        ",
    "OLLLLLLOoooooo. ",
    "OBBBBBBBBBBBBBO.",
    "OBLLLLLLLLLLLLBO",
    "OBLbbbbbbbbbbbBO",
    "OBbbbbbbbbbbbbBO",
    "OBbbbbbbbbbbbbBO",
    "OBbbbbbbbbbbbbBO",
    "OBbbbbbbbbbbbbBO",
    "OBbbbbbbbbbbbbBO",
    ".OBBBBBBBBBBBBO.",
    " .oooooooooooo. ",
    "                ",
};

constexpr const char* kPicture[kIconSize] = {
    "                ",
    " .OOOOOOOOOOOO. ",
    " OwwwwwwwwwwwwO ",
    " OssssssssYYssO ",
    " OsssssssYYYYsO ",
    " OssssssssYYssO ",
    " OssssssssssssO ",
    " OsssssgssssssO ",
    " OssssgggsssgsO ",
    " OsssgggggsgggO ",
    " OssgggggggggGO ",
    " OsgggggggggGGO ",
    " OggGGGGgggGGGO ",
    " OwwwwwwwwwwwwO ",
    " .OOOOOOOOOOOO. ",
    "                ",
};

struct Ink {
  char letter;
  uint8_t r, g, b, a;
};

constexpr Ink kPalette[] = {
    {' ', 0, 0, 0, 0x00},        {'.', 20, 50, 120, 0x30},   {'o', 20, 50, 120, 0x60},
    {'O', 20, 50, 120, 0x80},    {'B', 40, 100, 200, 0x80},  {'b', 70, 140, 230, 0x80},
    {'L', 140, 190, 250, 0x80},  {'w', 235, 235, 235, 0x80}, {'s', 120, 180, 240, 0x80},
    {'Y', 250, 220, 70, 0x80},   {'g', 60, 160, 70, 0x80},   {'G', 30, 110, 40, 0x80},
};

using IconPixels = std::array<uint8_t, kIconSize * kIconSize * 4>;

// A letter missing from the palette leaves its pixel all zero, fully transparent; the palette's
// letters are distinct, so at most one entry matches.
IconPixels paint(const char* const* rows) {
  IconPixels out{};
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x)
      for (const Ink& ink : kPalette)
        if (ink.letter == rows[y][x]) {
          uint8_t* p = &out[(size_t)(y * kIconSize + x) * 4];
          p[0] = ink.r;
          p[1] = ink.g;
          p[2] = ink.b;
          p[3] = ink.a;
        }
  return out;
}

const IconPixels& icon(int n) {
  // Painted once, on the first call; any n other than 1 answers the folder.
  static const IconPixels kIcons[2] = {paint(kFolder), paint(kPicture)};
  return kIcons[n == 1 ? 1 : 0];
}

}  // namespace

const uint8_t* viewerIconPixels(int n) { return icon(n).data(); }

void loadViewerIcons() {
  GsContext* gs = gDisplay.gs;
  if (!gs) return;
  for (int n = 0; n < 2; ++n) {
    GsTexture& t = gViewerIcons[n];
    t = GsTexture{};
    t.width = t.height = kIconSize;
    t.psm = kGsPsm32;
    t.filter = 1;
    // The texture points at the static pixel arrays, which last for the whole program.
    t.mem = viewerIconPixels(n);
    gs->vramPointer = kIconVram[n];
    t.vram = gsVramAlloc(gs, gsTextureSize(kIconSize, kIconSize, kGsPsm32), 1);
    gsTextureUpload(gs, &t);
  }
}
