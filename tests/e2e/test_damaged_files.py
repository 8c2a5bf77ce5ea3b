# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end: the real program with damaged files of its own and on small screens. Its
settings file as a FIFO, a folder, a device, garbage or with impossible values; a browser
profile it cannot keep; screens of 800x600 and 640x480 (a private Xvfb each). Run by CTest
with the build folder as the first argument."""
import glob
import hashlib
import os
import stat
import subprocess
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_panel import BUILD_DIR, BUTTON_CENTRES, HOME_PAGE, PanelTestCase  # noqa: E402
from paneldriver import copy_program, FORUM_HOST, Xvfb, wait_for  # noqa: E402

FORUM = f"http://{FORUM_HOST}/"
USER = "皮肤收藏家"
PROFILE_NOTICE = "登录信息"


def snapshot(path):
    """What is at path, to compare before and after a run: type, size, inode, time, contents."""
    st = os.lstat(path)
    shot = (stat.S_IFMT(st.st_mode), st.st_size, st.st_ino, st.st_mtime_ns)
    if stat.S_ISREG(st.st_mode):
        digest = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        shot += (digest.hexdigest(),)
    return shot


def write(text):
    def make(path):
        with open(path, "w") as f:
            f.write(text)
    return make


def garbage(size):
    def make(path):
        with open(path, "wb") as f:
            for _ in range(size >> 20):
                f.write(os.urandom(1 << 20))
    return make


class DamagedFiles(PanelTestCase):
    def config(self):
        folder = os.path.join(self.home, ".config", "kvvelmoria")
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, "panel.conf")

    def zoom(self, panel):
        # The page's zoom shows as its device pixel ratio (no scaling of the display here).
        return panel.evaluate("window.devicePixelRatio")

    def test_damaged_settings_file_reads_as_defaults_and_stays(self):
        cases = {
            "FIFO": lambda path: os.mkfifo(path),
            "a folder": lambda path: os.makedirs(path),
            "a link to /dev/zero": lambda path: os.symlink("/dev/zero", path),
            "100 MB of garbage": garbage(100 << 20),
            "zoom=nan": write("[browser]\nzoom=nan\n"),
            "zoom=inf": write("[browser]\nzoom=inf\n"),
            "zoom=-5": write("[browser]\nzoom=-5\n"),
            "zoom=1e308": write("[browser]\nzoom=1e308\n"),
            "zoom=1.5 is used": write("[browser]\nzoom=1.5\n"),
        }
        for name, make in cases.items():
            with self.subTest(name):
                self.home = os.path.join(self.tmp, "home-" + name.replace(" ", "-").replace("/", "-"))
                path = self.config()
                make(path)
                before = snapshot(path)
                panel = self.start(self.bus())
                window = panel.wait_for_window(60)
                panel.wait_for_page(HOME_PAGE, title="kvvelmoria")
                panel.wait_painted(window, os.path.join(self.tmp, "shot.png"), 60)
                self.assertEqual(self.zoom(panel), 1.5 if name.startswith("zoom=1.5") else 1)
                self.exit_with_button(panel, window)
                self.assertEqual(snapshot(path), before)

    def test_zoom_written_back_into_settings_only(self):
        keep = "; my notes\n[other]\nkey=value\n[browser]\nzoom=2\n"
        cases = {
            "an INI of the user's: zoom replaced, the rest kept": (write(keep), keep.replace("zoom=2", "zoom=2.5")),
            "garbage: left as it was": (garbage(1 << 20), None),
        }
        for name, (make, after) in cases.items():
            with self.subTest(name):
                self.home = os.path.join(self.tmp, "home-zoom-" + str(len(name)))
                path = self.config()
                make(path)
                before = snapshot(path)
                panel = self.start(self.bus())
                window = panel.wait_for_window(60)
                panel.wait_for_page(HOME_PAGE, title="kvvelmoria")
                start = self.zoom(panel)
                panel.key(window, "ctrl+plus")
                wait_for(lambda: self.zoom(panel) > start, 15, what="the zoom to change")
                self.exit_with_button(panel, window)
                if after is None:
                    self.assertEqual(snapshot(path), before)
                else:
                    with open(path) as f:
                        self.assertEqual(f.read(), after)
                self.assertEqual(sorted(os.listdir(os.path.dirname(path))), ["panel.conf"])

    def test_error_page_that_would_hang_or_flood_falls_back(self):
        def huge_saved_page(path):
            with open(path, "wb") as f:
                f.write(b"MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=x\r\n\r\n")
                f.truncate(1 << 30)
        cases = {
            "a FIFO": lambda path: os.mkfifo(path),
            "a link to /dev/zero": lambda path: os.symlink("/dev/zero", path),
            "1 GiB that starts like a saved page": huge_saved_page,
        }
        for name, make in cases.items():
            with self.subTest(name):
                folder = os.path.join(self.tmp, "program-" + str(len(name)))
                exe = copy_program(BUILD_DIR, folder)
                make(os.path.join(folder, "kverror.mht"))
                self.site.fail("/softinfo/kvvelmoria.htm", "500")
                panel = self.start(self.bus(), exe=exe)
                window = panel.wait_for_window()
                wait_for(lambda: (panel.current_page() or {}).get("title") == "无法打开社区页面", 60, interval=0.2,
                         what="the notice page")
                self.exit_with_button(panel, window)


class SmallScreen(PanelTestCase):
    def xvfb(self, size):
        display = Xvfb(f"{size}x24")
        self.addCleanup(display.stop)
        return display.name

    def geometry(self, window):
        """The window's place and size as the X server has them (no window manager here: what
        the window asked for)."""
        out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, check=True).stdout
        value = {}
        for line in out.splitlines():
            key, _, rest = line.strip().partition(":")
            value[key] = rest.strip()
        return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
                int(value["Width"]), int(value["Height"]))

    def test_window_fits_small_screens_and_exit_is_reachable(self):
        for width, height in ((800, 600), (640, 480)):
            with self.subTest(screen=f"{width}x{height}"):
                display = self.xvfb(f"{width}x{height}")
                with mock.patch.dict(os.environ, DISPLAY=display):
                    panel = self.start(self.bus())
                    window = panel.wait_for_window(60)
                    panel.wait_for_page(HOME_PAGE, title="kvvelmoria")
                    x, y, w, h = wait_for(lambda: (lambda g: g if g[2] <= width and g[3] <= height else None)(
                        self.geometry(window)), 15, what="the window to fit the screen")
                    self.assertGreaterEqual(x, 0)
                    self.assertGreaterEqual(y, 0)
                    self.assertLessEqual(x + w, width)
                    self.assertLessEqual(y + h, height)
                    panel.wait_painted(window, os.path.join(self.tmp, f"small-{width}.png"), 60)
                    # The exit button lies wholly inside the window, wherever the window's height put it.
                    exit_top = min(472, h - 78) - 2
                    self.assertLessEqual(exit_top + 69, h)
                    panel.click(window, BUTTON_CENTRES[10][0], exit_top + 34)
                    self.assert_ended_cleanly(panel)


class UnkeptProfile(PanelTestCase):
    def profile(self):
        return os.path.join(self.home, ".local", "share", "kvvelmoria", "QtWebEngine", "kvvelmoria")

    def notices(self, panel):
        return [w for w in panel.windows() if self.window_name(w) == PROFILE_NOTICE]

    def forum_greeting(self, panel):
        panel.go(FORUM)
        return panel.wait_for_page(FORUM, title="Kelvore 论坛")["title"]

    def login(self, panel):
        self.forum_greeting(panel)
        panel.evaluate(f"document.getElementById('username').value = '{USER}';"
                       "document.getElementById('password').value = 'secret';"
                       "document.getElementById('login-form').submit();")
        wait_for(lambda: USER in ((panel.current_page() or {}).get("title") or ""), 30,
                 what="the forum to greet the user")

    def start_with_notice(self, bus):
        panel = self.start(bus)
        window = panel.wait_for_window(60)
        panel.wait_for_page(HOME_PAGE, title="kvvelmoria")
        panel.wait_painted(window, os.path.join(self.tmp, "shot.png"), 60)
        wait_for(lambda: self.notices(panel), 30, what="the notice about logins")
        self.assertEqual(len(self.notices(panel)), 1)
        return panel, window

    def test_profile_that_cannot_be_kept_is_told_once_and_buttons_answer(self):
        def read_only(path):
            os.makedirs(path)
            os.chmod(path, 0o500)

        def file_in_place(path):
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                f.write("not a folder")
        cases = {"a file in the folder's place": file_in_place}
        if os.geteuid() != 0:  # root writes into a read-only folder all the same
            cases["read-only folder"] = read_only
        for name, make in cases.items():
            with self.subTest(name):
                self.home = os.path.join(self.tmp, "home-" + name.split()[0] + str(len(name)))
                make(self.profile())
                panel, window = self.start_with_notice(self.bus())
                # The notice keeps nothing waiting: the buttons answer while it is open.
                panel.click(window, *BUTTON_CENTRES[10])
                self.assert_ended_cleanly(panel)
                if os.path.isdir(self.profile()):
                    os.chmod(self.profile(), 0o700)  # for the clean-up

    def test_unreadable_cookie_store_is_moved_aside_and_new_logins_kept(self):
        os.makedirs(self.profile())
        store = os.path.join(self.profile(), "Cookies")
        junk = os.urandom(8192)
        with open(store, "wb") as f:
            f.write(junk)
        bus = self.bus()
        panel, window = self.start_with_notice(bus)
        aside = glob.glob(store + ".unreadable-*")
        self.assertEqual(len(aside), 1, aside)
        with open(aside[0], "rb") as f:
            self.assertEqual(f.read(), junk)
        self.login(panel)
        self.exit_with_button(panel, window)

        again = self.start(bus)
        again.wait_for_window(60)
        again.wait_for_page(HOME_PAGE)
        self.assertIn(USER, self.forum_greeting(again))
        self.assertEqual(self.notices(again), [])
        again.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
