"""Drives the real panel from outside, as a user's desktop would: starts the demo site and
the program on a display, finds its window, clicks, takes screenshots, and asks the browser
engine (through its own remote-debugging endpoint) which page it shows.

Used by scripts/run and by the end-to-end tests. Standard library only.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
DEMO_SERVER = os.path.join(SOURCE_DIR, "tools", "demosite", "server.py")
SITE_HOST = "www.kelvore.example"
FORUM_HOST = "bbs.kelvore.example"


def wait_for(predicate, timeout, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DemoSite:
    """The demo community site on 127.0.0.1."""

    def __init__(self, fail=()):
        args = [sys.executable, DEMO_SERVER, "--port", "0"]
        for item in fail:
            args += ["--fail", item]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline().strip())

    def host_rules(self):
        return (f'--host-resolver-rules="MAP {SITE_HOST} 127.0.0.1:{self.port}, '
                f'MAP {FORUM_HOST} 127.0.0.1:{self.port}"')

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
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Panel:
    """One run of the real program, with a private home and runtime folder by default."""

    def __init__(self, exe, site=None, home=None, env=None):
        self.exe = exe
        self.devtools_port = free_port()
        e = dict(os.environ)
        if home:
            e.update(private_home_env(home))
        if site:
            e["QTWEBENGINE_CHROMIUM_FLAGS"] = site.host_rules()
        e["QTWEBENGINE_REMOTE_DEBUGGING"] = f"127.0.0.1:{self.devtools_port}"
        if env:
            e.update(env)
        self.env = e
        self.proc = subprocess.Popen([exe], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True, start_new_session=True)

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

    def pages(self):
        """The engine's pages: dicts with url and title."""
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.devtools_port}/json/list", timeout=2) as r:
                return [p for p in json.loads(r.read().decode()) if p.get("type") == "page"]
        except OSError:
            return []

    def current_page(self):
        pages = self.pages()
        return pages[0] if pages else None

    def wait_for_page(self, url, timeout=60, title=None):
        """Waits until the pane shows url (and, if given, a title containing that text)."""
        def shown():
            p = self.current_page()
            if not p or p.get("url") != url or not p.get("title"):
                return None
            return p if title is None or title in p["title"] else None
        return wait_for(shown, timeout, interval=0.2, what=f"page {url}")

    def click(self, window, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"], check=True)

    def screenshot(self, window, path):
        subprocess.run([screenshot_tool(), str(window), path], check=True, timeout=30)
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

    def session_processes(self):
        """The program and every process it started: they share the session it leads, and
        stay in it even when orphaned."""
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            fields = stat[stat.rfind(")") + 2:].split()
            if fields[0] != "Z" and int(fields[3]) == self.pid:  # state, ..., session
                found.append(int(pid))
        return found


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
