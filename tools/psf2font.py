#!/usr/bin/env python3
"""Turns an 8x16 PSF console font into ui/font_data.cpp, the built-in glyph
table: 256 Latin-1 glyphs taken from the PSF through its Unicode table,
followed by the 20 symbol glyphs of the program (pad buttons, arrows, marks).

    tools/psf2font.py /usr/share/consolefonts/Lat15-VGA16.psf.gz > ui/font_data.cpp
    tools/psf2font.py --show FONT.psf.gz      # prints the Latin-1 glyphs as text
"""
import gzip
import struct
import sys

HEIGHT = 16

# Control characters (0-31, 127 is separate, 128-159) show a bar on rows 12-13.
BAR = [0] * 12 + [0xFF, 0xFF] + [0, 0]
# Character 127 is a hollow box.
HOLLOW_BOX = [0, 0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0, 0, 0]
BLANK = [0] * HEIGHT
BLANK_CHARS = (0x20, 0xA0, 0xB8)

# Symbol glyphs 256-275, row bytes top to bottom.
SYMBOLS = [
    ("circle, left half", "00 00 03 03 0C 0C 18 18 18 18 0C 0C 03 03 00 00"),
    ("circle, right half", "00 00 C0 C0 30 30 18 18 18 18 30 30 C0 C0 00 00"),
    ("cross, left half", "00 00 18 18 0E 0E 03 03 03 03 0E 0E 18 18 00 00"),
    ("cross, right half", "00 00 18 18 70 70 C0 C0 C0 C0 70 70 18 18 00 00"),
    ("square, left half", "00 00 1F 1F 18 18 18 18 18 18 18 18 1F 1F 00 00"),
    ("square, right half", "00 00 F8 F8 18 18 18 18 18 18 18 18 F8 F8 00 00"),
    ("triangle, left half", "00 00 01 01 03 03 06 06 0C 0C 18 18 1F 1F 00 00"),
    ("triangle, right half", "00 00 80 80 C0 C0 60 60 30 30 18 18 F8 F8 00 00"),
    ("filled square, left half", "00 00 1F 1F 1F 1F 1F 1F 1F 1F 1F 1F 1F 1F 00 00"),
    ("filled square, right half", "00 00 F8 F8 F8 F8 F8 F8 F8 F8 F8 F8 F8 F8 00 00"),
    ("small triangle pointing left", "08 08 18 18 38 38 78 78 38 38 18 18 08 08 00 00"),
    ("small triangle pointing right (cursor mark)", "10 10 18 18 1C 1C 1E 1E 1C 1C 18 18 10 10 00 00"),
    ("arrow up", "00 00 18 18 3C 3C 7E 7E 18 18 18 18 18 18 00 00"),
    ("arrow down", "00 00 18 18 18 18 18 18 7E 7E 3C 3C 18 18 00 00"),
    ("arrow left", "00 00 18 18 30 30 7E 7E 30 30 18 18 00 00 00 00"),
    ("arrow right", "00 00 18 18 0C 0C 7E 7E 0C 0C 18 18 00 00 00 00"),
    ("vertical bar", "18 18 18 18 18 18 18 18 18 18 18 18 18 18 18 18"),
    ("arrow pointing up-left", "00 00 7E 7E 78 78 7C 7C 6E 6E 66 66 06 06 00 00"),
    ("large triangle pointing up, left half", "01 01 03 03 07 07 0F 0F 1F 1F 3F 3F 7F 7F FF FF"),
    ("large triangle pointing up, right half", "80 80 C0 C0 E0 E0 F0 F0 F8 F8 FC FC FE FE FF FF"),
]


def read_psf(path):
    """Answers (glyphs, {codepoint: glyph index}) of a PSF1 or PSF2 font."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x36\x04":
        mode, charsize = data[2], data[3]
        count = 512 if mode & 1 else 256
        offset, has_table, width = 4, bool(mode & 2), 8
        glyphs = [data[offset + i * charsize: offset + (i + 1) * charsize] for i in range(count)]
        table = data[offset + count * charsize:]
        umap = {}
        if has_table:
            pos = 0
            for index in range(count):
                while pos + 2 <= len(table):
                    (u,) = struct.unpack_from("<H", table, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        umap.setdefault(u, index)
        height = charsize
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, headersize, flags, count, charsize, height, width = struct.unpack_from("<7I", data, 4)
        glyphs = [data[headersize + i * charsize: headersize + (i + 1) * charsize] for i in range(count)]
        umap = {}
        if flags & 1:
            table = data[headersize + count * charsize:]
            pos, index = 0, 0
            while pos < len(table) and index < count:
                b = table[pos]
                if b == 0xFF:
                    index += 1
                    pos += 1
                    continue
                if b == 0xFE:  # sequences are not single characters
                    while pos < len(table) and table[pos] != 0xFF:
                        pos += 1
                    continue
                n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                umap.setdefault(ord(table[pos:pos + n].decode("utf-8")), index)
                pos += n
    else:
        sys.exit("not a PSF font: " + path)
    if width != 8 or height != HEIGHT:
        sys.exit("need an 8x16 font, got %dx%d" % (width, height))
    return glyphs, umap


def latin1_glyphs(path):
    glyphs, umap = read_psf(path)
    out = []
    for c in range(256):
        if c < 32 or 128 <= c < 160:
            out.append(BAR)
        elif c == 127:
            out.append(HOLLOW_BOX)
        elif c in BLANK_CHARS:
            out.append(BLANK)
        elif c in umap:
            out.append(list(glyphs[umap[c]]))
        else:
            sys.exit("the font has no glyph for U+%04X" % c)
    return out


def main():
    args = sys.argv[1:]
    show = "--show" in args
    args = [a for a in args if a != "--show"]
    if len(args) != 1:
        sys.exit(__doc__)
    path = args[0]
    latin = latin1_glyphs(path)
    if show:
        for c, g in enumerate(latin):
            print("%d:" % c)
            for row in g:
                print("  " + "".join("#" if row & (0x80 >> b) else "." for b in range(8)))
        return
    name = path.rsplit("/", 1)[-1]
    w = sys.stdout.write
    w("// Generated by tools/psf2font.py from %s; do not edit.\n" % name)
    w("// Glyphs 0-255: Latin-1 from that console font (Debian's console-setup-linux\n")
    w("// package; its licence is in ui/FONT-LICENSE.txt). Control characters show a\n")
    w("// bar on rows 12-13, 127 a hollow box; 32, 160 and 184 are blank.\n")
    w("// Glyphs 256-275: the program's own symbols.\n")
    w('#include "ui/font_data.h"\n\n')
    w("const uint8_t kBuiltinGlyphs[kBuiltinGlyphCount][16] = {\n")
    for c, g in enumerate(latin):
        label = "" if c < 33 or 127 <= c < 161 else " '%s'" % ("\\\\" if c == 92 else chr(c))
        w("    {%s},  // %d%s\n" % (", ".join("0x%02X" % b for b in g), c, label))
    for i, (what, rows) in enumerate(SYMBOLS):
        g = [int(x, 16) for x in rows.split()]
        assert len(g) == HEIGHT
        w("    {%s},  // %d %s\n" % (", ".join("0x%02X" % b for b in g), 256 + i, what))
    w("};\n")


if __name__ == "__main__":
    main()
