# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program as a native Wayland client of a real compositor, weston, started here with
a private runtime folder: with its headless backend and no X display in sight, and nested in
the suite's virtual X display, the only way to give its windows real pointer input from
outside. Run by CTest with the build folder as the first argument."""
import os
import re
import signal
import subprocess
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_panel as e2e  # noqa: E402  (takes the build folder from the arguments)
from paneldriver import private_home_env, proc_read, stop_child, wait_for  # noqa: E402

WESTON_SOCKET = "kvtest-wayland-0"


class Weston:
    """weston on a socket in the given runtime folder; with x11=True a window on $DISPLAY
    shows its output, and kiosk-shell fills that output with the one application window."""

    def __init__(self, runtime, log, x11=False, socket=WESTON_SOCKET):
        self.socket = os.path.join(runtime, socket)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = runtime
        if x11:
            env["DISPLAY"] = os.environ["DISPLAY"]
            backend = ["--backend=x11-backend.so", "--shell=kiosk-shell.so", "--use-pixman",
                       "--width=1024", "--height=768"]
        else:
            backend = ["--backend=headless-backend.so"]
        self.log = log
        with open(log, "w") as out:
            self.proc = subprocess.Popen(["weston", *backend, f"--socket={socket}",
                                          "--idle-time=0", "--no-config"],
                                         env=env, stdout=out, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: self.proc.poll() is not None or os.path.exists(self.socket), 60,
                     what="weston's socket")
        finally:
            if self.proc.poll() is not None:
                with open(log, errors="replace") as f:
                    raise RuntimeError(f"weston ended with {self.proc.returncode}:\n{f.read()[-3000:]}")

    def output_window(self):
        """The X window that shows weston's output (x11 backend)."""
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        found = re.findall(r'^\s*(0x[0-9a-f]+) "Weston Compositor', tree, re.M)
        return int(found[0], 16) if found else None

    def stop(self):
        stop_child(self.proc, 30)


def mapped_objects(pid):
    return {line.split()[-1] for line in (proc_read(pid, "maps") or "").splitlines() if len(line.split()) >= 6}


class WestonTestCase(e2e.PanelTestCase):
    nested = False
    socket = WESTON_SOCKET

    def setUp(self):
        super().setUp()
        runtime = private_home_env(self.home)["XDG_RUNTIME_DIR"]
        self.weston = Weston(runtime, os.path.join(self.tmp, "weston.log"), x11=self.nested, socket=self.socket)
        # An empty DISPLAY is none: without Wayland the program could not open a window.
        self.wayland_env = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": self.socket, "DISPLAY": ""}

    def tearDown(self):
        # weston first: its runtime folder goes with the test's own.
        self.weston.stop()
        super().tearDown()

    def start_on_wayland(self, bus):
        return self.start(bus, env=self.wayland_env)


class Headless(WestonTestCase):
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
        # the program through the exit button's own handler (Nested presses the button itself).
        self.assertGreater(len(panel.session_processes()), 1)
        os.kill(panel.pid, signal.SIGTERM)
        self.assert_ended_cleanly(panel)
        self.assertIsNone(self.weston.proc.poll(), "weston ended with the panel")


class UnnamedDisplay(WestonTestCase):
    """A Wayland session may name no display at all: its clients find the compositor's
    default socket in the runtime folder."""
    socket = "wayland-0"

    def test_wayland_session_without_a_named_display(self):
        with mock.patch.dict(os.environ):
            os.environ.pop("WAYLAND_DISPLAY", None)
            panel = self.start(self.bus(), env={"QT_QPA_PLATFORM": "", "DISPLAY": "", "XDG_SESSION_TYPE": "wayland"})
        panel.wait_for_page(e2e.HOME_PAGE, title="kvvelmoria")
        self.assertTrue(any("libqwayland" in p for p in mapped_objects(panel.pid)))
        os.kill(panel.pid, signal.SIGTERM)
        self.assert_ended_cleanly(panel)


class Nested(WestonTestCase):
    """weston's x11 backend turns pointer events on its output window into Wayland input."""
    nested = True

    def test_exit_button_ends_the_program_and_its_helpers(self):
        panel = self.start_on_wayland(self.bus())
        panel.wait_for_page(e2e.HOME_PAGE)
        self.assertEqual(panel.windows(), [])  # no X11 window of its own: all through weston
        self.assertGreater(len(panel.session_processes()), 1)
        output = wait_for(self.weston.output_window, 30, what="weston's output window")
        # kiosk-shell shows the window at the output's top left corner, so the pane and the
        # buttons sit where they do in the window. The page is drawn without GL here too.
        panel.wait_painted(output, os.path.join(self.tmp, "output.png"))
        self.exit_with_button(panel, output)
        self.assertIsNone(self.weston.proc.poll(), "weston ended with the panel")


if __name__ == "__main__":
    unittest.main(verbosity=2)
