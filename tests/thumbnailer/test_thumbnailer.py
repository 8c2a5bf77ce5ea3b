#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The thumbnailer as a file manager runs it: installed into a temporary DESTDIR, its
command taken from the installed kvvelmoria.thumbnailer (Exec with %i %o %s put in, as
GLib's desktop code splits it), run without a display. Skins that Debian's Audacious ships,
zipped as users download them, come out as the main window that the real Audacious (in its
GTK mode, Debian's default, and in Qt mode) and Qmmp draw for them (title bar and transport
buttons compared, pixel by pixel); at other sizes the same, fitted. Archives that are no skins, hostile ones and garbage give no output and exit 1.

Needs a display; the players get a session bus of their own.
Usage: test_thumbnailer.py BUILD_DIR
"""
import configparser
import functools
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "paneldriver"))
from paneldriver import SessionBus, wait_for  # noqa: E402
from players import MAIN_SIZE, Audacious, Qmmp, install_skin, read_picture, skin_folder  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
# Debian's Audacious skins: BMP pictures, and PNG pictures with Audacious' own hints that move
# the song title and such, never the title bar or the buttons. (Its skins whose hints give
# the main window another size are no classic skins.)
SKINS = ("Debian", "Default", "Refugee")
# (x, y, width, height) of the main window: the title bar and the transport buttons.
COMPARED = {"title bar": (0, 0, 275, 14), "transport buttons": (16, 88, 142, 18)}
# Every compared pixel the same, within what a screenshot of a 24-bit display may change.
TOLERANCE = 2
# A failing run ends this soon; a hang would show as a timeout here.
BOUND_S = 20


def region_mismatches(a, b, region):
    (aw, _, ap), (bw, _, bp) = a, b
    x0, y0, w, h = region
    wrong = 0
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            i, j = (y * aw + x) * 3, (y * bw + x) * 3
            if any(abs(ap[i + k] - bp[j + k]) > TOLERANCE for k in range(3)):
                wrong += 1
    return wrong


def zip_skin(folder, archive, inside=None):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(folder)):
            z.write(os.path.join(folder, name), f"{inside}/{name}" if inside else name)
    return archive


class Thumbnailer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kv-thumbnailer-")
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["cmake", "--install", BUILD], env=dict(os.environ, DESTDIR=cls.root), check=True,
                       stdout=subprocess.DEVNULL)
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(os.path.join(cls.root, "usr/share/thumbnailers/kvvelmoria.thumbnailer"), encoding="utf-8")
        cls.entry = entry["Thumbnailer Entry"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_thumbnailer(self, source, output, size):
        """Runs the Exec line with %i %o %s put in; its program from the installed tree."""
        values = {"%i": os.fsencode(source), "%o": os.fsencode(output), "%s": str(size).encode(), "%%": b"%"}

        def expand(word):
            return re.sub(rb"%[ios%]", lambda m: values[m.group(0).decode()], os.fsencode(word))
        argv = [expand(word) for word in shlex.split(self.entry["Exec"])]
        self.assertTrue(os.path.isabs(argv[0]), argv[0])
        self.assertEqual(argv[0], os.fsencode(self.entry["TryExec"]))
        argv[0] = os.fsencode(self.root) + argv[0]
        # A file manager's thumbnailer has no display and a home of its own.
        env = {"PATH": "/usr/bin:/bin", "HOME": self.work, "LANG": "C.UTF-8"}
        return subprocess.run(argv, env=env, capture_output=True, timeout=BOUND_S)

    def test_entry(self):
        types = [t for t in self.entry["MimeType"].split(";") if t]
        self.assertIn("application/x-wsz", types)
        self.assertIn("application/zip", types)
        # Each a type the desktop's MIME database knows by that name (not an alias, which a
        # file manager would never look up), ours included.
        known = set()
        for database in ("/usr/share/mime/packages/freedesktop.org.xml",
                         os.path.join(self.root, "usr/share/mime/packages/kvvelmoria-skin.xml")):
            with open(database, encoding="utf-8") as f:
                known.update(re.findall(r'<mime-type type="([^"]+)"', f.read()))
        self.assertEqual([t for t in types if t not in known], [])
        words = shlex.split(self.entry["Exec"])
        self.assertEqual(words[1:], ["%i", "%o", "%s"])
        self.assertTrue(os.access(self.root + words[0], os.X_OK))

    def test_like_the_players(self):
        bus = SessionBus()
        try:
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address)
            for name in SKINS:
                archive = zip_skin(f"/usr/share/audacious/Skins/{name}", os.path.join(self.work, f"{name}.wsz"), name)
                thumb = os.path.join(self.work, f"{name}.png")
                done = self.run_thumbnailer(archive, thumb, 275)
                self.assertEqual(done.returncode, 0, done.stderr)
                drawn = read_picture(thumb)
                self.assertEqual(drawn[:2], MAIN_SIZE)
                for kind, player_class in (("audacious", Audacious), ("audacious -Q", functools.partial(Audacious, qt=True)), ("qmmp", Qmmp)):
                    with self.subTest(skin=name, player=kind):
                        self.check_player(name, archive, drawn, kind, player_class, env)
        finally:
            bus.stop()

    def check_player(self, name, archive, drawn, kind, player_class, env):
        home = os.path.join(self.work, f"home-{name}-{kind.replace(' ', '')}")
        folder = install_skin(archive, os.path.join(skin_folder(kind.split()[0], home), name))
        with player_class(home, skin=folder, env=env) as player:
            window = player.wait_for_window()
            # The title bar of a focused window, as the thumbnail shows it.
            subprocess.run(["xdotool", "windowfocus", str(window)], check=True, timeout=30)
            shots = []

            def same():
                shot = read_picture(player.grab(window, os.path.join(self.work, f"{kind}-{name}.png")))
                shots.append(shot)
                return all(region_mismatches(drawn, shot, r) == 0 for r in COMPARED.values())
            try:
                wait_for(same, 20, interval=0.2, what=f"{kind} to show {name} as the thumbnail does")
            except TimeoutError:
                pass
        shot = shots[-1]
        self.assertEqual(shot[:2], MAIN_SIZE)
        for part, region in COMPARED.items():
            wrong = region_mismatches(drawn, shot, region)
            print(f"{name}: {part}: {wrong} of {region[2] * region[3]} pixels differ from {kind}", file=sys.stderr)
            self.assertEqual(wrong, 0, f"{name}: the {part} of the thumbnail is not what {kind} draws")

    def test_sizes(self):
        archive = zip_skin("/usr/share/audacious/Skins/Debian", os.path.join(self.work, "sizes.wsz"))
        for size, expected in ((275, (275, 116)), (128, (128, 54)), (256, (256, 108)), (512, (512, 216)),
                               (1024, (1024, 432))):
            with self.subTest(size=size):
                out = os.path.join(self.work, f"sizes-{size}.png")
                done = self.run_thumbnailer(archive, out, size)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
                self.assertEqual(read_picture(out)[:2], expected)

    def picture_of(self, source, name):
        """The picture the thumbnailer makes of source at 275 pixels; that it makes one is checked."""
        out = os.path.join(self.work, f"{name}.png")
        done = self.run_thumbnailer(source, out, 275)
        self.assertEqual(done.returncode, 0, done.stderr)
        return read_picture(out)

    def test_same_picture_as_the_wsz(self):
        """The skin under a file name in GBK (bytes that are no UTF-8), as the first of a pack of
        two, and in the tar types it names (written by Python's own tarfile): the .wsz's picture."""
        folder = "/usr/share/audacious/Skins/Debian"
        expected = self.picture_of(zip_skin(folder, os.path.join(self.work, "same.wsz")), "same-wsz")

        def gbk_name(path):
            renamed = os.path.join(os.fsencode(self.work), "玉色皮肤".encode("gbk") + b".wsz")
            os.rename(zip_skin(folder, path), renamed)
            return renamed

        def pack(path):
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                for inside, source in (("Debian", folder), ("Default", "/usr/share/audacious/Skins/Default")):
                    for name in sorted(os.listdir(source)):
                        z.write(os.path.join(source, name), f"{inside}/{name}")
            return path

        def tar(mode):
            def write(path):
                with tarfile.open(path, mode) as t:
                    t.add(folder, "Debian")
                return path
            return write

        cases = {"a name in GBK": ("gbk.wsz", gbk_name), "a pack": ("pack.zip", pack),
                 ".tar": ("same.tar", tar("w")), ".tar.gz": ("same.tar.gz", tar("w:gz")),
                 ".tar.bz2": ("same.tar.bz2", tar("w:bz2")), ".tar.xz": ("same.tar.xz", tar("w:xz"))}
        for case, (name, make) in cases.items():
            with self.subTest(archive=case):
                self.assertEqual(self.picture_of(make(os.path.join(self.work, name)), name), expected)

    def test_bad_input(self):
        cases = {}
        cases["garbage"] = os.path.join(self.work, "garbage.wsz")
        with open(cases["garbage"], "wb") as f:
            f.write(os.urandom(4096))
        cases["empty"] = os.path.join(self.work, "empty.wsz")
        open(cases["empty"], "wb").close()
        cases["missing"] = os.path.join(self.work, "missing.wsz")
        cases["folder"] = self.work
        cases["fifo"] = os.path.join(self.work, "fifo.wsz")
        os.mkfifo(cases["fifo"])
        cases["not a skin"] = os.path.join(self.work, "photos.zip")
        with zipfile.ZipFile(cases["not a skin"], "w") as z:
            z.writestr("holiday/readme.txt", "no skin here")
        # 64 MiB of zeros beside a main picture: far past what a skin may unpack to.
        cases["zip bomb"] = os.path.join(self.work, "bomb.wsz")
        with zipfile.ZipFile(cases["zip bomb"], "w", zipfile.ZIP_DEFLATED) as z:
            z.write("/usr/share/audacious/Skins/Debian/main.bmp", "main.bmp")
            with z.open("text.bmp", "w", force_zip64=True) as member:
                block = bytes(1 << 20)
                for _ in range(64):
                    member.write(block)
        cases["escapes its folder"] = os.path.join(self.work, "escape.wsz")
        with zipfile.ZipFile(cases["escapes its folder"], "w") as z:
            z.write("/usr/share/audacious/Skins/Debian/main.bmp", "main.bmp")
            z.writestr("../../titlebar.bmp", "x")
        for name, source in cases.items():
            with self.subTest(input=name):
                out = os.path.join(self.work, f"bad-{name}.png")
                done = self.run_thumbnailer(source, out, 256)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertFalse(os.path.exists(out), f"{name}: {out} was written")
        # A size that is no size, and an output folder that does not exist.
        good = zip_skin("/usr/share/audacious/Skins/Debian", os.path.join(self.work, "good.wsz"))
        for size in ("0", "-5", "big"):
            with self.subTest(size=size):
                out = os.path.join(self.work, f"size-{size}.png")
                self.assertEqual(self.run_thumbnailer(good, out, size).returncode, 1)
                self.assertFalse(os.path.exists(out))
        self.assertEqual(self.run_thumbnailer(good, os.path.join(self.work, "no", "such.png"), 128).returncode, 1)
        self.assertEqual(os.listdir(self.work).count("no"), 0)


if __name__ == "__main__":
    unittest.main()
