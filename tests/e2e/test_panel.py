# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end: the real program on a virtual display, with the real browser engine against
the demo site, a real session bus with the reference notification component, and real
second processes. Run by CTest with the build folder as the first argument."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

BUILD_DIR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.abspath("build")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "paneldriver"))
from paneldriver import (copy_program, DemoSite, Panel, RootEvents, SessionBus, PANE_ORIGIN, SITE_HOST,  # noqa: E402
                         FORUM_HOST, start_accessibility_bus, stop_child, wait_for)

EXE = os.path.join(BUILD_DIR, "kvvelmoria")
os.environ["KV_SCREENSHOT_TOOL"] = os.path.join(BUILD_DIR, "tools", "screenshot", "kvscreenshot")
SESSION_CONF = os.path.join(BUILD_DIR, "session.conf")
ENVWATCH = os.path.join(BUILD_DIR, "tests", "support", "libkvenvwatch.so")
HOME_PAGE = f"http://{SITE_HOST}/softinfo/kvvelmoria.htm"
WELCOME = "欢迎来到Winamp皮肤社区-Tavik搜集"
NOTIFY_ARGS = ("kvvelmoria", "Other information,Not used.")
# Centre of each visible button in the window's client area (frame at 2,-2; button at 6,top).
BUTTON_CENTRES = {1: (57, 42), 2: (57, 119), 3: (57, 196), 10: (57, 504)}


class Bus(SessionBus):
    """A private session bus whose activatable components are the build tree's (or none)."""

    def __init__(self, tmp, component_options="", with_component=True):
        self.log = os.path.join(tmp, "launches.log")
        conf = SESSION_CONF
        if not with_component:
            empty = os.path.join(tmp, "no-services")
            os.makedirs(empty, exist_ok=True)
            with open(SESSION_CONF) as f:
                text = re.sub(r"<servicedir>.*?</servicedir>", f"<servicedir>{empty}</servicedir>", f.read())
            conf = os.path.join(tmp, "session-empty.conf")
            with open(conf, "w") as f:
                f.write(text)
        super().__init__(conf, dict(os.environ, KVNOTIFY_LOG=self.log, KVNOTIFY_OPTIONS=component_options))

    def notifications(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f if line.strip()]


class PanelTestCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kv-e2e-")
        self.home = os.path.join(self.tmp, "home")
        self.site = DemoSite()
        self.panels = []
        self.buses = []

    def tearDown(self):
        for p in self.panels:
            p.stop()
        for b in self.buses:
            b.stop()
        self.site.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def exit_with_button(self, panel, window):
        """Clicks the exit button: the program ends cleanly."""
        panel.click(window, *BUTTON_CENTRES[10])
        self.assert_ended_cleanly(panel)

    def assert_ended_cleanly(self, panel):
        """The program ends with status 0, and the engine's helpers with it."""
        self.assertEqual(panel.wait_exit(30), 0)
        wait_for(lambda: panel.session_processes() == [], 15, what="the engine's helpers to end")

    def bus(self, **kw):
        b = Bus(self.tmp, **kw)
        self.buses.append(b)
        return b

    def start(self, bus=None, env=None, exe=EXE, site=True):
        e = dict(env or {})
        if bus is not None:
            e["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        p = Panel(exe, site=self.site if site else None, home=self.home, env=e)
        self.panels.append(p)
        return p

    def window_name(self, window):
        return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True).stdout.strip()



class AccessibleTestCase(PanelTestCase):
    """A panel test with the desktop's accessibility bus, as a session starts it for Orca;
    pyatspi finds that bus through this process's session bus, which is the test's."""

    def setUp(self):
        super().setUp()
        self.session = self.bus()
        self.launcher = start_accessibility_bus(self.session.address)
        bus_address = mock.patch.dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.session.address)
        bus_address.start()
        self.addCleanup(bus_address.stop)

    def tearDown(self):
        stop_child(self.launcher)
        super().tearDown()

class StartUp(PanelTestCase):
    def test_first_instance_titles_navigates_and_announces_once(self):
        bus = self.bus()
        panel = self.start(bus)
        window = panel.wait_for_window()
        self.assertEqual(self.window_name(window), WELCOME)
        panel.wait_for_page(HOME_PAGE, title="kvvelmoria")
        # The same window throughout: it never flickers off screen when the engine arrives.
        self.assertEqual(panel.windows(), [window])
        self.assertEqual(self.site.count(SITE_HOST, "/softinfo/kvvelmoria.htm"), 1)
        calls = bus.notifications()
        self.assertEqual(len(calls), 1, calls)
        self.assertTrue(all(arg in calls[0] for arg in NOTIFY_ARGS), calls[0])

    def test_second_instance_ends_unseen_and_leaves_the_first_alone(self):
        bus = self.bus()
        first = self.start(bus)
        first.wait_for_window()
        first.wait_for_page(HOME_PAGE)
        wait_for(lambda: len(bus.notifications()) == 1, 15, what="the first announcement")

        # Every window mapped anywhere on the display while the second instance runs.
        root = RootEvents()
        second = self.start(bus)
        self.assertEqual(second.wait_exit(60), 0)
        root.mark()
        root.stop()
        self.assertNotIn("MapNotify", root.text())
        self.assertEqual(second.session_processes(), [])

        self.assertEqual(len(bus.notifications()), 1)
        self.assertIsNone(first.proc.poll())
        self.assertEqual([self.window_name(w) for w in first.windows()], [WELCOME])
        self.assertEqual(first.current_page()["url"], HOME_PAGE)

    def test_a_crashed_instance_leaves_no_stale_lock(self):
        bus = self.bus()
        crashed = self.start(bus)
        crashed.wait_for_window()
        os.killpg(crashed.pid, 9)
        crashed.proc.wait(10)
        again = self.start(bus)
        again.wait_for_window()
        self.assertIsNone(again.proc.poll())

    def test_component_trouble_never_keeps_the_window_away(self):
        cases = {
            "component not installed": dict(with_component=False),
            "Notify answers with an error": dict(component_options="--fail"),
            "no Notify method": dict(component_options="--no-notify"),
            "component never answers": dict(component_options="--hang"),
        }
        for name, kw in cases.items():
            with self.subTest(name):
                bus = Bus(self.tmp, **kw)
                self.buses.append(bus)
                panel = self.start(bus)
                window = panel.wait_for_window(60)
                self.assertEqual(self.window_name(window), WELCOME)
                self.assertIsNone(panel.proc.poll())
                panel.stop()

    def test_no_session_bus(self):
        panel = self.start(env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.tmp}/no-such-bus"})
        window = panel.wait_for_window()
        self.assertEqual(self.window_name(window), WELCOME)


class Buttons(PanelTestCase):
    def test_visible_buttons_open_their_pages(self):
        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        targets = [
            (1, f"http://{SITE_HOST}/softad/softad_velmoria_index.htm", SITE_HOST, "/softad/softad_velmoria_index.htm"),
            (2, f"http://{FORUM_HOST}/", FORUM_HOST, "/"),
            (3, f"http://{SITE_HOST}/", SITE_HOST, "/"),
        ]
        for index, url, host, path in targets:
            with self.subTest(button=index):
                before = self.site.count(host, path)
                panel.click(window, *BUTTON_CENTRES[index])
                panel.wait_for_page(url)
                self.assertEqual(self.site.count(host, path), before + 1)
        self.assertIsNone(panel.proc.poll())

    def test_exit_button_ends_the_program_and_its_helpers(self):
        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        self.assertGreater(len(panel.session_processes()), 1)  # the engine's helpers run
        self.exit_with_button(panel, window)


class OpenedOutside(PanelTestCase):
    def test_new_window_link_goes_to_the_desktop_with_the_users_environment(self):
        # A stand-in xdg-open records what it was asked to open and the environment it got.
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir)
        record = os.path.join(self.tmp, "xdg-open.txt")
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write(f'#!/bin/sh\n{{ printf "url=%s\\n" "$*"; env; }} > "{record}.part" && mv "{record}.part" "{record}"\n')
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        # The program changes no variable once a thread runs (glibc leaves that undefined).
        changes = os.path.join(self.tmp, "environment-changes.log")
        panel = self.start(self.bus(), env={"PATH": bin_dir + os.pathsep + os.environ["PATH"],
                                            "KV_E2E_MARK": "from-the-user",
                                            "LD_PRELOAD": ENVWATCH,
                                            "KV_ENVWATCH_PROGRAM": "kvvelmoria",
                                            "KV_ENVWATCH_LOG": changes})
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        popups = f"http://{SITE_HOST}/test/popups.htm"
        panel.go(popups)
        panel.wait_for_page(popups)
        x, y = panel.evaluate("(() => { const r = document.getElementById('external-link').getBoundingClientRect();"
                              " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        panel.click(window, PANE_ORIGIN[0] + round(x), PANE_ORIGIN[1] + round(y))
        wait_for(lambda: os.path.exists(record), 30, what="xdg-open to be started")
        with open(record, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "url=http://www.example.com/kelvore/outside.htm")
        env = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
        self.assertEqual(env.get("KV_E2E_MARK"), "from-the-user")
        # The panel's own engine and drawing settings stay with the panel: what it opens may
        # well be a browser of its own, drawing with GL.
        self.assertNotIn("QT_XCB_GL_INTEGRATION", env)
        self.assertNotIn("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", env)
        self.assertEqual(env.get("QTWEBENGINE_CHROMIUM_FLAGS"), panel.env["QTWEBENGINE_CHROMIUM_FLAGS"])
        self.assertEqual(panel.current_page()["url"], popups)

        self.exit_with_button(panel, window)
        self.assertTrue(os.path.exists(changes), "the watch was not loaded")
        # Only the program's own code counts: Qt WebEngine sets a variable of its own
        # (force_s3tc_enable) as the engine starts, which is not the program's to change.
        with open(changes, encoding="utf-8") as f:
            ours = [line for line in f if " by kvvelmoria " in line]
        self.assertEqual(ours, [])


class ErrorPage(PanelTestCase):
    def assert_error_page_shown(self, panel, folder):
        window = panel.wait_for_window()
        error_url = "file://" + os.path.join(folder, "kverror.mht")
        panel.wait_for_page(error_url, title="无法打开社区页面")
        panel.wait_painted(window, os.path.join(self.tmp, "error.png"))

    def test_unknown_host_at_start_shows_the_error_page(self):
        panel = self.start(self.bus(), site=False,
                           env={"QTWEBENGINE_CHROMIUM_FLAGS": '--host-resolver-rules="MAP * ~NOTFOUND"'})
        self.assert_error_page_shown(panel, BUILD_DIR)

    def test_error_page_found_beside_the_program_started_through_a_link(self):
        folder = os.path.join(self.tmp, "opt")
        copy_program(BUILD_DIR, folder)
        shutil.copy(os.path.join(BUILD_DIR, "kverror.mht"), folder)
        link = os.path.join(self.tmp, "kvvelmoria-link")
        os.symlink(os.path.join(folder, "kvvelmoria"), link)
        self.site.fail("/softinfo/kvvelmoria.htm", "500")
        panel = self.start(self.bus(), exe=link)
        self.assert_error_page_shown(panel, folder)


if __name__ == "__main__":
    unittest.main(verbosity=2)
