#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Time per thumbnail of kvvelmoria-thumbnailer, as a file manager pays it: one process per
picture, from its start to its end. For skins of Debian's Audacious zipped as users download
them (BMP and PNG), at the sizes file managers ask for, and for inputs it refuses (garbage, an
archive that is no skin, a zip bomb at the unpacked-size limit). Prints the median and the
slowest of the runs; asserts nothing. No display needed.

Usage: bench/thumbnailer.py [BUILD_DIR] [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def zip_skin(folder, archive):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(folder)):
            z.write(os.path.join(folder, name), name)
    return archive


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    program = os.path.join(args.build, "src", "thumbnailer", "kvvelmoria-thumbnailer")
    with tempfile.TemporaryDirectory() as work:
        inputs = {}
        for name in ("Debian", "Default"):
            inputs[f"{name} skin"] = zip_skin(f"/usr/share/audacious/Skins/{name}", os.path.join(work, f"{name}.wsz"))
        inputs["garbage"] = os.path.join(work, "garbage.wsz")
        with open(inputs["garbage"], "wb") as f:
            f.write(os.urandom(1 << 20))
        inputs["no skin"] = os.path.join(work, "photos.zip")
        with zipfile.ZipFile(inputs["no skin"], "w") as z:
            for i in range(200):
                z.writestr(f"photos/{i}.txt", os.urandom(1024))
        inputs["zip bomb"] = os.path.join(work, "bomb.wsz")
        with zipfile.ZipFile(inputs["zip bomb"], "w", zipfile.ZIP_DEFLATED) as z:
            z.write("/usr/share/audacious/Skins/Debian/main.bmp", "main.bmp")
            with z.open("text.bmp", "w", force_zip64=True) as member:
                for _ in range(256):
                    member.write(bytes(1 << 20))
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "LANG": "C.UTF-8"}
        print(f"{'input':<14} {'size':>5} {'exit':>4} {'median ms':>10} {'slowest ms':>10}")
        for label, source in inputs.items():
            for size in ((128, 256, 275, 512) if label.endswith(" skin") and label != "no skin" else (256,)):
                times, codes = [], set()
                for run in range(args.runs):
                    out = os.path.join(work, f"out-{run}.png")
                    started = time.perf_counter()
                    codes.add(subprocess.run([program, source, out, str(size)], env=env).returncode)
                    times.append((time.perf_counter() - started) * 1000)
                    if os.path.exists(out):
                        os.remove(out)
                print(f"{label:<14} {size:>5} {','.join(map(str, sorted(codes))):>4} "
                      f"{statistics.median(times):>10.1f} {max(times):>10.1f}")


if __name__ == "__main__":
    main()
