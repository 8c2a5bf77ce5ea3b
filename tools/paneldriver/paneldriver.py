# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real panel from outside, as a user's desktop would: starts the demo site and
the program on a display, finds its window, clicks, takes screenshots, and asks the browser
engine (through its own remote-debugging endpoint) which page it shows.

Used by scripts/run, the end-to-end and install tests and the start-up benchmark: the one
home of their shared helpers (reserved port, DevTools page list, private session bus, private
home). Standard library only. As a command it serves scripts/session.sh:

    paneldriver.py home-env HOME     prints the exports of a private home
    paneldriver.py start-bus [CONF]  starts a session bus in the background and prints its
                                     address and process id, one a line
"""
import base64
import collections
import ctypes
import ctypes.util
import json
import os
import random
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
DEMO_DIR = os.path.join(SOURCE_DIR, "tools", "demosite")
DEMO_SERVER = os.path.join(DEMO_DIR, "server.py")
sys.path.insert(0, DEMO_DIR)
from hostrules import COMMUNITY_HOSTS, host_rules  # noqa: E402

SITE_HOST, FORUM_HOST = COMMUNITY_HOSTS
# The browser pane in the window's client area: top left corner and size.
PANE_ORIGIN = (114, 2)
PANE_SIZE = (776, 547)


def wait_for(predicate, timeout, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def seeded_random():
    """The random source of a test's kill points. Its seed is printed, and KV_TEST_SEED set to
    it replays the same points."""
    seed = int(os.environ.get("KV_TEST_SEED") or random.SystemRandom().randrange(2 ** 32))
    print(f"KV_TEST_SEED={seed}", file=sys.stderr, flush=True)
    return random.Random(seed)


def stop_child(proc, timeout=10):
    """Ends a child process: SIGTERM, and SIGKILL when it has not ended within timeout s."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def close_pipes(proc):
    """Closes this end of a child's pipes, once nothing reads them any more."""
    for pipe in (proc.stdin, proc.stdout, proc.stderr):
        if pipe is not None:
            pipe.close()


def end_processes(pids, timeout=5):
    """Ends processes that are not this one's children (what a program left behind): SIGTERM,
    and SIGKILL to those still there after timeout s. Returns once they are gone or zombies."""
    def alive():
        return [p for p in pids if (proc_stat_fields(p) or ["Z"])[0] != "Z"]
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in alive():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        try:
            wait_for(lambda: not alive(), timeout, interval=0.05, what="the processes to end")
            return
        except TimeoutError:
            continue


def copy_program(build_dir, folder):
    """Puts the program into folder as an installation has it, the browser module beside the
    executable; the error page is the caller's to place. Returns the executable's path."""
    os.makedirs(os.path.join(folder, "modules"), exist_ok=True)
    for name in ("kvvelmoria", os.path.join("modules", "kvvelmoria-browser.so")):
        shutil.copy(os.path.join(build_dir, name), os.path.join(folder, name))
    return os.path.join(folder, "kvvelmoria")


class ReservedPort:
    """A TCP port on 127.0.0.1 for a server that a child opens later, as the engine opens its
    DevTools endpoint on the port it is told (it takes no 0). A port found free by a bind to
    port 0 stays free only until the next such bind or connect() anywhere on the machine takes
    it, and on a busy machine one sometimes does before the engine has started. This one lies
    outside the kernel's ephemeral range, which neither ever picks, and an abstract socket
    named after it, held until release(), keeps every other ReservedPort of the machine off it."""

    FIRST = 10000  # below: the ports well-known services listen on

    def __init__(self):
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(n) for n in f.read().split())
        candidates = list(range(self.FIRST, low)) + list(range(high + 1, 65536))
        random.SystemRandom().shuffle(candidates)
        for port in candidates:
            holder = socket.socket(socket.AF_UNIX)
            try:
                holder.bind(f"\0kvvelmoria-reserved-port-{port}")
            except OSError:
                holder.close()
                continue
            if self._bindable(port):
                self.port = port
                self._holder = holder
                return
            holder.close()
        raise OSError("no TCP port outside the ephemeral range is free")

    @staticmethod
    def _bindable(port):
        # As the engine binds its server socket: closed connections of an earlier run on the
        # port do not stand in its way.
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind(("127.0.0.1", port))
                return True
            except OSError:
                return False

    def release(self):
        self._holder.close()


def proc_read(pid, name, binary=False):
    """The content of /proc/PID/NAME, or None when the process (or the file) is gone."""
    try:
        with open(f"/proc/{pid}/{name}", "rb" if binary else "r") as f:
            return f.read()
    except OSError:
        return None


def proc_stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (state first), or None."""
    stat = proc_read(pid, "stat")
    return None if stat is None else stat[stat.rfind(")") + 2:].split()


def process_kind(pid):
    """browser, zygote, renderer, utility, gpu, ... from the engine's --type switch."""
    # A helper that has set its process title has its switches in one string.
    cmdline = re.split(r"[\0 ]", proc_read(pid, "cmdline") or "")
    for arg in cmdline:
        if arg.startswith("--type="):
            kind = arg[len("--type="):]
            if kind == "zygote":
                # The engine's two zygotes: the sandboxed one and the one without a sandbox
                # of its own (for utilities).
                return "zygote (unsandboxed)" if "--no-zygote-sandbox" in cmdline else "zygote"
            return kind
    return "browser"


def devtools_pages(port, timeout=2):
    """The pages of the browser engine whose DevTools endpoint is on port: dicts with url and
    title. None while the endpoint does not answer."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=timeout) as r:
            return [p for p in json.loads(r.read().decode()) if p.get("type") == "page"]
    except (OSError, ValueError):
        return None


class RootEvents:
    """What xev sees on the display's root window: every window mapped anywhere, and root
    property changes. mark() returns once xev has reported everything that happened on the
    display before the call, so a test can check that something did not happen."""

    def __init__(self):
        self.proc = subprocess.Popen(["xev", "-root", "-event", "substructure", "-event", "property"],
                                     stdout=subprocess.PIPE, text=True)
        self._lines = []
        self._lock = threading.Lock()
        self._marks = 0
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.mark()  # xev now listens

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self._lines.append(line)

    def text(self):
        with self._lock:
            return "".join(self._lines)

    def mark(self, timeout=30):
        # The X server reports events in order: once xev shows this property change, it has
        # shown all that came before. Set again until seen, for an xev that was not listening yet.
        self._marks += 1
        atom = f"_KV_TEST_MARK_{os.getpid()}_{self._marks}"

        def seen():
            subprocess.run(["xprop", "-root", "-f", atom, "8s", "-set", atom, "1"], check=True)
            return f"({atom})" in self.text()
        wait_for(seen, timeout, interval=0.2, what="xev to report a root property change")

    def stop(self):
        stop_child(self.proc)
        self._reader.join(10)
        close_pipes(self.proc)


class SessionBus:
    """A private D-Bus session bus: with the given configuration file, or the standard
    session configuration (the system's activation files apply). detached leaves the daemon
    running on its own (dbus-daemon --fork); otherwise it is this process's child, which
    freeze() can stop and continue."""

    def __init__(self, conf=None, env=None, detached=False):
        args = ["dbus-daemon", f"--config-file={conf}" if conf else "--session", "--print-address=1"]
        if detached:
            out = subprocess.run(args + ["--fork", "--print-pid=2"], env=env, capture_output=True, text=True,
                                 check=True)
            self.proc = None
            self.address = out.stdout.splitlines()[0].strip()
            self.pid = int(out.stderr.split()[0])
        else:
            self.proc = subprocess.Popen(args + ["--nofork"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         text=True, env=env)
            self.address = self.proc.stdout.readline().strip()
            self.pid = self.proc.pid

    def freeze(self, frozen=True):
        """Stops or continues the daemon: a session bus that never answers."""
        os.kill(self.pid, signal.SIGSTOP if frozen else signal.SIGCONT)

    def stop(self):
        if self.proc is None:
            try:
                os.kill(self.pid, signal.SIGCONT)
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            return
        if self.proc.poll() is None:
            self.freeze(False)
            stop_child(self.proc)
        close_pipes(self.proc)

    def names(self):
        """The names on the bus, asked and answered: a round trip through the daemon."""
        out = subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                             capture_output=True, text=True, check=True, timeout=30).stdout
        return re.findall(r'string "([^"]*)"', out)


class Xvfb:
    """A virtual display of its own: Xvfb picks a free display number and tells it
    (-displayfd), so any number of them can run side by side. name is the DISPLAY value.
    -noreset: otherwise Xvfb resets whenever its last client leaves, and a client connecting
    in that moment is turned away ("Cannot open display"). any_user: open to every local user
    (-ac), for programs run as another user."""

    def __init__(self, screen="1280x1024x24", any_user=False):
        read_end, write_end = os.pipe()
        try:
            self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                                          "-nolisten", "tcp", "-noreset"] + (["-ac"] if any_user else []),
                                         pass_fds=(write_end,),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.proc.wait()
            raise OSError(f"Xvfb did not start (status {self.proc.returncode})")
        self.name = f":{number}"

    def stop(self):
        stop_child(self.proc)


def start_accessibility_bus(address, timeout=30):
    """Starts the desktop's accessibility bus (AT-SPI) for the session bus at address, as a
    session starts it for screen readers, and waits until it answers there. Returns the
    launcher process; end it with stop_child."""
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env)
    try:
        wait_for(lambda: subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.a11y.Bus",
                                         "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                        capture_output=True).returncode == 0, timeout, what="the accessibility bus")
    except BaseException:
        stop_child(launcher)
        raise
    return launcher


class DemoSite:
    """The demo community site on 127.0.0.1; extra: a folder whose files it also serves,
    below /extra/."""

    def __init__(self, fail=(), extra=None):
        args = [sys.executable, DEMO_SERVER, "--port", "0"]
        if extra:
            args += ["--extra", extra]
        for item in fail:
            args += ["--fail", item]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline().strip())

    def host_rules(self):
        return host_rules(self.port)

    def _control(self, method, action, fields=None):
        data = urllib.parse.urlencode(fields or {}).encode() if method == "POST" else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}/__control/{action}",
                                     data=data, method=method)
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read().decode())

    def fail(self, path, mode):
        self._control("POST", "fail", {"path": path, "mode": mode})

    def requests(self):
        result = self._control("GET", "requests")
        return result if isinstance(result, list) else result.get("requests", [])

    def count(self, host, path):
        return sum(1 for r in self.requests() if r.get("host") == host and r.get("path") == path)

    def stop(self):
        stop_child(self.proc, 5)
        close_pipes(self.proc)


class NoDevTools(Exception):
    """The engine could not open its DevTools endpoint: nothing of its pages can be seen. Not
    an OSError, which the waits for a page take for a page not there yet."""


class Panel:
    """One run of the real program, with a private home and runtime folder by default."""

    def __init__(self, exe, site=None, home=None, env=None):
        self.exe = exe
        self._devtools_reservation = ReservedPort()
        self.devtools_port = self._devtools_reservation.port
        e = dict(os.environ)
        if home:
            e.update(private_home_env(home))
        if site:
            e["QTWEBENGINE_CHROMIUM_FLAGS"] = site.host_rules()
        e["QTWEBENGINE_REMOTE_DEBUGGING"] = f"127.0.0.1:{self.devtools_port}"
        if env:
            e.update(env)
        self.env = e
        try:
            self.proc = subprocess.Popen([exe], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                         text=True, errors="replace", start_new_session=True)
        except BaseException:
            self._devtools_reservation.release()
            raise
        # What the engine says of its DevTools endpoint: only one that it says listens on our
        # port is its own.
        self._devtools_listening = threading.Event()
        self._devtools_failure = None
        # Read all the time: a full pipe would stop the program at its next message (a page
        # that logs to its console writes a line per call). The last lines are kept.
        self.stderr_tail = collections.deque(maxlen=500)
        self._stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._stderr_reader.start()

    def _read_stderr(self):
        listening = f"DevTools listening on ws://127.0.0.1:{self.devtools_port}/"
        for line in self.proc.stderr:
            line = line.rstrip("\n")
            if line.startswith(listening):
                self._devtools_listening.set()
            elif "Cannot start http server for devtools" in line:
                self._devtools_failure = line
            self.stderr_tail.append(line)

    @property
    def pid(self):
        return self.proc.pid

    def windows(self, visible_only=True):
        args = ["xdotool", "search"]
        if visible_only:
            args.append("--onlyvisible")
        args += ["--pid", str(self.pid), "--name", "."]
        out = subprocess.run(args, capture_output=True, text=True).stdout.split()
        return [int(w) for w in out]

    def wait_for_window(self, timeout=60):
        return wait_for(lambda: (self.windows() or [None])[0], timeout, what="the panel's window")

    def windows_named(self, name):
        """The program's visible windows whose title is exactly name."""
        return [w for w in self.windows() if window_name(w) == name]

    def wait_for_window_named(self, name, timeout=30, other_than=()):
        """Waits for a visible window of the program titled name (not one of other_than)."""
        return wait_for(lambda: next((w for w in self.windows_named(name) if w not in other_than), None),
                        timeout, interval=0.02, what=f"a window titled {name}")

    def pages(self):
        """The engine's pages: dicts with url and title. No page until the engine has said that
        its DevTools endpoint listens; NoDevTools once it has said that it cannot open it."""
        if self._devtools_failure:
            raise NoDevTools(f"the engine has no DevTools endpoint on port {self.devtools_port}: "
                             f"{self._devtools_failure}")
        if not self._devtools_listening.is_set():
            return []
        return devtools_pages(self.devtools_port) or []

    def current_page(self):
        pages = self.pages()
        return pages[0] if pages else None

    def evaluate(self, expression, timeout=30):
        """Runs a script in the pane's page through the engine's DevTools endpoint and returns
        its value (as JSON gives it)."""
        page = wait_for(self.current_page, timeout, interval=0.2, what="a page to script")
        with DevToolsSocket(page["webSocketDebuggerUrl"], timeout) as devtools:
            reply = devtools.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                        "awaitPromise": True})
        result = reply.get("result", {})
        if "exceptionDetails" in result:
            raise RuntimeError(f"script failed: {result['exceptionDetails']}")
        return result.get("result", {}).get("value")

    def go(self, url, timeout=30):
        """Sends the pane's page to url from within the page, as a link does. The navigation
        starts after the call has been answered: a page that is already on its way out may
        never answer a call that itself navigates."""
        self.evaluate(f"setTimeout(function () {{ location.href = {json.dumps(url)}; }}, 0)", timeout)

    def renderer_processes(self):
        """The engine's render processes of this run."""
        return [pid for pid in self.session_processes() if process_kind(pid) == "renderer"]

    def wait_for_page(self, url, timeout=60, title=None):
        """Waits until the pane shows url (and, if given, a title containing that text). The
        engine's page list names the address of a new navigation as soon as it is asked for,
        with the title of the page before; its history names the target of a back or forward
        navigation as the current entry as soon as that is asked for. The page has come when
        both name url."""
        seen = []

        def shown():
            p = self.current_page()
            seen[:] = [p and (p.get("url"), p.get("title"))]
            if not p or p.get("url") != url or not p.get("title"):
                return None
            if title is not None and title not in p["title"]:
                return None
            return p if self._history_entry(p) == url else None
        try:
            return wait_for(shown, timeout, interval=0.2, what=f"page {url}")
        except TimeoutError:
            raise TimeoutError(f"timed out waiting for page {url}; the engine's page list showed "
                               f"{seen[0] if seen else None}") from None

    @staticmethod
    def _history_entry(page):
        """The address of the current entry of a page's history, asked of the engine itself
        (which answers also while the page's own process hangs); None when it does not."""
        try:
            with DevToolsSocket(page["webSocketDebuggerUrl"], 5) as devtools:
                history = devtools.call("Page.getNavigationHistory", {}).get("result", {})
            return history["entries"][history["currentIndex"]]["url"]
        except (OSError, KeyError, IndexError, TypeError, ValueError):
            return None

    def wait_for_document(self, url, timeout=60):
        """Waits until the page's own document is url and has loaded, as the page itself says.
        The engine's page list names an address asked for before any page shows it, even
        while a page that never answers keeps it out."""
        def loaded():
            try:
                return self.evaluate("location.href + ' ' + document.readyState", timeout=3) == f"{url} complete"
            except (OSError, RuntimeError):
                return False
        wait_for(loaded, timeout, interval=0.2, what=f"the document {url}")

    def click(self, window, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"], check=True)

    def key(self, window, *keys):
        """Focuses window and presses keys there (xdotool names: "ctrl+q", "Return")."""
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    def type(self, window, text):
        """Focuses window and types text there, a key at a time."""
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True)
        subprocess.run(["xdotool", "type", "--delay", "50", text], check=True)

    def screenshot(self, window, path):
        subprocess.run([screenshot_tool(), str(window), path], check=True, timeout=30)
        return path

    def wait_painted(self, window, path, timeout=30):
        """Waits until the page is painted in the pane, not blank: plenty of non-white pixels
        in a screenshot of the window, kept at path."""
        wait_for(lambda: white_share_of_pane(self.screenshot(window, path)) < 0.95, timeout,
                 interval=0.5, what="the page painted in the pane")
        return path

    def wait_exit(self, timeout=30):
        return self.proc.wait(timeout)

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        # What it started and left behind in its session holds the pipe, and would keep the
        # reader (and a test's next steps) waiting.
        end_processes(self.session_processes())
        self._devtools_reservation.release()
        self._stderr_reader.join(10)
        if not self._stderr_reader.is_alive():
            self.proc.stderr.close()

    def session_processes(self):
        """The program and every process it started: they share the session it leads, and
        stay in it even when orphaned."""
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            fields = proc_stat_fields(pid)
            if fields and fields[0] != "Z" and int(fields[3]) == self.pid:  # state, ..., session
                found.append(int(pid))
        return found


class DevToolsSocket:
    """Just enough of a WebSocket client (RFC 6455, text frames) for DevTools calls."""

    def __init__(self, url, timeout):
        parsed = urllib.parse.urlsplit(url)
        self.sock = socket.create_connection((parsed.hostname, parsed.port), timeout=timeout)
        try:
            self._handshake(parsed)
        except BaseException:
            self.sock.close()
            raise
        self.next_id = 0

    def _handshake(self, parsed):
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {parsed.path} HTTP/1.1\r\nHost: {parsed.netloc}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise OSError("DevTools closed the connection")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise OSError("DevTools refused the WebSocket")
        self.buffer = head.split(b"\r\n\r\n", 1)[1]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.sock.close()

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("DevTools closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def _send(self, text):
        payload = text.encode()
        header = bytearray([0x81])
        if len(payload) < 126:
            header.append(0x80 | len(payload))
        elif len(payload) < 65536:
            header += bytes([0x80 | 126]) + len(payload).to_bytes(2, "big")
        else:
            header += bytes([0x80 | 127]) + len(payload).to_bytes(8, "big")
        mask = os.urandom(4)
        self.sock.sendall(bytes(header) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = int.from_bytes(self._read(2), "big")
            elif length == 127:
                length = int.from_bytes(self._read(8), "big")
            payload = self._read(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise OSError("DevTools closed the WebSocket")
            if opcode in (0x0, 0x1):
                message += payload
                if first & 0x80:
                    return json.loads(message.decode())

    def call(self, method, params):
        self.next_id += 1
        self._send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = self._receive()
            if reply.get("id") == self.next_id:
                return reply


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True).stdout.strip()


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(window):
    """Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW);
    the test display has no window manager to do it."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        raise OSError("cannot open the display")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise OSError("XSendEvent failed")
        x.XFlush(display)
    finally:
        x.XCloseDisplay(display)


def white_share_of_pane(shot):
    """How much of the browser pane in a screenshot of the window is plain white (0 to 1)."""
    crop = f"{PANE_SIZE[0]}x{PANE_SIZE[1]}+{PANE_ORIGIN[0]}+{PANE_ORIGIN[1]}"
    out = subprocess.run(["convert", shot, "-crop", crop, "-fill", "black", "+opaque", "white",
                          "-format", "%[fx:mean]", "info:"], capture_output=True, text=True, check=True).stdout
    return float(out)


def screenshot_tool():
    return os.environ.get("KV_SCREENSHOT_TOOL",
                          os.path.join(SOURCE_DIR, "build", "tools", "screenshot", "kvscreenshot"))


def private_home_env(home):
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    return {
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
    }


def main(argv):
    if len(argv) == 2 and argv[0] == "home-env":
        for name, value in private_home_env(os.path.abspath(argv[1])).items():
            print(f"export {name}={shlex.quote(value)}")
        return 0
    if 1 <= len(argv) <= 2 and argv[0] == "start-bus":
        bus = SessionBus(argv[1] if len(argv) == 2 else None, detached=True)
        print(bus.address)
        print(bus.pid)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
