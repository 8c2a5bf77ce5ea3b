#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the demo site's downloadable skin files.

The output is byte-for-byte reproducible (stored entries, fixed dates), so
the committed files can be regenerated and compared.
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

SKINS = {
    "velmoria_moonblue.wsz": ("月光蓝", (0x20, 0x24, 0x5c), (0xc0, 0xc0, 0xff)),
    "velmoria_jade.wsz": ("青玉", (0x1d, 0x5c, 0x4a), (0xb8, 0xe6, 0xc8)),
}


def bmp(width, height, top, bottom):
    """A 24-bit bottom-up BMP with a vertical gradient from top to bottom."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        t = y / max(height - 1, 1)
        b, g, r = (round(top[i] + (bottom[i] - top[i]) * t) for i in (2, 1, 0))
        row = bytes((b, g, r)) * width
        rows.append(row + b"\0" * (stride - len(row)))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def archive(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.create_system = 0
            info.external_attr = 0
            z.writestr(info, data)
    return buf.getvalue()


def skin(title, dark, light):
    readme = (f"Velmoria 系列皮肤：{title}\r\n"
              "来源：Kelvore 皮肤社区（演示文件）\r\n"
              "用法：把本文件放进 Winamp 的 Skins 文件夹。\r\n").encode("utf-8")
    pledit = ("[Text]\r\n"
              "Normal=#%02X%02X%02X\r\n"
              "Current=#FFFFFF\r\n"
              "NormalBG=#%02X%02X%02X\r\n"
              "SelectedBG=#%02X%02X%02X\r\n" % (light + dark + light)).encode("ascii")
    return archive([
        ("main.bmp", bmp(55, 29, dark, light)),
        ("pledit.txt", pledit),
        ("readme.txt", readme),
    ])


def build():
    files = {name: skin(*parts) for name, parts in SKINS.items()}
    files["velmoria_pack.zip"] = archive(sorted(files.items()))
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
