# SPDX-License-Identifier: GPL-3.0-or-later
"""Real media players that load classic skins, driven from outside for the tests: Audacious
(its classic interface, from audacious-plugins) and Qmmp (its skinned interface).

Each player runs on the caller's display and session bus, with a private HOME (and the XDG
folders below it), a skin chosen through the player's own settings file, and its stderr in a
file. Typical use:

    folder = install_skin("skin.wsz", os.path.join(skin_folder("audacious", home), "skin"))
    with Audacious(home, skin=folder) as player:
        window = player.wait_for_window()
        score = main_window_match(player.grab(window), skin_main_picture(folder, workdir))
        complaints = skin_complaints(player.output())

Run it on a private session bus (Audacious is one instance per bus) and a display that no
one else uses. Standard library plus the X tools of the test machine (xdotool, xwininfo,
xprop, ImageMagick).
"""
import fcntl
import os
import re
import shutil
import socket
import subprocess
import zipfile

from paneldriver import private_home_env, stop_child, wait_for

# The classic main window, in pixels, as every skin draws it at single size.
MAIN_SIZE = (275, 116)
# Parts of the main window that both players leave as the skin's main picture draws them (no
# buttons, sliders, digits or song title on top): the left and right frame, the display below
# the visualisation and the band below the transport buttons. (x, y, width, height).
MAIN_REGIONS = ((0, 14, 8, 102), (268, 14, 7, 102), (18, 60, 82, 12), (0, 108, 275, 8))
# The transport buttons, up, as both players draw them from cbuttons.bmp: (x, y, width,
# height) in the window, then the top left corner of their picture in the bitmap.
BUTTON_REGIONS = ((16, 88, 114, 18, 0, 0),)
# What the players say about a skin they cannot use, or use only in part.
SKIN_COMPLAINTS = re.compile(r"Skin does not contain|Unable to load skin|Skin loading failed|"
                             r"Unable to extract skin archive|Unable to load any skin|"  # Audacious
                             r"Skin: (unable to open|invalid default|default skin is corrupted|cannot)")  # Qmmp


def _popen(args, env, log):
    return subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)


def _visible_windows(pid):
    """The mapped top-level windows that the process pid has announced (_NET_WM_PID)."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True, timeout=30).stdout
    return [int(w) for w in out.split()]


def window_geometry(window):
    """(x, y, width, height) of a window on the screen, or None when it has gone."""
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        return None
    values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)",
                             out.stdout, re.M))
    try:
        return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    except KeyError:
        return None


def window_class(window):
    """The WM_CLASS of a window: its instance and class names."""
    out = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"], capture_output=True, text=True, timeout=30)
    return re.findall(r'"([^"]*)"', out.stdout)


def running_players(home):
    """The players (a dict of name to process id: "audacious", "qmmp") that run with this HOME.

    Read from /proc: a process of this user whose command is the player and whose
    environment has HOME=home."""
    home = os.path.realpath(home)
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
            if name not in ("audacious", "qmmp"):
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue  # gone meanwhile, or someone else's
        for item in environ:
            if item.startswith(b"HOME=") and os.path.realpath(os.fsdecode(item[5:])) == home:
                found[name] = int(entry)
    return found


def player_running(name, home):
    """Whether the player name ("audacious" or "qmmp") runs with this HOME."""
    return name in running_players(home)


def read_picture(path):
    """An image file (BMP, PNG, ...) as (width, height, RGB bytes), through ImageMagick."""
    out = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                         timeout=60).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", out)
    if header is None:
        raise ValueError(f"{path}: not read as a picture")
    width, height = int(header[1]), int(header[2])
    return width, height, out[header.end():header.end() + width * height * 3]


def skin_picture(skin, name, workdir):
    """The path of one of a skin's pictures (name without extension: "main", "cbuttons", ...;
    BMP or PNG, any case), from a skin folder or a skin archive (top level or one folder below
    it; copied out into workdir)."""
    wanted = (name + ".bmp", name + ".png")
    if os.path.isfile(skin):
        with zipfile.ZipFile(skin) as z:
            for entry in z.namelist():
                parts = entry.split("/")
                if len(parts) <= 2 and parts[-1].lower() in wanted:
                    target = os.path.join(workdir, parts[-1].lower())
                    with open(target, "wb") as f:
                        f.write(z.read(entry))
                    return target
    else:
        for entry in sorted(os.listdir(skin)):
            if entry.lower() in wanted:
                return os.path.join(skin, entry)
    raise FileNotFoundError(f"{skin} holds no {name} picture")


def skin_main_picture(skin, workdir):
    """The path of a skin's main window picture (see skin_picture)."""
    return skin_picture(skin, "main", workdir)


def main_window_match(shot, picture, regions=MAIN_REGIONS, tolerance=24):
    """The share (0 to 1) of the pixels in regions of a grabbed main window (an image file)
    that match a skin's picture within tolerance per colour channel. A region is (x, y,
    width, height), in the window and the picture alike (the main picture), or (x, y, width,
    height, picture_x, picture_y) for a picture the window shows a part of elsewhere."""
    sw, sh, shot_px = read_picture(shot)
    pw, ph, picture_px = read_picture(picture)
    same = total = 0
    for rx, ry, rw, rh, *origin in regions:
        px, py = origin or (rx, ry)
        for dy in range(rh):
            for dx in range(rw):
                if not (ry + dy < sh and rx + dx < sw and py + dy < ph and px + dx < pw):
                    continue
                a = ((ry + dy) * sw + rx + dx) * 3
                b = ((py + dy) * pw + px + dx) * 3
                total += 1
                if all(abs(shot_px[a + i] - picture_px[b + i]) <= tolerance for i in range(3)):
                    same += 1
    return same / total if total else 0.0


def skin_complaints(output):
    """The lines of a player's output that complain about its skin."""
    return [line for line in output.splitlines() if SKIN_COMPLAINTS.search(line)]


class Player:
    """One run of a real player. Subclasses say how to select the skin and start it."""

    name = None

    def __init__(self, home, skin=None, env=None):
        self.home = os.path.abspath(home)
        self.skin = skin
        self.env = dict(os.environ if env is None else env)
        self.env.update(private_home_env(self.home))
        self.proc = None
        self.log_path = os.path.join(self.home, f"{self.name}.log")

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def output(self):
        """What the player wrote to stdout and stderr so far."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def start(self):
        """Selects the skin and starts the player; its output of this run goes to a new log."""
        os.makedirs(self.home, exist_ok=True)
        open(self.log_path, "wb").close()
        self.prepare()
        with open(self.log_path, "ab") as log:
            self.proc = _popen(self.command(), self.env, log)

    def main_window(self):
        """The player's mapped main window, or None."""
        for window in _visible_windows(self.proc.pid):
            if self.is_main_window(window):
                return window
        return None

    def wait_for_window(self, timeout=60):
        """Waits until the main window is mapped; returns its window id."""
        def ready():
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.name} ended ({self.proc.returncode}):\n{self.output()}")
            return self.main_window()
        return wait_for(ready, timeout, interval=0.1, what=f"the main window of {self.name}")

    def grab(self, window, path=None):
        """A screenshot of the window (PNG), written to path (default: in HOME)."""
        path = path or os.path.join(self.home, f"{self.name}-{window}.png")
        subprocess.run(["import", "-window", str(window), path], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        return path

    def stop(self, timeout=15):
        """Ends the player the way it ends itself; SIGTERM, then SIGKILL, when it does not."""
        if self.proc is None or self.proc.poll() is not None:
            return
        self.quit()
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            stop_child(self.proc, timeout)


class Audacious(Player):
    """Audacious in GTK mode with its classic (Winamp) interface instead of the GTK one.

    Audacious keeps the chosen interface in its plugin registry, which it writes itself: a
    first run (in its default interface, until its window shows) writes it, then the classic
    interface is switched on there (classic=False leaves the GTK interface on, as a fresh user has it;
    qt=True is its Qt mode, -Q, with skins-qt and qtui in place of skins and gtkui).
    The skin, when given, is `skin=` in section [skins] of its config file; without one the
    config file stays as it is. Needs a session bus: Audacious is one instance per bus."""

    name = "audacious"

    def __init__(self, home, skin=None, env=None, classic=True, qt=False):
        super().__init__(home, skin, env)
        self.classic = classic
        self.qt = qt

    def config_dir(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "audacious")

    def prepare(self):
        if not self.env.get("DBUS_SESSION_BUS_ADDRESS"):
            raise RuntimeError("Audacious needs a session bus (DBUS_SESSION_BUS_ADDRESS)")
        registry = os.path.join(self.config_dir(), "plugin-registry")
        if not os.path.exists(registry):
            with open(self.log_path, "ab") as log:
                first = _popen(["audacious"], self.env, log)
            try:
                # It writes the registry when it ends. Ended before it has set itself up (it
                # owns its bus name before that), it may abort in its runtime's assertion and
                # write none (seen under load); its window shows once it is set up.
                wait_for(lambda: first.poll() is not None or _visible_windows(first.pid), 60, 0.1,
                         "the first window of audacious")
            finally:
                first.terminate()
                first.wait(30)
            if not os.path.exists(registry):
                raise RuntimeError(f"audacious wrote no plugin registry:\n{self.output()}")
        self._switch_interface(registry)
        self._set_skin()

    def _switch_interface(self, registry):
        other, skins = ("qtui.so", "skins-qt.so") if self.qt else ("gtkui.so", "skins.so")
        enabled = {other: not self.classic, skins: self.classic}
        with open(registry) as f:
            lines = f.read().split("\n")
        current, seen = None, set()
        for i, line in enumerate(lines):
            if re.match(r"^[a-z]+ /", line):
                current = os.path.basename(line.split(" ", 1)[1])
            elif line.startswith("enabled ") and current in enabled:
                lines[i] = "enabled %d" % enabled[current]
                seen.add(current)
        if seen != set(enabled):
            raise RuntimeError(f"{registry} lists no {' or '.join(sorted(set(enabled) - seen))}")
        with open(registry, "w") as f:
            f.write("\n".join(lines))

    def _set_skin(self):
        if self.skin is None:
            return
        path = os.path.join(self.config_dir(), "config")
        text = ""
        if os.path.exists(path):
            with open(path) as f:
                text = f.read()
        text = re.sub(r"(?ms)^\[skins\]\n.*?(?=^\[|\Z)", "", text)
        with open(path, "w") as f:
            f.write(f"[skins]\nskin={self.skin}\n\n" + text)

    def command(self):
        return ["audacious", "-Q"] if self.qt else ["audacious"]

    def is_main_window(self, window):
        geometry = window_geometry(window)
        return geometry is not None and geometry[2:] == MAIN_SIZE

    def quit(self):
        # Audacious ends cleanly (writing its settings) on SIGTERM.
        self.proc.terminate()


class Qmmp(Player):
    """Qmmp with its skinned interface; the skin is `skin_path` in section [Skinned] of
    ~/.qmmp/qmmprc.

    Qmmp allows one instance per user, found through /tmp/qmmp.sock.UID whatever the HOME:
    a second one only passes its command line to the first and ends. So runs of this class
    take turns (a lock file beside that socket), and one waits (at most lock_timeout s)
    while a Qmmp that is not this class's runs for the same user."""

    name = "qmmp"

    def __init__(self, home, skin=None, env=None, lock_timeout=120):
        super().__init__(home, skin, env)
        self.lock_timeout = lock_timeout
        self.lock = None

    def prepare(self):
        self._take_turn()
        path = os.path.join(self.home, ".qmmp", "qmmprc")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        text = ""
        if os.path.exists(path):
            with open(path) as f:
                text = f.read()
        for section, key, value in (("Ui", "current_plugin", "skinned"), ("Skinned", "skin_path", self.skin)):
            if value is None:
                continue
            text = re.sub(rf"(?ms)^\[{section}\]\n.*?(?=^\[|\Z)", "", text)
            text = f"[{section}]\n{key}={value}\n\n" + text
        with open(path, "w") as f:
            f.write(text)

    def _socket_path(self):
        return f"/tmp/qmmp.sock.{os.getuid()}"

    def _socket_live(self):
        with socket.socket(socket.AF_UNIX) as s:
            try:
                s.connect(self._socket_path())
                return True
            except OSError:
                return False

    def _take_turn(self):
        # Beside Qmmp's own socket, whatever TMPDIR says: every test of this user that runs a
        # Qmmp (the C++ tests through tests/support/qmmpturn.h too) takes the same turn.
        self.lock = open(f"/tmp/kvvelmoria-qmmp.{os.getuid()}.lock", "w")

        def locked():
            try:
                fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return True
            except BlockingIOError:
                return False
        wait_for(locked, self.lock_timeout, 0.2, "the turn to run Qmmp")
        try:
            wait_for(lambda: not self._socket_live(), self.lock_timeout, 0.5,
                     f"the end of another Qmmp of this user ({self._socket_path()})")
        except TimeoutError:
            self._release()
            raise

    def _release(self):
        if self.lock is not None:
            self.lock.close()
            self.lock = None

    def command(self):
        return ["qmmp"]

    def is_main_window(self, window):
        return window_class(window)[:1] == ["player"]

    def quit(self):
        # Its own quit command, through its socket: it saves its settings, unlike on SIGTERM.
        subprocess.run(["qmmp", "--no-start", "--quit"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def stop(self, timeout=15):
        try:
            super().stop(timeout)
        finally:
            self._release()


def installed(name):
    """Whether the player's program is on PATH."""
    return shutil.which(name) is not None


def install_skin(archive, folder):
    """Unpacks a skin archive into folder (made here), as the players' skin folders hold
    skins: the files of a skin whose archive keeps them in one single folder come out at
    the top. Returns folder."""
    with zipfile.ZipFile(archive) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        tops = {n.split("/", 1)[0] for n in names}
        strip = len(tops) == 1 and all("/" in n for n in names)
        os.makedirs(folder)
        for name in names:
            relative = name.split("/", 1)[1] if strip else name
            parts = relative.split("/")
            if relative.startswith("/") or ".." in parts:
                raise ValueError(f"{archive}: unsafe entry {name!r}")
            target = os.path.join(folder, *parts)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(z.read(name))
    return folder


def skin_folder(player, home):
    """The per-user skin folder of the player ("audacious" or "qmmp") for this HOME."""
    env = private_home_env(os.path.abspath(home))
    if player == "audacious":
        return os.path.join(env["XDG_DATA_HOME"], "audacious", "Skins")
    return os.path.join(env["HOME"], ".qmmp", "skins")
