# SPDX-License-Identifier: GPL-3.0-or-later
"""VLC with its skins2 interface, for real: kvvelmoria --use-skin and then VLC, both as a user
of the test's own (VLC refuses to run as root), with a home, a display (Xvfb -ac, this test's
alone) and a session bus of that user's. A user of VLC's skins interface gets the skin shown
at VLC's next start; a user of its usual interface gets it in VLC's list and is told how to
turn the skins interface on; a running VLC is left alone and the user is told where to pick
the skin.

    python3 test_vlc.py BUILD_DIR
"""
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest
import uuid
import wave
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "paneldriver"))
from paneldriver import Xvfb, stop_child, wait_for  # noqa: E402
from players import main_window_match, window_geometry  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SKIN_SOURCE = "/usr/share/audacious/Skins/Refugee"
SKINS_ON = ("打开「工具」→「偏好设置」，在「界面」的「外观及感觉」中选「使用自定义皮肤」，"
            "点「保存」后重新启动 VLC。")
CHOSEN = "VLC：皮肤已安装并选用，下次启动 VLC 时显示。"
CLASSIC_OFF = ("VLC 现在用的是「使用原生样式」的界面，不是可定制界面，皮肤要在可定制界面中才能看到："
               + SKINS_ON)
RUNNING = ("VLC：皮肤已安装到 ~/.local/share/vlc/skins2/Refugee.wsz；VLC 正在运行，"
           "请在 VLC 的右键菜单「界面」→「选择皮肤」中选用它。")
UNREADABLE = "无法通过 VLC 的 MPRIS 接口读取它的播放列表，重新启动会丢失播放列表，所以不提供重新启动。"
RESTARTED = "VLC 已重新启动，显示新皮肤。"
# Parts of the main window VLC draws from the skin's main picture untouched.
MAIN_REGIONS = ((0, 14, 8, 102), (268, 14, 7, 102), (0, 108, 275, 8))


class VlcUser:
    """A user of its own with a home, a display and a session bus; commands run as it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kv-vlc-", dir="/tmp")
        os.chmod(self.root, 0o755)
        self.home = os.path.join(self.root, "home")
        self.procs = []
        if os.getuid() == 0:
            self.name = "kvvlc" + uuid.uuid4().hex[:8]
            subprocess.run(["useradd", "--no-create-home", "--home-dir", self.home, "--shell", "/bin/sh",
                            "--user-group", self.name], check=True, timeout=60)
        else:
            self.name = pwd.getpwuid(os.getuid()).pw_name
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        os.makedirs(self.home)
        os.chown(self.home, self.uid, self.gid)
        self.env = {"HOME": self.home, "USER": self.name, "LOGNAME": self.name, "PATH": "/usr/bin:/bin",
                    "LANG": "C.UTF-8", "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                    "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime")}
        self.run(["mkdir", "-m", "700", "-p", self.env["XDG_RUNTIME_DIR"]])
        # VLC's skins interface unpacks its default theme into /tmp/vltXXXXXX whatever TMPDIR
        # says, and leaves it there when it ends: those of this user's VLC are removed at the end.
        self.themes_before = set(vlc_theme_folders())
        # A display of this test's alone, open to this user.
        self.display = Xvfb(any_user=True)
        self.env["DISPLAY"] = self.display.name
        self.bus = bus = self.popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                          "--address=unix:path=" + os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")],
                         stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    def command(self, args):
        if os.getuid() != self.uid:
            args = ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--"] + args
        return ["env", "-i"] + [f"{k}={v}" for k, v in self.env.items()] + args

    def run(self, args, **kwargs):
        return subprocess.run(self.command(args), capture_output=True, text=True, timeout=120, **kwargs)

    def popen(self, args, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        proc = subprocess.Popen(self.command(args), stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True, **kwargs)
        self.procs.append(proc)
        return proc

    def write(self, path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        for folder, _, files in os.walk(self.home):
            os.chown(folder, self.uid, self.gid)
            for name in files:
                os.chown(os.path.join(folder, name), self.uid, self.gid)

    def vlc_windows(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "vlc"], capture_output=True,
                             text=True, timeout=30, env={"DISPLAY": self.env["DISPLAY"]}).stdout
        return [int(w) for w in out.split()]

    def main_window(self):
        """VLC's skinned main window: the topmost of its three classic windows."""
        windows = []
        for window in self.vlc_windows():
            geometry = window_geometry_on(self.env["DISPLAY"], window)
            if geometry and geometry[2:] == (275, 116):
                windows.append((geometry[1], window))
        return min(windows)[1] if windows else None

    def grab(self, window, path):
        subprocess.run(["import", "-window", str(window), path], check=True, timeout=60,
                       env={"DISPLAY": self.env["DISPLAY"], "PATH": os.environ["PATH"]},
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def mpris(self, method, *args):
        """A call to VLC over its MPRIS name; gdbus's text of the reply."""
        done = self.run(["gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.vlc",
                         "--object-path", "/org/mpris/MediaPlayer2", "--method", method] + list(args))
        return done.stdout if done.returncode == 0 else None

    def vlc_property(self, interface, name):
        return self.mpris("org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2." + interface, name)

    def playlist(self):
        """VLC's playlist as its urls in order, the url playing, its status and position (us)."""
        tracks = self.vlc_property("TrackList", "Tracks")
        if tracks is None:
            return None
        ids = re.findall(r"'(/org/videolan/vlc/playlist/\d+)'", tracks)
        urls = []
        if ids:
            metadata = self.mpris("org.mpris.MediaPlayer2.TrackList.GetTracksMetadata",
                                  "[" + ", ".join(f"objectpath '{i}'" for i in ids) + "]") or ""
            by_id = dict(re.findall(r"'mpris:trackid': <objectpath '([^']+)'>, 'xesam:url': <'([^']+)'>", metadata))
            urls = [by_id.get(i) for i in ids]
        now = re.search(r"'xesam:url': <'([^']+)'>", self.vlc_property("Player", "Metadata") or "")
        status = re.search(r"<'(\w+)'>", self.vlc_property("Player", "PlaybackStatus") or "")
        position = re.search(r"<int64 (-?\d+)>", self.vlc_property("Player", "Position") or "")
        return (urls, now.group(1) if now else None, status.group(1) if status else None,
                int(position.group(1)) if position else None, ids)

    def vlc_pids(self):
        done = subprocess.run(["pgrep", "-u", str(self.uid), "-x", "vlc"], capture_output=True, text=True, timeout=30)
        return sorted(int(p) for p in done.stdout.split())

    def own_vlcs(self):
        """The VLC processes running with this home (one that has ended is not)."""
        pids = []
        for pid in self.vlc_pids():
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if b"HOME=" + os.fsencode(self.home) in f.read().split(b"\0"):
                        pids.append(pid)
            except OSError:
                pass
        return pids

    def close(self):
        self.bus.stdout.close()
        for proc in reversed(self.procs):
            stop_child(proc, 10)
        # Whatever VLC this home still runs (a restart starts one of its own).
        for pid in self.own_vlcs():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for(lambda: not self.own_vlcs(), 30, 0.1, "the end of this home's VLC")
        self.display.stop()
        for folder in set(vlc_theme_folders()) - self.themes_before:
            try:
                info = os.lstat(folder)
            except FileNotFoundError:
                continue
            if stat.S_ISDIR(info.st_mode) and info.st_uid == self.uid:
                shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(self.root, ignore_errors=True)
        if os.getuid() == 0:
            subprocess.run(["userdel", self.name], timeout=60)


def vlc_theme_folders():
    return [os.path.join("/tmp", name) for name in os.listdir("/tmp") if re.fullmatch(r"vlt[A-Za-z0-9]{6}", name)]


def window_geometry_on(display, window):
    saved = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = display
    try:
        return window_geometry(window)
    finally:
        if saved is None:
            del os.environ["DISPLAY"]
        else:
            os.environ["DISPLAY"] = saved


class VlcGetsTheSkin(unittest.TestCase):
    def setUp(self):
        # A missing VLC is a missing install step, not a reason to pass.
        self.assertTrue(shutil.which("vlc"), "vlc is not installed (scripts/setup installs it)")
        self.assertTrue(BUILD, "the build folder is the first argument")
        self.user = VlcUser()
        self.addCleanup(self.user.close)
        # The program, where this user can run it (the clone may be in a folder of root's).
        self.program = os.path.join(self.user.root, "kvvelmoria")
        shutil.copy(os.path.join(BUILD, "kvvelmoria"), self.program)
        os.chmod(self.program, 0o755)
        self.skin = os.path.join(self.user.root, "Refugee.wsz")
        with zipfile.ZipFile(self.skin, "w") as z:
            for name in sorted(os.listdir(SKIN_SOURCE)):
                z.write(os.path.join(SKIN_SOURCE, name), name)
        os.chmod(self.skin, 0o644)
        self.vlcrc = os.path.join(self.user.env["XDG_CONFIG_HOME"], "vlc", "vlcrc")
        self.made = os.path.join(self.user.env["XDG_DATA_HOME"], "vlc", "skins2", "Refugee.wsz")
        self.main = os.path.join(self.user.root, "main.png")
        shutil.copy(os.path.join(SKIN_SOURCE, "main.png"), self.main)

    def use_skin(self):
        done = self.user.run([self.program, "--use-skin", self.skin])
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = [line for line in done.stdout.splitlines() if line.startswith("VLC")]
        self.assertEqual(len(lines), 1, done.stdout)
        return lines[0]

    def settings(self, text):
        # VLC asks about its network access at its first start; a user has answered it.
        self.user.write(self.vlcrc, ("[qt] # Qt interface\nqt-privacy-ask=0\n\n" + text).encode())

    def start_vlc(self, *args):
        proc = self.user.popen(["vlc", "--no-one-instance"] + list(args))
        wait_for(lambda: proc.poll() is not None or self.user.vlc_windows(), 60, 0.2, "VLC's window")
        self.assertIsNone(proc.poll(), "VLC ended")
        return proc

    def shows(self, name):
        """How much of VLC's classic main window is the skin's main picture (0 with VLC's own
        skin, whose window is of another size)."""
        try:
            window = wait_for(self.user.main_window, 10, 0.2, "VLC's classic main window")
        except TimeoutError:
            return 0.0
        shot = self.user.grab(window, os.path.join(self.user.root, name + ".png"))
        return main_window_match(shot, self.main, MAIN_REGIONS)

    def test_skins_interface_shows_it_at_the_next_start(self):
        self.settings("[core] # core program\nintf=skins2\n")
        before = self.start_vlc()
        self.assertLess(self.shows("before"), 0.5)
        before.terminate()
        before.wait(30)

        self.assertEqual(self.use_skin(), CHOSEN)
        with zipfile.ZipFile(self.made) as z:
            names = z.namelist()
        self.assertIn("main.bmp", names)
        self.assertEqual([n for n in names if n != n.lower() or n.endswith(".png")], [])
        with open(self.vlcrc) as f:
            text = f.read()
        self.assertIn(f"\nskins2-last={self.made}\n", text)
        self.assertIn("\nintf=skins2\n", text)

        # A plain start shows it: VLC really loads the copy.
        self.start_vlc()
        score = self.shows("after")
        print(f"VLC: {score:.1%} of its main window as the skin's main picture", file=sys.stderr)
        self.assertGreaterEqual(score, 0.95)

    def test_usual_interface_has_it_in_its_list_and_is_told_how(self):
        self.settings("")
        self.assertEqual(self.use_skin(), CHOSEN + CLASSIC_OFF)
        self.assertTrue(os.path.isfile(self.made))
        with open(self.vlcrc) as f:
            text = f.read()
        # Its interface is the user's choice: not switched.
        self.assertNotIn("intf=", text)
        self.assertIn(f"skins2-last={self.made}", text)

    def tracks(self):
        """Two short songs of silence, where VLC's user reads them."""
        paths = []
        for name in ("first", "second"):
            path = os.path.join(self.user.root, name + ".wav")
            with wave.open(path, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(8000)
                w.writeframes(b"\0\0" * 8000 * 60)
            os.chmod(path, 0o644)
            paths.append(path)
        return paths

    def notice(self, *args):
        """What the result notice gets for VLC, and its restart button's line with "restart"."""
        helper = os.path.join(self.user.root, "kvvlcrestart")
        shutil.copy(os.path.join(BUILD, "tests", "skins", "kvvlcrestart"), helper)
        os.chmod(helper, 0o755)
        done = self.user.run([helper, self.skin] + list(args))
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines()

    def restart_keeps(self, current, pause):
        self.settings("[core] # core program\nintf=skins2\n")
        first, second = self.tracks()
        urls = ["file://" + first, "file://" + second]
        self.start_vlc(first, second)
        wait_for(lambda: (self.user.playlist() or [None] * 3)[2] == "Playing", 60, 0.2, "VLC playing")
        ids = self.user.playlist()[4]
        if current:
            self.user.mpris("org.mpris.MediaPlayer2.TrackList.GoTo", f"objectpath '{ids[current]}'")
            wait_for(lambda: self.user.playlist()[1:3] == (urls[current], "Playing"), 30, 0.2, "the other song")
        self.user.mpris("org.mpris.MediaPlayer2.Player.SetPosition", f"objectpath '{ids[current]}'", "int64 20000000")
        wait_for(lambda: (self.user.playlist()[3] or 0) >= 20000000, 30, 0.2, "VLC at 20 s")
        status = "Playing"
        if pause:
            self.user.mpris("org.mpris.MediaPlayer2.Player.Pause")
            status = "Paused"
            wait_for(lambda: self.user.playlist()[2] == status, 30, 0.2, "VLC paused")
        pids = self.user.vlc_pids()
        self.assertLess(self.shows("before"), 0.5)

        self.assertEqual(self.notice("restart"), [RUNNING, "offers: VLC", RESTARTED])
        # Another VLC, with the skin chosen after the first one wrote its settings, its
        # interface as it was, and what it played where it was.
        self.assertNotEqual(self.user.vlc_pids(), pids)
        with open(self.vlcrc) as f:
            text = f.read()
        self.assertIn(f"\nskins2-last={self.made}\n", text)
        self.assertIn("\nintf=skins2\n", text)
        urls_now, playing, status_now, position, _ = self.user.playlist()
        self.assertEqual(urls_now, urls)
        self.assertEqual(playing, urls[current])
        self.assertEqual(status_now, status)
        self.assertGreaterEqual(position, 20000000)
        self.assertLess(position, 60000000)
        score = self.shows("after")
        print(f"VLC after its restart ({status}): {score:.1%} of its main window as the skin's main "
              f"picture, at {position / 1e6:.1f} s of song {current + 1}", file=sys.stderr)
        self.assertGreaterEqual(score, 0.95)

    def test_restart_on_the_users_word_keeps_the_playlist_and_shows_the_skin(self):
        self.restart_keeps(current=0, pause=False)

    def test_restart_keeps_a_paused_second_song_paused(self):
        self.restart_keeps(current=1, pause=True)

    def test_no_restart_offered_when_its_playlist_cannot_be_read(self):
        # A VLC without its bus interface: a restart would lose what it plays.
        self.settings("[core] # core program\nintf=skins2\n")
        first, second = self.tracks()
        vlc = self.start_vlc("--no-dbus", first, second)
        self.assertEqual(self.notice("restart"), [RUNNING + UNREADABLE, "offers: "])
        self.assertIsNone(vlc.poll())

    def test_running_vlc_is_left_alone_and_the_user_told_where(self):
        self.settings("[core] # core program\nintf=skins2\n")
        vlc = self.start_vlc()
        with open(self.vlcrc, "rb") as f:
            before = f.read()
        self.assertEqual(self.use_skin(), RUNNING)
        self.assertTrue(os.path.isfile(self.made))
        with open(self.vlcrc, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertIsNone(vlc.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
