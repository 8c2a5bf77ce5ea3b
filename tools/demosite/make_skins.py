#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the demo site's downloadable skin files.

Each skin is a complete classic skin: every bitmap the players crop their windows from, in
the classic sizes (the sizes the skins shipped with Audacious have), with pledit.txt,
viscolor.txt and region.txt, in its own colours and with its name on the main window, drawn
from glyphs kept in this script. The output is byte-for-byte reproducible (pure Python drawing,
stored zip entries, fixed dates), so the committed files can be regenerated and compared.
"""
import argparse
import io
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIN_DIR = os.path.join(HERE, "site", "www", "softad", "skins")
STAMP = (2008, 8, 8, 20, 8, 0)

# File name: (title, name drawn on the main window, dark, light, accent, folder in the zip).
SKINS = {
    "velmoria_moonblue.wsz": ("月光蓝", "MOONBLUE", (0x20, 0x24, 0x5c), (0xc0, 0xc0, 0xff), (0x8c, 0x9c, 0xff), None),
    "velmoria_jade.wsz": ("青玉", "JADE", (0x1d, 0x5c, 0x4a), (0xb8, 0xe6, 0xc8), (0x5c, 0xd6, 0x9a), None),
    "velmoria_amber.wsz": ("琥珀", "AMBER", (0x5a, 0x32, 0x0c), (0xf6, 0xd8, 0x9c), (0xff, 0xa8, 0x30),
                           "Velmoria Amber"),
}
PACK = "velmoria_pack.zip"

# A 3x5 font: five rows of three columns per glyph, "#" is ink.
FONT = {
    'A': '.#. #.# ### #.# #.#', 'B': '##. #.# ##. #.# ##.', 'C': '.## #.. #.. #.. .##', 'D': '##. #.# #.# #.# ##.',
    'E': '### #.. ##. #.. ###', 'F': '### #.. ##. #.. #..', 'G': '.## #.. #.# #.# .##', 'H': '#.# #.# ### #.# #.#',
    'I': '### .#. .#. .#. ###', 'J': '..# ..# ..# #.# .#.', 'K': '#.# #.# ##. #.# #.#', 'L': '#.. #.. #.. #.. ###',
    'M': '#.# ### ### #.# #.#', 'N': '##. #.# #.# #.# #.#', 'O': '.#. #.# #.# #.# .#.', 'P': '##. #.# ##. #.. #..',
    'Q': '.#. #.# #.# ##. .##', 'R': '##. #.# ##. #.# #.#', 'S': '.## #.. .#. ..# ##.', 'T': '### .#. .#. .#. .#.',
    'U': '#.# #.# #.# #.# ###', 'V': '#.# #.# #.# #.# .#.', 'W': '#.# #.# ### ### #.#', 'X': '#.# #.# .#. #.# #.#',
    'Y': '#.# #.# .#. .#. .#.', 'Z': '### ..# .#. #.. ###', '0': '### #.# #.# #.# ###', '1': '.#. ##. .#. .#. ###',
    '2': '##. ..# .#. #.. ###', '3': '##. ..# .#. ..# ##.', '4': '#.# #.# ### ..# ..#', '5': '### #.. ##. ..# ##.',
    '6': '.## #.. ### #.# ###', '7': '### ..# .#. .#. .#.', '8': '### #.# ### #.# ###', '9': '### #.# ### ..# ##.',
    ' ': '... ... ... ... ...', '.': '... ... ... ... .#.', ':': '... .#. ... .#. ...', '-': '... ... ### ... ...',
    '(': '.#. #.. #.. #.. .#.', ')': '.#. ..# ..# ..# .#.', '/': '..# ..# .#. #.. #..', '!': '.#. .#. .#. ... .#.',
    "'": '.#. .#. ... ... ...', '"': '#.# #.# ... ... ...', '_': '... ... ... ... ###', '+': '... .#. ### .#. ...',
    ',': '... ... ... .#. #..', '=': '... ### ... ### ...', '?': '##. ..# .#. ... .#.', '*': '#.# .#. #.# ... ...',
    '&': '.#. #.# .#. #.# .##', '%': '#.# ..# .#. #.. #.#', '[': '##. #.. #.. #.. ##.', ']': '.## ..# ..# ..# .##',
    '^': '.#. #.# ... ... ...', '$': '.## ##. .#. .## ##.', '#': '#.# ### #.# ### #.#', '@': '.#. #.# ### #.. .##',
    '\\': '#.. #.. .#. ..# ..#', '|': '.#. .#. .#. .#. .#.', '<': '..# .#. #.. .#. ..#', '>': '#.. .#. ..# .#. #..',
}
# The skins' Chinese names, 12x12: drawn once from WenQuanYi Micro Hei (fonts-wqy-microhei) at
# 12 px without smoothing, touched up by hand, and kept here so no font renderer is involved.
HANZI = {
    '月': (
        "............", "..########..", "..#......#..", "..########..",
        "..#......#..", "..#......#..", "..########..", "..#......#..",
        "..#......#..", ".#.......#..", ".#.....###..", "............"),
    '光': (
        ".....#......", "..#..#...#..", "..##.#...#..", "...#.#..#...",
        ".....#......", ".##########.", "....#..#....", "....#..#....",
        "...#...#....", "..#....#..#.", ".#.....####.", "............"),
    '蓝': (
        "....#.......", ".##########.", "....#...#...", "....#..#....",
        "..#.#..####.", "..#.#.#.#...", "..#.#...#...", "..########..",
        "..#.#..#.#..", "..#.#..#.#..", ".##########.", "............"),
    '青': (
        ".....#......", ".##########.", "...######...", ".....#......",
        ".##########.", "..########..", "..#......#..", "..########..",
        "..#......#..", "..#....###..", "............", "............"),
    '玉': (
        "............", ".##########.", ".....#......", ".....#......",
        ".....#......", "..########..", ".....#......", ".....#..#...",
        ".....#...#..", ".....#......", ".##########.", "............"),
    '琥': (
        ".......#....", ".###...####.", "..#..######.", "..#.#..#..#.",
        ".####.###.#.", "..#.#..#..#.", "..#.#...##..", "..#.#.####..",
        "..###.#..#..", ".#..#.#..##.", "....##...##.", "............"),
    '珀': (
        ".......##...", ".###...#....", "..#..######.", "..#..#....#.",
        ".###.#....#.", "..#..######.", "..#..#....#.", "..#..#....#.",
        "..##.#....#.", ".#...######.", ".....#....#.", "............"),
}
# The glyphs of text.bmp, row by row, in the classic order (5x6 cells).
TEXT_ROWS = ('ABCDEFGHIJKLMNOPQRSTUVWXYZ"@  ', "0123456789..:()-'!_+\\/[]^&%,=$#", "   ?*")


class Canvas:
    """An RGB picture drawn with rectangles and the font above."""

    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.pixels = [[tuple(colour)] * width for _ in range(height)]

    def rect(self, x, y, w, h, colour):
        colour = tuple(colour)
        for row in self.pixels[max(y, 0):max(min(y + h, self.height), 0)]:
            row[max(x, 0):max(min(x + w, self.width), 0)] = [colour] * max(min(x + w, self.width) - max(x, 0), 0)

    def gradient(self, x, y, w, h, top, bottom, steps=8):
        """A vertical gradient in a few bands (a few colours keep the bitmaps paletted)."""
        for i in range(h):
            t = min(i * steps // max(h, 1), steps - 1) / max(steps - 1, 1)
            self.rect(x, y + i, w, 1, mix(top, bottom, t))

    def bevel(self, x, y, w, h, face, pressed=False):
        light, shade = mix(face, (255, 255, 255), 0.5), mix(face, (0, 0, 0), 0.5)
        if pressed:
            light, shade = shade, light
        self.rect(x, y, w, h, face)
        self.rect(x, y, w, 1, light)
        self.rect(x, y, 1, h, light)
        self.rect(x, y + h - 1, w, 1, shade)
        self.rect(x + w - 1, y, 1, h, shade)

    def text(self, x, y, words, colour, scale=1):
        for n, char in enumerate(words.upper()):
            glyph = FONT.get(char, FONT["?"]).replace(" ", "")
            for i, ink in enumerate(glyph):
                if ink == "#":
                    self.rect(x + (n * 4 + i % 3) * scale, y + (i // 3) * scale, scale, scale, colour)

    def hanzi(self, x, y, words, colour):
        for n, char in enumerate(words):
            for row, line in enumerate(HANZI[char]):
                for col, ink in enumerate(line):
                    if ink == "#":
                        self.rect(x + n * 13 + col, y + row, 1, 1, colour)

    def centred(self, x, y, w, h, words, colour, scale=1):
        self.text(x + (w - (len(words) * 4 - 1) * scale) // 2, y + (h - 5 * scale) // 2, words, colour, scale)

    def bmp(self):
        """A bottom-up BMP: 8 bits with a palette when the picture has 256 colours or fewer."""
        colours = sorted({c for row in self.pixels for c in row})
        if len(colours) <= 256:
            index = {c: i for i, c in enumerate(colours)}
            stride = (self.width + 3) & ~3
            palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours) + b"\0" * 4 * (256 - len(colours))
            rows = [bytes(index[c] for c in row) for row in reversed(self.pixels)]
            bits, ncolours = 8, 256
        else:
            stride = (self.width * 3 + 3) & ~3
            palette = b""
            rows = [b"".join(bytes((b, g, r)) for r, g, b in row) for row in reversed(self.pixels)]
            bits, ncolours = 24, 0
        pixels = b"".join(row + b"\0" * (stride - len(row)) for row in rows)
        offset = 54 + len(palette)
        header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, bits, 0, len(pixels), 2835, 2835,
                           ncolours, 0)
        return header + info + palette + pixels


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


class Look:
    """The colours of one skin and the bitmaps drawn in them."""

    def __init__(self, title, name, dark, light, accent):
        self.title, self.name, self.dark, self.light, self.accent = title, name, dark, light, accent
        self.face = mix(dark, light, 0.35)
        self.screen = mix(dark, (0, 0, 0), 0.6)

    def main(self):
        c = Canvas(275, 116, self.dark)
        c.gradient(0, 0, 275, 116, mix(self.dark, self.light, 0.3), self.dark)
        c.bevel(0, 0, 275, 116, self.face)
        c.rect(1, 14, 273, 101, mix(self.dark, self.light, 0.15))
        c.gradient(8, 20, 259, 66, mix(self.dark, self.light, 0.25), self.dark, steps=6)
        # The display: time, play state, visualisation and the name under it.
        c.bevel(10, 22, 95, 50, self.screen, pressed=True)
        c.rect(11, 23, 93, 48, self.screen)
        c.text(128, 43, "KBPS", self.accent)
        c.text(173, 43, "KHZ", self.accent)
        # The skin's name, in the display below the visualisation.
        c.hanzi(24, 60, self.title, self.light)
        c.text(26 + 13 * len(self.title), 66, self.name, self.accent)
        c.bevel(107, 57, 68, 13, self.face, pressed=True)
        c.bevel(177, 57, 38, 13, self.face, pressed=True)
        c.bevel(16, 72, 248, 10, self.face, pressed=True)
        # Under the buttons, the family's name; a mark in the corner.
        c.text(10, 109, "VELMORIA " + self.name, self.accent)
        c.bevel(244, 89, 22, 17, self.accent)
        c.rect(249, 94, 12, 7, self.dark)
        return c

    def titlebar(self):
        c = Canvas(344, 87, self.face)
        for y, active in ((0, True), (15, False), (29, True), (42, False), (57, True), (72, False)):
            bar = self.accent if active else mix(self.accent, self.dark, 0.6)
            c.gradient(27, y, 275, 14, mix(bar, (255, 255, 255), 0.3), bar, steps=4)
            c.centred(27, y, 275, 14, "VELMORIA", self.dark)
        for x in (0, 9, 18):
            for y in (0, 9, 18, 27):
                c.bevel(x, y, 9, 9, self.face, pressed=bool(y % 18))
                c.rect(x + 3, y + 4, 3, 1, self.dark)
        for y in range(0, 87, 11):
            c.bevel(304, y, 8, 11, self.face, pressed=bool(y % 22))
            c.bevel(312, y, 8, 11, self.face)
        return c

    def cbuttons(self):
        c = Canvas(136, 36, self.face)
        widths = ((0, 23), (23, 23), (46, 23), (69, 23), (92, 22), (114, 22))
        marks = ("|<", ">", "||", "[]", ">|", "^")
        for y, pressed in ((0, False), (18, True)):
            for (x, w), mark in zip(widths, marks):
                h = 16 if x == 114 else 18
                c.bevel(x, y, w, h, mix(self.face, self.dark, 0.4) if pressed else self.face, pressed)
                c.centred(x, y, w, h, mark, self.light if pressed else self.dark)
        return c

    def shufrep(self):
        c = Canvas(92, 85, self.face)
        for i, y in enumerate((0, 15, 30, 45)):
            on, pressed = i >= 2, i % 2 == 1
            face = self.accent if on else self.face
            c.bevel(0, y, 28, 15, face, pressed)
            c.centred(0, y, 28, 15, "REP", self.dark)
            c.bevel(28, y, 47, 15, face, pressed)
            c.centred(28, y, 47, 15, "SHUF", self.dark)
        for x, y in ((0, 61), (46, 61), (0, 73), (46, 73)):
            on = y == 73
            for dx, label in ((0, "EQ"), (23, "PL")):
                c.bevel(x + dx, y, 23, 12, self.accent if on else self.face, x == 46)
                c.centred(x + dx, y, 23, 12, label, self.dark)
        return c

    def playpaus(self):
        c = Canvas(42, 9, self.screen)
        c.centred(0, 0, 9, 9, ">", self.accent)
        c.centred(9, 0, 9, 9, "||", self.accent)
        c.centred(18, 0, 9, 9, "[]", self.accent)
        c.rect(36, 1, 3, 7, self.accent)
        return c

    def monoster(self):
        c = Canvas(58, 24, self.screen)
        for y, colour in ((0, self.accent), (12, mix(self.screen, self.accent, 0.3))):
            c.centred(0, y, 29, 12, "ST", colour)
            c.centred(29, y, 27, 12, "MONO", colour)
        return c

    def posbar(self):
        c = Canvas(307, 10, self.face)
        c.bevel(0, 0, 248, 10, self.screen, pressed=True)
        c.bevel(248, 0, 29, 10, self.accent)
        c.bevel(278, 0, 29, 10, self.light, pressed=True)
        return c

    def slider(self, left, right):
        """The 28 volume or balance backgrounds and the knob (volume.bmp, balance.bmp)."""
        c = Canvas(68, 433, self.screen)
        for i in range(28):
            c.bevel(0, i * 15, 68, 13, self.screen, pressed=True)
            c.rect(2, i * 15 + 5, 64 * (i + 1) // 28, 3, mix(left, right, i / 27))
        c.bevel(15, 422, 14, 11, self.accent)
        c.bevel(0, 422, 14, 11, self.light, pressed=True)
        return c

    def text(self):
        c = Canvas(155, 18, self.screen)
        for row, glyphs in enumerate(TEXT_ROWS):
            for col, glyph in enumerate(glyphs):
                c.text(col * 5 + 1, row * 6, glyph, self.light)
        return c

    def numbers(self):
        """0 to 9 and a blank, 9x13 each, as segments."""
        c = Canvas(99, 13, self.screen)
        segments = {"0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg",
                    "6": "acdefg", "7": "abc", "8": "abcdefg", "9": "abcdfg"}
        for n in range(10):
            x = n * 9 + 1
            for s in segments[str(n)]:
                rect = {"a": (1, 0, 5, 1), "b": (6, 1, 1, 5), "c": (6, 7, 1, 5), "d": (1, 12, 5, 1),
                        "e": (0, 7, 1, 5), "f": (0, 1, 1, 5), "g": (1, 6, 5, 1)}[s]
                c.rect(x + rect[0], rect[1], rect[2], rect[3], self.accent)
        return c

    def eqmain(self):
        c = Canvas(275, 315, self.face)
        c.gradient(0, 0, 275, 116, mix(self.dark, self.light, 0.3), self.dark)
        c.bevel(0, 0, 275, 116, self.face)
        c.rect(1, 14, 273, 101, mix(self.dark, self.light, 0.15))
        c.centred(0, 100, 275, 14, "VELMORIA " + self.name + " EQ", self.accent)
        for x in [21] + [78 + 18 * i for i in range(10)]:
            c.bevel(x, 38, 14, 63, self.screen, pressed=True)
        c.bevel(86, 17, 113, 19, self.screen, pressed=True)
        for y, active in ((134, True), (149, False)):
            bar = self.accent if active else mix(self.accent, self.dark, 0.6)
            c.gradient(0, y, 275, 14, mix(bar, (255, 255, 255), 0.3), bar, steps=4)
            c.centred(0, y, 275, 14, "EQUALIZER", self.dark)
        # On, auto, presets and the close button, up and pressed, on and off.
        for x, w in ((10, 26), (69, 26), (128, 26), (187, 26), (224, 44)):
            for y in (119, 164, 176):
                c.bevel(x, y, w, 12, self.accent if x < 200 and x > 100 else self.face, pressed=y == 176)
        c.bevel(0, 116, 9, 9, self.face)
        c.bevel(0, 125, 9, 9, self.face, pressed=True)
        for i in range(14):
            c.bevel(13 + i * 15, 164, 14, 63, mix(self.screen, self.accent, i / 13), pressed=True)
            c.bevel(13 + i * 15, 229, 14, 63, mix(self.screen, self.accent, 1 - i / 13), pressed=True)
        c.bevel(0, 164, 11, 11, self.light)
        c.bevel(0, 176, 11, 11, self.accent, pressed=True)
        c.bevel(0, 294, 113, 19, self.screen, pressed=True)
        c.rect(0, 313, 113, 1, self.accent)
        for i in range(19):
            c.rect(115, 294 + i, 1, 1, mix(self.accent, self.light, i / 18))
        return c

    def eq_ex(self):
        c = Canvas(275, 82, self.face)
        for y, active in ((0, True), (15, False)):
            bar = self.accent if active else mix(self.accent, self.dark, 0.6)
            c.gradient(0, y, 275, 14, mix(bar, (255, 255, 255), 0.3), bar, steps=4)
            c.centred(0, y, 275, 14, "EQ", self.dark)
        for x, y in ((1, 38), (1, 47), (11, 38), (11, 47), (254, 3), (1, 30)):
            c.bevel(x, y, 9, 9, self.face, pressed=y == 47)
        c.rect(1, 30, 3, 7, self.accent)
        return c

    def pledit(self):
        c = Canvas(280, 186, self.face)
        for y, active in ((0, True), (21, False)):
            bar = self.accent if active else mix(self.accent, self.dark, 0.6)
            c.gradient(0, y, 280, 20, mix(bar, (255, 255, 255), 0.3), bar, steps=5)
            c.centred(26, y, 100, 20, "PLAYLIST", self.dark)
        c.bevel(0, 42, 12, 29, self.face)
        c.bevel(26, 42, 5, 29, self.face)
        c.bevel(31, 42, 20, 29, self.face)
        c.bevel(52, 53, 8, 18, self.accent)
        c.bevel(61, 53, 8, 18, self.light, pressed=True)
        c.bevel(0, 72, 125, 38, self.face)
        c.bevel(126, 72, 150, 38, self.face)
        c.bevel(179, 0, 25, 38, self.face)
        for x, y in ((0, 111), (23, 111), (46, 111), (54, 111), (100, 111), (123, 111), (154, 111), (177, 111),
                     (200, 111), (204, 111), (227, 111), (250, 111)):
            c.bevel(x, y, 22, 18, self.face)
            c.bevel(x, y + 19, 22, 18, self.face, pressed=True)
        c.bevel(72, 130, 25, 18, self.face)
        return c

    def files(self):
        """Name and content of each file of the skin."""
        pictures = {
            "main.bmp": self.main(), "titlebar.bmp": self.titlebar(), "cbuttons.bmp": self.cbuttons(),
            "shufrep.bmp": self.shufrep(), "playpaus.bmp": self.playpaus(), "monoster.bmp": self.monoster(),
            "posbar.bmp": self.posbar(), "volume.bmp": self.slider(self.dark, self.accent),
            "balance.bmp": self.slider(self.accent, self.light), "text.bmp": self.text(),
            "numbers.bmp": self.numbers(), "eqmain.bmp": self.eqmain(), "eq_ex.bmp": self.eq_ex(),
            "pledit.bmp": self.pledit(),
        }
        files = [(name, picture.bmp()) for name, picture in pictures.items()]
        files.append(("pledit.txt", ("[Text]\r\n"
                                     "Normal=#%02X%02X%02X\r\n"
                                     "Current=#FFFFFF\r\n"
                                     "NormalBG=#%02X%02X%02X\r\n"
                                     "SelectedBG=#%02X%02X%02X\r\n" % (self.light + self.dark + self.face)
                                     ).encode("ascii")))
        # Visualisation colours: background, dots, 16 analyser shades, 5 scope shades, peaks.
        vis = [self.screen, mix(self.screen, self.light, 0.2)]
        vis += [mix(self.accent, self.light, i / 15) for i in range(16)]
        vis += [mix(self.light, self.accent, i / 4) for i in range(5)]
        vis.append(self.light)
        files.append(("viscolor.txt", "".join("%d,%d,%d\r\n" % c for c in vis).encode("ascii")))
        # The whole window in both players: no see-through parts.
        files.append(("region.txt", ("[Normal]\r\nNumPoints=4\r\nPointList=0,0, 275,0, 275,116, 0,116\r\n"
                                     "[Equalizer]\r\nNumPoints=4\r\nPointList=0,0, 275,0, 275,116, 0,116\r\n"
                                     ).encode("ascii")))
        return files


def archive(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.create_system = 0
            info.external_attr = 0
            z.writestr(info, data)
    return buf.getvalue()


def skin(title, name, dark, light, accent, folder):
    readme = (f"Velmoria 系列皮肤：{title}\r\n"
              "来源：Kelvore 皮肤社区（演示文件）\r\n"
              "用法：把本文件放进 Winamp 的 Skins 文件夹。\r\n").encode("utf-8")
    entries = Look(title, name, dark, light, accent).files() + [("readme.txt", readme)]
    prefix = folder + "/" if folder else ""
    return archive([(prefix + entry, data) for entry, data in entries])


def build():
    files = {name: skin(*parts) for name, parts in SKINS.items()}
    files[PACK] = archive(sorted(files.items()))
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output-dir", default=SKIN_DIR)
    args = parser.parse_args()
    os.makedirs(args.output_dir, exist_ok=True)
    for name, data in build().items():
        with open(os.path.join(args.output_dir, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
