#!/usr/bin/env python3
"""Writes the glyph tables the game and its hosts draw text with.

    python3 scripts/make_font_tables.py            # rewrite the tables in the work tree
    python3 scripts/make_font_tables.py --check    # exit 1 if the committed tables are stale

The tables are committed, so building never needs the fonts; run this only to change them.
It needs Python 3 and Debian's fonts-pc package (scripts/install-deps installs it), nothing else.

fonts-pc ships the old PC ROM faces as TrueType files whose outlines are unions of whole
pixels on a grid of 100 font units. Rather than rasterise, which brings in anti-aliasing
and hinting questions, this reads the glyf outlines directly and tests the centre of each
pixel cell against them with the nonzero winding rule. Edges lie on multiples of 100 and
centres on odd multiples of 50, so no centre ever sits on an edge and the result is exact.

Written, from the work tree root:
    platform/font_8x8.h, platform/font_8x8.cpp     8x8 face (the text screen, game lettering)
    devices/video/vga_font.h, devices/video/vga_font.cpp             8x16 and 9x16 faces (the hosts' text screen)
    platform/FONT-LICENSE                          the fonts' attribution and licence
"""

import argparse
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FONT_DIR = Path("/usr/share/fonts/pc")

# Code page 437 codes 1-31 and 127 are graphic symbols on the PC screen, not controls, so
# the Unicode codec's mapping of them is no use here. 0 has no character and is drawn
# blank; 128-255 (with 255 the no-break space) are what Python's cp437 codec says.
LOW_SYMBOLS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
assert len(LOW_SYMBOLS) == 31


def cp437_char(code):
    """The Unicode character drawn for a code page 437 byte, or None for code 0."""
    if code == 0:
        return None
    if code < 32:
        return LOW_SYMBOLS[code - 1]
    if code == 127:
        return "⌂"
    return bytes([code]).decode("cp437")


# Fonts disagree on which of two look-alike characters some CP437 codes are; if a font has
# no glyph for the usual one, try the other before giving up.
ALTERNATES = {
    0xE1: "β",  # ß, drawn as beta
    0xE6: "μ",  # micro sign µ, or Greek mu
    0xEE: "∈",  # ε, or element-of
    0xED: "ϕ",  # φ, or the other phi
    0xF9: "·",  # bullet operator ∙, or middle dot
}

NOTICE = """\
Glyph data from "The Ultimate Oldschool PC Font Pack" by VileR, (c) 2015-2016,
https://int10h.org/oldschool-pc-fonts/, as packaged in Debian's fonts-pc.
Licensed under Creative Commons Attribution-ShareAlike 4.0 International,
https://creativecommons.org/licenses/by-sa/4.0/ - provided as is, without warranties.
Changed from the TrueType outlines to one bitmap per code page 437 code by
scripts/make_font_tables.py; this table is under the same licence."""


class FontError(Exception):
    pass


class TrueType:
    """Just enough of a TrueType reader for pixel fonts: cmap, hmtx, loca and glyf."""

    def __init__(self, path):
        self.path = path
        self.data = path.read_bytes()
        count = self.u16(4)
        self.tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack_from(">4sIII", self.data, 12 + 16 * i)
            self.tables[tag.decode("latin-1")] = (offset, length)
        for tag in ("head", "hhea", "maxp", "cmap", "hmtx", "loca", "glyf"):
            if tag not in self.tables:
                raise FontError(f"{path}: no {tag} table")
        head = self.table("head")
        self.units_per_em = self.u16(head + 18)
        self.long_loca = self.i16(head + 50) == 1
        hhea = self.table("hhea")
        self.ascent = self.i16(hhea + 4)
        self.descent = self.i16(hhea + 6)
        self.metric_count = self.u16(hhea + 34)
        self.glyph_count = self.u16(self.table("maxp") + 4)
        self.cmap = self.read_cmap()

    def u16(self, at):
        return struct.unpack_from(">H", self.data, at)[0]

    def i16(self, at):
        return struct.unpack_from(">h", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from(">I", self.data, at)[0]

    def table(self, tag):
        return self.tables[tag][0]

    def read_cmap(self):
        """Character to glyph index, from the best Unicode subtable the font has."""
        base = self.table("cmap")
        subtables = {}
        for i in range(self.u16(base + 2)):
            platform, encoding, offset = struct.unpack_from(">HHI", self.data, base + 4 + 8 * i)
            subtables[(platform, encoding)] = base + offset
        for key in ((3, 10), (0, 4), (3, 1), (0, 3)):
            at = subtables.get(key)
            if at is None:
                continue
            form = self.u16(at)
            if form == 4:
                return self.cmap_format4(at)
            if form == 12:
                return self.cmap_format12(at)
        raise FontError(f"{self.path}: no Unicode cmap in format 4 or 12")

    def cmap_format4(self, at):
        segments = self.u16(at + 6) // 2
        ends = at + 14
        starts = ends + 2 * segments + 2
        deltas = starts + 2 * segments
        range_offsets = deltas + 2 * segments
        result = {}
        for s in range(segments):
            end = self.u16(ends + 2 * s)
            start = self.u16(starts + 2 * s)
            delta = self.u16(deltas + 2 * s)
            ro_at = range_offsets + 2 * s
            ro = self.u16(ro_at)
            for c in range(start, end + 1):
                if c == 0xFFFF:
                    continue
                if ro == 0:
                    glyph = (c + delta) & 0xFFFF
                else:
                    glyph = self.u16(ro_at + ro + 2 * (c - start))
                    if glyph:
                        glyph = (glyph + delta) & 0xFFFF
                if glyph:
                    result[c] = glyph
        return result

    def cmap_format12(self, at):
        result = {}
        for g in range(self.u32(at + 12)):
            start, end, first = struct.unpack_from(">III", self.data, at + 16 + 12 * g)
            for c in range(start, end + 1):
                result[c] = first + c - start
        return result

    def advance(self, glyph):
        hmtx = self.table("hmtx")
        return self.u16(hmtx + 4 * min(glyph, self.metric_count - 1))

    def glyph_bytes_at(self, glyph):
        loca = self.table("loca")
        if self.long_loca:
            start, end = self.u32(loca + 4 * glyph), self.u32(loca + 4 * glyph + 4)
        else:
            start, end = 2 * self.u16(loca + 2 * glyph), 2 * self.u16(loca + 2 * glyph + 2)
        return self.table("glyf") + start, end - start

    def contours(self, glyph, depth=0):
        """The glyph's outline as lists of (x, y, on_curve) points, composites flattened."""
        if depth > 8:
            raise FontError(f"{self.path}: composite glyphs nested too deep")
        at, length = self.glyph_bytes_at(glyph)
        if length == 0:
            return []
        count = self.i16(at)
        if count >= 0:
            return self.simple_contours(at, count)
        return self.composite_contours(at, depth)

    def simple_contours(self, at, count):
        ends = [self.u16(at + 10 + 2 * i) for i in range(count)]
        points = ends[-1] + 1 if ends else 0
        p = at + 10 + 2 * count
        p += 2 + self.u16(p)  # skip the hinting instructions
        flags = []
        while len(flags) < points:
            flag = self.data[p]
            p += 1
            repeat = 1
            if flag & 0x08:
                repeat += self.data[p]
                p += 1
            flags.extend([flag] * repeat)
        xs, p = self.coordinates(flags, p, 0x02, 0x10)
        ys, p = self.coordinates(flags, p, 0x04, 0x20)
        result, first = [], 0
        for end in ends:
            result.append([(xs[i], ys[i], bool(flags[i] & 1)) for i in range(first, end + 1)])
            first = end + 1
        return result

    def coordinates(self, flags, p, short_bit, same_bit):
        values, v = [], 0
        for flag in flags:
            if flag & short_bit:
                d = self.data[p]
                p += 1
                v += d if flag & same_bit else -d
            elif not flag & same_bit:
                v += self.i16(p)
                p += 2
            values.append(v)
        return values, p

    def composite_contours(self, at, depth):
        result = []
        p = at + 10
        while True:
            flags, component = self.u16(p), self.u16(p + 2)
            p += 4
            if not flags & 0x0002:
                raise FontError(f"{self.path}: composite placed by point numbers")
            if flags & 0x0001:
                dx, dy = self.i16(p), self.i16(p + 2)
                p += 4
            else:
                dx, dy = struct.unpack_from(">bb", self.data, p)
                p += 2
            a, b, c, d = 1.0, 0.0, 0.0, 1.0

            def f2dot14(q):
                return self.i16(q) / 16384.0

            if flags & 0x0008:
                a = d = f2dot14(p)
                p += 2
            elif flags & 0x0040:
                a, d = f2dot14(p), f2dot14(p + 2)
                p += 4
            elif flags & 0x0080:
                a, b, c, d = f2dot14(p), f2dot14(p + 2), f2dot14(p + 4), f2dot14(p + 6)
                p += 8
            for contour in self.contours(component, depth + 1):
                result.append([(a * x + c * y + dx, b * x + d * y + dy, on)
                               for x, y, on in contour])
            if not flags & 0x0020:
                return result


def polygon(contour, steps=8):
    """A closed contour as straight edges; quadratic arcs (none in pixel fonts) are cut up."""
    if not any(on for _, _, on in contour):
        # All off-curve: the implied on-curve midpoints carry the shape.
        contour = [((x0 + x1) / 2, (y0 + y1) / 2, True) if i % 2 == 0 else (x1, y1, False)
                   for i, ((x0, y0, _), (x1, y1, _)) in
                   enumerate(zip(contour, contour[1:] + contour[:1]))]
    start = next(i for i, (_, _, on) in enumerate(contour) if on)
    points = contour[start:] + contour[:start]
    vertices = [points[0][:2]]
    pending = None
    for x, y, on in points[1:] + points[:1]:
        if on:
            if pending is None:
                vertices.append((x, y))
            else:
                vertices.extend(quadratic(vertices[-1], pending, (x, y), steps))
                pending = None
        elif pending is None:
            pending = (x, y)
        else:
            mid = ((pending[0] + x) / 2, (pending[1] + y) / 2)
            vertices.extend(quadratic(vertices[-1], pending, mid, steps))
            pending = (x, y)
    return vertices


def quadratic(p0, p1, p2, steps):
    out = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        out.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                    u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return out


def winding(polygons, px, py):
    """Nonzero winding number of the point, as TrueType fills."""
    total = 0
    for vertices in polygons:
        for (x0, y0), (x1, y1) in zip(vertices, vertices[1:] + vertices[:1]):
            if y0 <= py < y1 or y1 <= py < y0:
                cross = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)
                if y1 > y0 and cross > 0:
                    total += 1
                elif y1 < y0 and cross < 0:
                    total -= 1
    return total


class Face:
    """A font read into width x height bitmaps, one per CP437 code: rows of 0/1 lists."""

    def __init__(self, path, width, height, half):
        self.name = path.name
        self.width, self.height = width, height
        self.half = half
        self.font = TrueType(path)
        self.pixel = (self.font.ascent - self.font.descent) / height
        self.warnings = []
        self.off_grid = False
        self.glyphs = [self.bitmap(code) for code in range(256)]
        if self.off_grid:
            self.warn("outline points off the pixel grid: bitmaps may not be exact")

    def warn(self, text):
        self.warnings.append(text)
        print(f"make_font_tables: {self.name}: {text}", file=sys.stderr)

    def blank(self):
        return [[0] * self.width for _ in range(self.height)]

    def bitmap(self, code):
        char = cp437_char(code)
        if char is None:
            return self.blank()
        glyph = self.font.cmap.get(ord(char))
        if glyph is None and code in ALTERNATES:
            glyph = self.font.cmap.get(ord(ALTERNATES[code]))
            if glyph is not None:
                self.warn(f"code {code}: no U+{ord(char):04X}, took U+{ord(ALTERNATES[code]):04X}")
        if glyph is None:
            self.warn(f"no glyph for code {code} (U+{ord(char):04X}); drawn blank")
            return self.blank()
        advance = self.font.advance(glyph)
        if advance != self.width * self.pixel:
            self.warn(f"code {code} advances {advance} units, not {self.width} pixels")
        contours = self.font.contours(glyph)
        for contour in contours:
            for x, y, on in contour:
                if not on or x % self.pixel or y % self.pixel:
                    self.off_grid = True
        polygons = [polygon(c) for c in contours if len(c) >= 2]
        top = self.font.ascent
        return [[1 if winding(polygons, (col + 0.5) * self.pixel,
                              top - (row + 0.5) * self.pixel) else 0
                 for col in range(self.width)]
                for row in range(self.height)]

    def check(self):
        """The half and full blocks pin down the grid; a mistake in it shows here first."""
        w, h, half = self.width, self.height, self.half
        full, empty = [1] * w, [0] * w
        expect = {
            219: [full] * h,
            223: [full] * half + [empty] * (h - half),
            220: [empty] * half + [full] * (h - half),
            32: [empty] * h,
            255: [empty] * h,
        }
        failed = [code for code, rows in expect.items() if self.glyphs[code] != rows]
        if failed:
            raise FontError(f"{self.name}: codes {failed} do not come out as expected")

    def replicate_ninth_column(self):
        """VGA text hardware shows the eighth column again in the ninth for 192-223, so
        line-drawing characters join up; use that wherever the font has not drawn it."""
        changed = []
        for code in range(192, 224):
            rows = self.glyphs[code]
            if all(row[8] == row[7] for row in rows):
                continue
            if any(row[8] for row in rows):
                self.warn(f"code {code} has its own ninth column; kept as the font has it")
                continue
            for row in rows:
                row[8] = row[7]
            changed.append(code)
        if changed:
            print(f"make_font_tables: {self.name}: ninth column copied for codes {changed}",
                  file=sys.stderr)

    def rows_as_numbers(self, code):
        return [int("".join(map(str, row)), 2) for row in self.glyphs[code]]


def comment_block(text):
    return "".join(f"// {line}".rstrip() + "\n" for line in text.splitlines())


def table(ctype, name, face, digits):
    lines = [f"const {ctype} {name}[256][{face.height}] = {{\n"]
    for code in range(256):
        values = ", ".join(f"0x{v:0{digits}X}" for v in face.rows_as_numbers(code))
        lines.append(f"    {{{values}}},  // {code}\n")
    lines.append("};\n")
    return "".join(lines)


def source(header, namespace, tables, what):
    return (comment_block(NOTICE) + "//\n"
            + f"// Generated by scripts/make_font_tables.py from {what}.\n"
            + "// Do not edit by hand: change the script and run it again.\n"
            + f'#include "{header}"\n\n'
            + f"namespace {namespace} {{\n\n"
            + "// clang-format off\n"
            + "\n".join(tables)
            + "// clang-format on\n\n"
            + f"}}  // namespace {namespace}\n")


FONT_8X8_H = """\
#pragma once
// The 8x8 face of the PC video BIOS: what the game's text screen and its lettering on the
// graphics screen are drawn with. Index by the code page 437 code; row 0 is the top and in
// each row bit 7 is the leftmost pixel. Generated by scripts/make_font_tables.py.

#include <cstdint>

namespace quorvex {

extern const std::uint8_t font_8x8[256][8];

}  // namespace quorvex
"""

VGA_FONT_H = """\
#pragma once
// The VGA text faces the hosts draw the text screen with, indexed by code page 437
// code, row 0 the top. Generated by scripts/make_font_tables.py.

#include <cstdint>

namespace quorvex {

// 8 pixels wide: bit 7 is the leftmost pixel.
extern const std::uint8_t vga_font_8x16[256][16];

// 9 pixels wide: bit 8 is the leftmost pixel and bit 0 the ninth column, which for the
// line-drawing codes 192-223 repeats the eighth so that boxes join up.
extern const std::uint16_t vga_font_9x16[256][16];

}  // namespace quorvex
"""

LICENSE = f"""\
The glyph tables in platform/font_8x8.cpp and devices/video/vga_font.cpp are made from fonts
in Debian's fonts-pc package (Px_IBM_CGA.ttf, Px_IBM_VGA8.ttf, Px_IBM_VGA9.ttf) by
scripts/make_font_tables.py. They are not under the licence of the rest of this tree.

Author:  VileR
Work:    The Ultimate Oldschool PC Font Pack, (c) 2015-2016 VileR
Source:  https://int10h.org/oldschool-pc-fonts/ , via the Debian package fonts-pc
Licence: Creative Commons Attribution-ShareAlike 4.0 International (CC BY-SA 4.0)
         https://creativecommons.org/licenses/by-sa/4.0/legalcode
         The full text is also in /usr/share/doc/fonts-pc/copyright once fonts-pc is
         installed.

Changes: the TrueType outlines were turned into one bitmap per code page 437 code (8x8,
8x16 and 9x16 pixels) and written out as C++ arrays. In the 9x16 table the ninth column
of codes 192-223 repeats the eighth wherever the font leaves it empty. The tables, being
adapted from the fonts, are shared under the same licence, CC BY-SA 4.0.

The licensor offers the fonts as is and as available, and makes no representations or
warranties of any kind concerning them (section 5 of the licence).
"""


def generate(font_dir):
    # The last argument is how many rows the upper half block (223) fills. The 16-row
    # VGA faces split 7 over 9, as the ROM they copy does, not 8 over 8.
    cga = Face(font_dir / "Px_IBM_CGA.ttf", 8, 8, 4)
    vga8 = Face(font_dir / "Px_IBM_VGA8.ttf", 8, 16, 7)
    vga9 = Face(font_dir / "Px_IBM_VGA9.ttf", 9, 16, 7)
    vga9.replicate_ninth_column()
    for face in (cga, vga8, vga9):
        face.check()
    return {
        "platform/font_8x8.h": FONT_8X8_H,
        "platform/font_8x8.cpp": source(
            "platform/font_8x8.h", "quorvex",
            [table("std::uint8_t", "font_8x8", cga, 2)], cga.name),
        "devices/video/vga_font.h": VGA_FONT_H,
        "devices/video/vga_font.cpp": source(
            "devices/video/vga_font.h", "quorvex",
            [table("std::uint8_t", "vga_font_8x16", vga8, 2),
             table("std::uint16_t", "vga_font_9x16", vga9, 3)],
            f"{vga8.name} and {vga9.name}"),
        "platform/FONT-LICENSE": LICENSE,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts", type=Path, default=FONT_DIR,
                        help=f"where the fonts-pc TrueType files are (default {FONT_DIR})")
    parser.add_argument("--root", type=Path, default=ROOT,
                        help="work tree to write into (default: the one holding this script)")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit 1 if any file differs from what it would be")
    args = parser.parse_args()
    try:
        files = generate(args.fonts)
    except (FontError, OSError) as e:
        print(f"make_font_tables: {e}", file=sys.stderr)
        return 2
    stale = []
    for name, text in files.items():
        path = args.root / name
        if args.check:
            if not path.exists() or path.read_text(encoding="utf-8") != text:
                stale.append(name)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
            print(f"make_font_tables: wrote {name}", file=sys.stderr)
    if stale:
        print(f"make_font_tables: out of date: {', '.join(stale)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
