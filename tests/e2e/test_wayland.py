"""The real program as a native Wayland client of a real compositor: weston with its headless
backend, started here with a private runtime folder, no X display in sight. Run by CTest
with the build folder as the first argument."""
import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_panel as e2e  # noqa: E402  (takes the build folder from the arguments)
from paneldriver import private_home_env, wait_for  # noqa: E402

WESTON_SOCKET = "kvtest-wayland-0"


class Weston:
    """weston --backend=headless-backend.so on a socket in the given runtime folder."""

    def __init__(self, runtime, log):
        self.socket = os.path.join(runtime, WESTON_SOCKET)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = runtime
        self.log = log
        with open(log, "w") as out:
            self.proc = subprocess.Popen(["weston", "--backend=headless-backend.so", f"--socket={WESTON_SOCKET}",
                                          "--idle-time=0", "--no-config"],
                                         env=env, stdout=out, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: self.proc.poll() is not None or os.path.exists(self.socket), 60,
                     what="weston's socket")
        finally:
            if self.proc.poll() is not None:
                with open(log, errors="replace") as f:
                    raise RuntimeError(f"weston ended with {self.proc.returncode}:\n{f.read()[-3000:]}")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(30)


def mapped_objects(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {line.split()[-1] for line in f if len(line.split()) >= 6}


class Wayland(e2e.PanelTestCase):
    def setUp(self):
        super().setUp()
        runtime = private_home_env(self.home)["XDG_RUNTIME_DIR"]
        self.weston = Weston(runtime, os.path.join(self.tmp, "weston.log"))
        # An empty DISPLAY is none: without Wayland the program could not open a window.
        self.wayland_env = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": WESTON_SOCKET, "DISPLAY": ""}

    def tearDown(self):
        super().tearDown()
        self.weston.stop()

    def start_on_wayland(self, bus):
        return self.start(bus, env=self.wayland_env)

    def test_native_wayland_client_loads_announces_once_and_ends_cleanly(self):
        bus = self.bus()
        panel = self.start_on_wayland(bus)
        panel.wait_for_page(e2e.HOME_PAGE, title="kvvelmoria")
        self.assertEqual(self.site.count(e2e.SITE_HOST, "/softinfo/kvvelmoria.htm"), 1)
        # Qt's Wayland platform plugin does the drawing, and the page is shown in a window.
        plugins = [p for p in mapped_objects(panel.pid) if "/platforms/" in p]
        self.assertTrue(any("libqwayland" in p for p in plugins), plugins)
        self.assertFalse(any("libqxcb" in p for p in plugins), plugins)
        self.assertEqual(panel.evaluate("document.visibilityState"), "visible")
        wait_for(lambda: len(bus.notifications()) == 1, 30, what="the launch announcement")

        second = self.start_on_wayland(bus)
        self.assertEqual(second.wait_exit(60), 0)
        self.assertEqual(second.session_processes(), [])
        self.assertIsNone(panel.proc.poll())
        self.assertEqual(panel.current_page()["url"], e2e.HOME_PAGE)
        calls = bus.notifications()
        self.assertEqual(len(calls), 1, calls)
        self.assertTrue(all(arg in calls[0] for arg in e2e.NOTIFY_ARGS), calls[0])

        # No input reaches a window of weston's headless backend from outside; SIGTERM ends
        # the program through the exit button's own handler.
        self.assertGreater(len(panel.session_processes()), 1)
        os.kill(panel.pid, signal.SIGTERM)
        self.assertEqual(panel.wait_exit(30), 0)
        wait_for(lambda: panel.session_processes() == [], 15, what="the engine's helpers to end")
        self.assertIsNone(self.weston.proc.poll(), "weston ended with the panel")


if __name__ == "__main__":
    unittest.main(verbosity=2)
