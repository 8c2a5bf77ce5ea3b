#!/usr/bin/env python3
"""Writes assets/kverror.mht, the local page shown when the product page fails.

Chromium renders MHTML only with CRLF line endings and shows a blank page for
an 8bit HTML part, so the HTML goes out quoted-printable. The output is
reproducible: fixed date, fixed boundary, an icon drawn here pixel by pixel.
"""
import argparse
import base64
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.join(HERE, "kverror.mht")

BOUNDARY = "----=_NextPart_kverror_000_0001"
# Never fetched: an MHTML archive is served from its own parts only.
BASE = "http://kvvelmoria.invalid/"
PAGE_LOCATION = BASE + "kverror.htm"
ICON_LOCATION = BASE + "kverror-icon.png"
TITLE = "无法打开社区页面"

PAGE = """<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>
  html {{ min-height: 100%; background: linear-gradient(#eeeefc, #dcdcf6); }}
  body {{
    margin: 0; padding: 24px;
    font-family: "WenQuanYi Micro Hei", "Microsoft YaHei", "Noto Sans CJK SC", sans-serif;
    font-size: 14px; line-height: 1.7; color: #2b2b40;
  }}
  .sheet {{
    padding: 20px 28px; max-width: 640px;
    background: #fff; border: 1px solid #c0c0ff; border-radius: 8px;
    box-shadow: 0 2px 8px rgba(60, 60, 140, .15);
  }}
  .top {{ display: flex; align-items: center; }}
  .top img {{ width: 64px; height: 64px; margin-right: 16px; flex: none; }}
  h1 {{ font-size: 20px; margin: 0; color: #33338a; }}
  .lead {{ margin: 4px 0 0; color: #555570; }}
  h2 {{ font-size: 15px; margin: 18px 0 6px; padding-left: 8px; border-left: 4px solid #6b6bd6; }}
  p {{ margin: 4px 0; }}
  ol {{ margin: 4px 0; padding-left: 24px; }}
  li {{ margin: 3px 0; }}
  b {{ color: #33338a; }}
  .note {{ margin-top: 18px; font-size: 12px; color: #8888a0; }}
</style>
</head>
<body>
<div class="sheet">
  <div class="top">
    <img id="icon" src="{icon}" alt="">
    <div>
      <h1 id="heading">暂时无法打开产品页面</h1>
      <p class="lead">面板启动时要显示 Kelvore 皮肤社区的 kvvelmoria 产品页面，但这一次没有打开。</p>
    </div>
  </div>
  <h2>发生了什么</h2>
  <p id="what">面板无法连接到社区网站。可能是这台电脑暂时没有连上网络，也可能是社区服务器正在维护或一时太忙，没能回应。</p>
  <h2>您可以试试</h2>
  <ol id="tips">
    <li>检查网络连接：网线或无线网络是否已连好，代理设置是否正确。</li>
    <li>稍后再试：社区网站恢复以后，重新启动面板就能看到产品页面。</li>
    <li>使用左侧的按钮：<b>更多皮肤</b>、<b>进入论坛</b>和 <b>Kelvore主页</b> 会分别打开社区的其他页面。</li>
  </ol>
  <p class="note">这是面板自带的本地页面，不需要网络连接也能显示。</p>
</div>
</body>
</html>
""".format(title=TITLE, icon=ICON_LOCATION)


def png(width, height, pixels):
    """Encodes RGBA rows (lists of 4-tuples) as a PNG."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def icon(size=64, samples=4):
    """A blue disc with a white exclamation mark, antialiased by supersampling."""
    c = size / 2

    def inside(x, y):
        r = math.hypot(x - c, y - c)
        if r > size * 0.47:
            return None
        bar = abs(x - c) < size * 0.07 and size * 0.20 < y < size * 0.60
        dot = math.hypot(x - c, y - size * 0.73) < size * 0.075
        return "mark" if bar or dot else "disc"

    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            disc = mark = 0
            for sy in range(samples):
                for sx in range(samples):
                    hit = inside(px + (sx + .5) / samples, py + (sy + .5) / samples)
                    disc += hit is not None
                    mark += hit == "mark"
            n = samples * samples
            if disc == 0:
                row.append((0, 0, 0, 0))
                continue
            # Disc shades from #7676e0 at the top to #4a4ab8 at the bottom.
            t = py / (size - 1)
            base = (round(0x76 + (0x4a - 0x76) * t), round(0x76 + (0x4a - 0x76) * t),
                    round(0xe0 + (0xb8 - 0xe0) * t))
            m = mark / disc
            rgb = tuple(round(b + (255 - b) * m) for b in base)
            row.append(rgb + (round(255 * disc / n),))
        rows.append(row)
    return png(size, size, rows)


def quoted_printable(text):
    """Encodes text as UTF-8 quoted-printable, CRLF lines of at most 76 chars."""
    out = []
    for line in text.split("\n"):
        data = line.encode("utf-8")
        tokens = []
        for i, byte in enumerate(data):
            last = i == len(data) - 1
            if (33 <= byte <= 126 and byte != ord("=")) or (byte in (9, 32) and not last):
                tokens.append(chr(byte))
            else:
                tokens.append("=%02X" % byte)
        current = ""
        for token in tokens:
            if len(current) + len(token) > 75:
                out.append(current + "=")
                current = ""
            current += token
        out.append(current)
    # The text ends with a newline, which the split turned into an empty last line.
    if out and out[-1] == "":
        out.pop()
    return "\r\n".join(out) + "\r\n"


def wrapped_base64(data):
    encoded = base64.b64encode(data).decode("ascii")
    return "".join(encoded[i:i + 76] + "\r\n" for i in range(0, len(encoded), 76))


def encoded_word(text):
    return "=?utf-8?B?" + base64.b64encode(text.encode("utf-8")).decode("ascii") + "?="


def build():
    headers = [
        "From: <Saved by kvvelmoria>",
        "Snapshot-Content-Location: " + PAGE_LOCATION,
        "Subject: " + encoded_word(TITLE),
        "Date: Fri, 8 Aug 2008 20:08:00 +0800",
        "MIME-Version: 1.0",
        "Content-Type: multipart/related;",
        '\ttype="text/html";',
        '\tboundary="' + BOUNDARY + '"',
        "",
        "This is a multi-part message in MIME format.",
        "",
    ]
    parts = [
        (["Content-Type: text/html; charset=utf-8",
          "Content-Transfer-Encoding: quoted-printable",
          "Content-Location: " + PAGE_LOCATION],
         quoted_printable(PAGE)),
        (["Content-Type: image/png",
          "Content-Transfer-Encoding: base64",
          "Content-Location: " + ICON_LOCATION],
         wrapped_base64(icon())),
    ]
    out = "\r\n".join(headers) + "\r\n"
    for part_headers, body in parts:
        out += "--" + BOUNDARY + "\r\n" + "\r\n".join(part_headers) + "\r\n\r\n" + body + "\r\n"
    out += "--" + BOUNDARY + "--\r\n"
    return out.encode("ascii")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    with open(args.output, "wb") as f:
        f.write(build())
    return 0


if __name__ == "__main__":
    sys.exit(main())
