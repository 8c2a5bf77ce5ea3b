# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end: a skin's whole way with the real parts. A classic skin made by others (one
that Debian's Audacious ships, zipped here as a .wsz) is linked from a page of the demo site,
clicked, saved and handed to the players with 使用此皮肤; real Audacious (classic interface)
and real Qmmp then show it. Also with Audacious already running, and a hostile archive linked
the same way. The notices are read as a screen reader reads them (AT-SPI). Run by CTest with
Debian's own python3 (for pyatspi) and the build folder as the first argument."""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_panel import HOME_PAGE, WELCOME, Bus, PanelTestCase  # noqa: E402
from paneldriver import (PANE_ORIGIN, SITE_HOST, DemoSite, start_accessibility_bus, stop_child,  # noqa: E402
                         wait_for)
from players import (Audacious, Qmmp, installed, main_window_match, skin_complaints,  # noqa: E402
                     skin_folder, skin_picture)

SKIN_SOURCE = "/usr/share/audacious/Skins/Refugee"
SKIN = "Refugee"
PAGE = f"http://{SITE_HOST}/extra/skins.htm"
SAVE_TITLE = "保存文件"
DONE_TITLE = "下载完成"
RESULT_TITLE = "使用皮肤"
UNDER_WAY = "正在把皮肤交给播放器，请稍候……"
USE_SKIN = "使用此皮肤"
SKIN_NOTE = "这是一个播放器皮肤。点击“使用此皮肤”，即可把它安装到播放器中使用。"
REFUSED = "这个皮肤文件不安全，没有安装：含有指向皮肤文件夹以外的路径。"
SELECTED = {
    "audacious": "Audacious：皮肤已安装并选用，下次启动 Audacious 时显示。",
    "qmmp": "Qmmp：皮肤已安装并选用，下次启动 Qmmp 时显示。",
}
SHOWN_IN_RUNNING_AUDACIOUS = "Audacious：皮肤已安装，现在就显示在 Audacious 上。"
# Share of the compared pixels of a main window that must match the skin's main picture.
SHOWN = 0.98
PAGE_HTML = """<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>皮肤下载</title></head>
<body>
<p><a id="skin" href="Refugee.wsz">Refugee 皮肤</a></p>
<p><a id="evil" href="evil.wsz">危险的皮肤</a></p>
</body></html>
"""


def ini_value(path, section, key):
    """The value of key in [section] of an INI-style file, or None (also without the file)."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    block = re.search(rf"(?ms)^\[{re.escape(section)}\]\n(.*?)(?=^\[|\Z)", text)
    value = block and re.search(rf"(?m)^{re.escape(key)}=(.*)$", block[1])
    return value[1].strip().strip('"') if value else None


class SlowBus:
    """A session bus that answers every connection late: a real peer in front of the test's
    dbus-daemon that passes each connection's first answer on only `delay` seconds after the
    connection came (and everything after it at once). Each connection's times are kept:
    (when it came, when its first answer went out, or None)."""

    def __init__(self, real_address, folder, delay=2.6):
        self.delay = delay
        entry = dict(pair.split("=", 1) for pair in real_address.split(";")[0].split(":", 1)[1].split(","))
        self.target = entry["path"] if "path" in entry else "\0" + entry["abstract"]
        path = os.path.join(folder, "slow-bus")
        self.address = f"unix:path={path}"
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(path)
        self.listener.listen(64)
        self.connections = []
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            record = [time.monotonic(), None]
            with self.lock:
                self.connections.append(record)
            threading.Thread(target=self._serve, args=(client, record), daemon=True).start()

    def _serve(self, client, record):
        bus = socket.socket(socket.AF_UNIX)
        try:
            bus.connect(self.target)
        except OSError:
            client.close()
            return

        def pump(source, sink, late):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    if late and record[1] is None:
                        time.sleep(max(0.0, record[0] + self.delay - time.monotonic()))
                        record[1] = time.monotonic()
                    sink.sendall(data)
            except OSError:
                pass
            for end in (sink, source):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        # The client's credentials travel with its first byte over the real socket: passed on
        # by this peer, the bus sees the test's own user, as it would see the panel's.
        forward = threading.Thread(target=pump, args=(client, bus, False), daemon=True)
        forward.start()
        pump(bus, client, True)
        forward.join()
        client.close()
        bus.close()

    def since(self, moment):
        """The connections that came after moment (time.monotonic())."""
        with self.lock:
            return [tuple(c) for c in self.connections if c[0] >= moment]

    def stop(self):
        self.listener.close()


def folder_files(folder):
    """Every file below folder, by its relative path, with its content."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


class SkinsReachThePlayers(PanelTestCase):
    @classmethod
    def setUpClass(cls):
        # One session and accessibility bus for all cases: pyatspi keeps the first one it
        # connects to for the rest of the process.
        cls.work = tempfile.mkdtemp(prefix="kv-e2e-skins-")
        cls.session = Bus(cls.work)
        cls.launcher = start_accessibility_bus(cls.session.address)
        # pyatspi finds the accessibility bus through this process's session bus.
        cls.bus_address = mock.patch.dict(os.environ, DBUS_SESSION_BUS_ADDRESS=cls.session.address)
        cls.bus_address.start()

    @classmethod
    def tearDownClass(cls):
        cls.bus_address.stop()
        stop_child(cls.launcher)
        cls.session.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        super().setUp()
        extra = os.path.join(self.tmp, "extra")
        os.makedirs(extra)
        with open(os.path.join(extra, "skins.htm"), "w", encoding="utf-8") as f:
            f.write(PAGE_HTML)
        with zipfile.ZipFile(os.path.join(extra, "Refugee.wsz"), "w", zipfile.ZIP_DEFLATED) as z:
            for name in sorted(os.listdir(SKIN_SOURCE)):
                z.write(os.path.join(SKIN_SOURCE, name), name)
        # A skin in every other way, with one entry that climbs out of its folder.
        with zipfile.ZipFile(os.path.join(extra, "evil.wsz"), "w") as z:
            z.write(os.path.join(SKIN_SOURCE, "main.png"), "main.png")
            z.writestr("../../evil", "#!/bin/sh\necho owned\n")
        self.site.stop()
        self.site = DemoSite(extra=extra)

        # The players stay off the accessibility bus, where only the panel's notices are read.
        self.player_env = dict(os.environ, NO_AT_BRIDGE="1")
        self.players = []

    def tearDown(self):
        for player in self.players:
            player.stop()
        super().tearDown()

    def need_players(self):
        for name in ("audacious", "qmmp"):
            if not installed(name):
                self.fail(f"{name} is not installed (scripts/setup installs it)")

    def player(self, kind, **kw):
        player = kind(self.home, env=self.player_env, **kw)
        self.players.append(player)
        return player

    # -- the panel, as the user meets it -------------------------------------------------

    def start_on_page(self):
        panel = self.start(self.session, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        # By its title: xdotool's search by process id and name ("--pid P --name .") matches
        # either, so it also finds a running player's windows.
        window = panel.wait_for_window_named(WELCOME, 60)
        panel.wait_for_page(HOME_PAGE)
        panel.go(PAGE)
        panel.wait_for_document(PAGE)
        return panel, window

    def download(self, panel, window, link):
        """Clicks the link in the pane, saves the file where the save question proposes, and
        returns the finished-download notice's window."""
        x, y = panel.evaluate(f"(r => [r.left + r.width / 2, r.top + r.height / 2])"
                              f"(document.getElementById('{link}').getBoundingClientRect())")
        # Above a player's windows, which the test display places anywhere.
        subprocess.run(["xdotool", "windowraise", str(window)], check=True, timeout=30)
        panel.click(window, PANE_ORIGIN[0] + round(x), PANE_ORIGIN[1] + round(y))
        dialog = panel.wait_for_window_named(SAVE_TITLE, 60)
        panel.key(dialog, "Return")
        return panel.wait_for_window_named(DONE_TITLE, 60)

    def notice(self, title):
        """A notice of the panel's as a screen reader sees it: (its text, its button names)."""
        import pyatspi

        def found():
            for application in pyatspi.Registry.getDesktop(0):
                if application is None or application.name != "kvvelmoria":
                    continue
                for child in application:
                    # A message box is an alert to a screen reader.
                    if child is not None and child.name == title and child.getRole() == pyatspi.ROLE_ALERT:
                        labels = pyatspi.findAllDescendants(child, lambda a: a.getRole() == pyatspi.ROLE_LABEL)
                        text = "\n".join(a.name for a in labels if a.name)
                        buttons = pyatspi.findAllDescendants(child, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
                        if text:
                            return text, [b.name for b in buttons]
            return None
        return wait_for(found, 30, interval=0.2, what=f"the notice {title} on the accessibility bus")

    def use_skin(self):
        """Downloads the skin and presses Enter on its notice; returns the result's paragraphs."""
        panel, window = self.start_on_page()
        notice = self.download(panel, window, "skin")
        text, buttons = self.notice(DONE_TITLE)
        self.assertIn(SKIN_NOTE, text)
        self.assertIn(USE_SKIN, buttons)
        self.assertNotIn("打开", buttons)
        # 使用此皮肤 is the default button.
        panel.key(notice, "Return")
        panel.wait_for_window_named(RESULT_TITLE, 60)
        # It says at once that the work is under way, then gives the players' answer: one
        # paragraph each, read without the word joiners and no-break spaces that keep its
        # phrases whole.
        text = wait_for(lambda: (lambda text: text != UNDER_WAY and text)(self.notice(RESULT_TITLE)[0]),
                        60, interval=0.2, what="the players' answer")
        paragraphs = text.replace("\u2060", "").replace("\u00a0", " ").split("\n\n")
        # VLC's, where it is installed, is its tests' (tests/skins/test_vlc.py).
        return [p for p in paragraphs if not p.startswith("VLC")]

    # -- what the players have and show --------------------------------------------------

    def installed_folders(self):
        return {kind: os.path.join(skin_folder(kind, self.home), SKIN) for kind in ("audacious", "qmmp")}

    def audacious_config(self):
        return os.path.join(self.home, ".config", "audacious", "config")

    def assert_installed(self):
        expected = folder_files(SKIN_SOURCE)
        for kind, folder in self.installed_folders().items():
            with self.subTest(installed_for=kind):
                self.assertEqual(folder_files(folder), expected)

    def assert_shows(self, kind, not_before=None):
        """Starts the player with the settings as the panel left them; its main window shows
        the skin's main picture (and not_before, a grab of it before, did not)."""
        folder = self.installed_folders()[kind]
        main = skin_picture(folder, "main", self.tmp)
        with self.player(Audacious if kind == "audacious" else Qmmp) as player:
            shot = player.grab(player.wait_for_window(), os.path.join(self.tmp, f"{kind}-after.png"))
        # Debian's skins have no region.txt, which Qmmp mentions.
        self.assertEqual([c for c in skin_complaints(player.output()) if "region.txt" not in c], [])
        score = main_window_match(shot, main)
        print(f"{kind}: {score:.1%} of its main window as the skin's main picture", file=sys.stderr)
        self.assertGreaterEqual(score, SHOWN, f"{shot} does not show {main}")
        if not_before is not None:
            self.assertLess(main_window_match(not_before, main), 0.5, f"{not_before} already showed {main}")
        if kind == "qmmp":
            self.assertIn(f"Skin: using {folder}", player.output())

    # -- the cases -------------------------------------------------------------------------

    def test_skin_installed_selected_and_shown_in_both_players(self):
        self.need_players()
        # A user of Audacious' classic interface, with its own skin so far.
        with self.player(Audacious) as before:
            default = before.grab(before.wait_for_window(), os.path.join(self.tmp, "audacious-before.png"))

        lines = self.use_skin()
        self.assertEqual(lines, [SELECTED["audacious"], SELECTED["qmmp"]])
        self.assert_installed()
        folders = self.installed_folders()
        self.assertEqual(ini_value(self.audacious_config(), "skins", "skin"), folders["audacious"])
        self.assertEqual(ini_value(os.path.join(self.home, ".qmmp", "qmmprc"), "Skinned", "skin_path"),
                         folders["qmmp"])

        self.assert_shows("audacious", not_before=default)
        self.assert_shows("qmmp")

    def test_running_audacious_is_told_over_its_bus(self):
        self.need_players()
        running = self.player(Audacious)
        running.start()
        window = running.wait_for_window()
        wait_for(lambda: "org.atheme.audacious" in self.session.names(), 30, what="Audacious on the bus")

        lines = self.use_skin()
        self.assertEqual(lines, [SHOWN_IN_RUNNING_AUDACIOUS, SELECTED["qmmp"]])
        self.assert_installed()
        folder = self.installed_folders()["audacious"]
        # On its windows at once, in the same process: its classic window is made anew.
        main = skin_picture(folder, "main", self.tmp)
        self.assertIsNone(running.proc.poll())
        wait_for(lambda: running.main_window() and main_window_match(
            running.grab(running.main_window(), os.path.join(self.tmp, "running.png")), main) >= SHOWN,
            30, what="the skin on the running Audacious")
        # Its settings file is Audacious' own while it runs: the panel left it alone.
        self.assertNotEqual(ini_value(self.audacious_config(), "skins", "skin"), folder)
        running.stop()
        self.assertEqual(running.proc.returncode, 0, running.output())
        # Audacious kept what it was told and wrote it when it ended.
        self.assertEqual(ini_value(self.audacious_config(), "skins", "skin"), folder)
        self.assert_shows("audacious")

    def test_slow_bus_never_holds_the_window(self):
        # Each connection to the bus is answered 2.6 s late, inside every step's 3 s: the skin
        # work (asking the bus who owns Audacious' name) waits that long. Meanwhile the window
        # answers: its notice says the work is under way, read through the accessibility bus,
        # which the window's own thread answers; and Ctrl+Q ends the program at once.
        slow = SlowBus(self.session.address, self.tmp)
        self.addCleanup(slow.stop)
        panel = self.start(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "DBUS_SESSION_BUS_ADDRESS": slow.address})
        window = panel.wait_for_window_named(WELCOME, 60)
        panel.wait_for_page(HOME_PAGE)
        panel.go(PAGE)
        panel.wait_for_document(PAGE)
        notice = self.download(panel, window, "skin")
        self.notice(DONE_TITLE)
        pressed = time.monotonic()
        panel.key(notice, "Return")
        text, _ = self.notice(RESULT_TITLE)
        seen = time.monotonic()
        self.assertEqual(text, UNDER_WAY)
        # The work asks the bus only once the skin is unpacked and on disk, which on a busy
        # machine may well be after the window has answered.
        work = wait_for(lambda: slow.since(pressed), 30, interval=0.05, what="the skin work to ask the bus")
        # The work's first bus answer had not come yet when the window had already answered.
        self.assertTrue(work[0][1] is None or work[0][1] > seen, work)

        panel.key(panel.wait_for_window_named(RESULT_TITLE, 30), "ctrl+q")
        self.assertEqual(panel.wait_exit(30), 0)
        ended = time.monotonic()
        wait_for(lambda: panel.session_processes() == [], 15, what="the engine's helpers to end")
        # Ended while the work still waited for the bus: it was not waited for.
        self.assertTrue(any(answered is None or answered > ended for _, answered in slow.since(pressed)),
                        slow.since(pressed))

    def test_hostile_archive_is_refused_and_nothing_written(self):
        panel, window = self.start_on_page()
        notice = self.download(panel, window, "evil")
        text, buttons = self.notice(DONE_TITLE)
        self.assertIn(REFUSED, text)
        self.assertNotIn(USE_SKIN, buttons)
        self.assertNotIn("打开", buttons)
        # Enter only closes it.
        panel.key(notice, "Return")
        wait_for(lambda: not panel.windows_named(DONE_TITLE), 30, what="the notice to close")
        self.assertEqual(panel.windows_named(RESULT_TITLE), [])

        self.assertTrue(os.path.isfile(os.path.join(self.home, "Downloads", "evil.wsz")))
        written = [os.path.join(top, n) for top, dirs, names in os.walk(self.tmp) for n in dirs + names
                   if n == "evil"]
        self.assertEqual(written, [])
        for kind, folder in self.installed_folders().items():
            self.assertFalse(os.path.exists(os.path.dirname(folder)), kind)
        self.assertFalse(os.path.exists(self.audacious_config()))
        self.assertFalse(os.path.exists(os.path.join(self.home, ".qmmp")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
