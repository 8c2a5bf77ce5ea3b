# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end: the real program on an imperfect desktop. A session bus that never answers, an
unusable runtime folder, a hostile page, a page whose script never ends, a logout's signals,
a crashed renderer, a broken error page and no display at all. Run by CTest with the build folder as the first argument."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_panel import (BUILD_DIR, BUTTON_CENTRES, EXE, HOME_PAGE, WELCOME,  # noqa: E402
                        PanelTestCase)
from paneldriver import copy_program, FORUM_HOST, SITE_HOST, RootEvents, process_kind, seeded_random, wait_for  # noqa: E402

FORUM = f"http://{FORUM_HOST}/"
USER = "皮肤收藏家"
SAVE_TITLE = "保存文件"
# Where the crash and signal tests strike: printed, and replayed with KV_TEST_SEED.
KILL_POINTS = seeded_random()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


class FrozenBus(PanelTestCase):
    def test_window_comes_guard_holds_and_exit_is_clean(self):
        bus = self.bus()
        bus.freeze()
        panel = self.start(bus)
        window = panel.wait_for_window(60)
        self.assertEqual(self.window_name(window), WELCOME)
        panel.wait_for_page(HOME_PAGE)

        # The first panel holds the lock and runs: a second launch ends unseen.
        second = self.start(bus)
        self.assertEqual(second.wait_exit(60), 0)

        # The abandoned connection attempt neither keeps the program from ending nor crashes it.
        self.exit_with_button(panel, window)
        # Once the daemon has read what the panel left in its socket, no call to the
        # component turns up either.
        bus.freeze(False)
        self.assertNotIn("KVNotify.CNotify", bus.names())
        self.assertEqual(bus.notifications(), [])


class RuntimeFolder(PanelTestCase):
    def test_unusable_runtime_folder_keeps_guard_and_announcement(self):
        runtime = os.path.join(self.tmp, "not-ours")
        if os.geteuid() == 0:
            os.makedirs(runtime)
            os.chown(runtime, 65534, 65534)
        else:
            runtime = "/"
        tmp = os.path.join(self.tmp, "tmp")
        os.makedirs(tmp)
        env = {"XDG_RUNTIME_DIR": runtime, "TMPDIR": tmp}
        bus = self.bus()
        first = self.start(bus, env=env)
        first.wait_for_window()
        wait_for(lambda: len(bus.notifications()) == 1, 30, what="the announcement")

        second = self.start(bus, env=env)
        self.assertEqual(second.wait_exit(60), 0)
        self.assertEqual(len(bus.notifications()), 1)
        self.assertIsNone(first.proc.poll())
        self.assertTrue(os.path.exists(os.path.join(tmp, f"kvvelmoria-{os.geteuid()}", "kvvelmoria.lock")))

    def test_another_environment_never_shares_the_profile(self):
        # One start from the menu, one from a terminal whose runtime folder differs or is unset:
        # one profile, so the later one ends unseen and announces nothing.
        bus = self.bus()
        first = self.start(bus)
        first.wait_for_window()
        first.wait_for_page(HOME_PAGE)
        wait_for(lambda: len(bus.notifications()) == 1, 30, what="the announcement")
        other = os.path.join(self.tmp, "other-runtime")
        os.makedirs(other, mode=0o700)
        tmp = os.path.join(self.tmp, "tmp")
        os.makedirs(tmp)
        for name, env in (("another runtime folder", {"XDG_RUNTIME_DIR": other}),
                          ("no runtime folder", {"XDG_RUNTIME_DIR": "", "TMPDIR": tmp})):
            with self.subTest(name):
                root = RootEvents()
                second = self.start(bus, env=env)
                self.assertEqual(second.wait_exit(60), 0)
                root.mark()
                root.stop()
                self.assertNotIn("MapNotify", root.text())
                self.assertEqual(len(bus.notifications()), 1)
                self.assertIsNone(first.proc.poll())


class HostilePage(PanelTestCase):
    def open_page(self, panel, path):
        panel.go(f"http://{SITE_HOST}{path}")
        panel.wait_for_page(f"http://{SITE_HOST}{path}")

    def save_dialogs(self, panel):
        return [w for w in panel.windows() if self.window_name(w) == SAVE_TITLE]

    def test_download_storm_asks_once_and_exit_still_works(self):
        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        self.open_page(panel, "/test/downloads.htm")
        wait_for(lambda: self.save_dialogs(panel), 30, what="the save question")
        self.assertEqual(len(self.save_dialogs(panel)), 1)

        # The question is not modal: the exit button works while it is open.
        self.exit_with_button(panel, window)

    def test_hidden_suggested_name_is_saved_plain_in_the_download_folder(self):
        panel = self.start(self.bus())
        panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        downloads = os.path.join(self.home, "Downloads")
        self.assertFalse(os.path.exists(downloads))
        self.open_page(panel, "/test/downloads.htm?link=hidden&once")
        dialog = wait_for(lambda: self.save_dialogs(panel), 30, what="the save question")[0]
        # The user just presses Enter on what is offered.
        panel.key(dialog, "Return")
        saved = os.path.join(downloads, "xsessionrc")
        wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 30, what="the saved skin")
        self.assertFalse(os.path.exists(os.path.join(self.home, ".xsessionrc")))
        self.assertEqual([n for n in os.listdir(downloads) if n.startswith(".")], [])


class EndlessScript(PanelTestCase):
    ENDLESS = f"http://{SITE_HOST}/test/endless.htm"

    def test_each_link_button_shows_its_page_and_ends_the_hung_process(self):
        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        targets = [
            (1, f"http://{SITE_HOST}/softad/softad_velmoria_index.htm"),
            (2, FORUM),
            (3, f"http://{SITE_HOST}/"),
        ]
        for index, url in targets:
            with self.subTest(button=index):
                # Reached by a link of the page, as a user would: the panel did not ask for it.
                panel.go(self.ENDLESS)
                panel.wait_for_page(self.ENDLESS, title="无尽脚本测试")
                hung = panel.renderer_processes()

                started = time.monotonic()
                panel.click(window, *BUTTON_CENTRES[index])
                panel.wait_for_document(url, timeout=30)
                print(f"button {index}: {(time.monotonic() - started) * 1000:.0f} ms from the click to {url}",
                      file=sys.stderr)
                wait_for(lambda: not set(hung) & set(panel.renderer_processes()), 15, what="the hung process to end")

        # F5 on the hung page: it is fetched again and hangs again, in a process of its own.
        panel.go(self.ENDLESS)
        panel.wait_for_page(self.ENDLESS, title="无尽脚本测试")
        hung = panel.renderer_processes()
        requests = self.site.count(SITE_HOST, "/test/endless.htm")
        panel.key(window, "F5")
        wait_for(lambda: not set(hung) & set(panel.renderer_processes()), 30, what="the hung process to end")
        wait_for(lambda: panel.renderer_processes(), 30, what="a fresh render process")
        wait_for(lambda: self.site.count(SITE_HOST, "/test/endless.htm") > requests, 30, what="the page fetched again")
        # And the buttons still win over it.
        panel.click(window, *BUTTON_CENTRES[1])
        panel.wait_for_document(targets[0][1], timeout=30)
        self.exit_with_button(panel, window)


class Logout(PanelTestCase):
    def forum_greeting(self, panel):
        panel.go(FORUM)
        page = panel.wait_for_page(FORUM, title="Kelvore 论坛")
        return page["title"]

    def test_signals_end_the_panel_with_a_fresh_login_kept(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.home = os.path.join(self.tmp, f"home-{sig.name}")
                bus = self.bus()
                panel = self.start(bus)
                panel.wait_for_window()
                panel.wait_for_page(HOME_PAGE)
                self.forum_greeting(panel)
                panel.evaluate(f"document.getElementById('username').value = '{USER}';"
                               "document.getElementById('password').value = 'secret';"
                               "document.getElementById('login-form').submit();")
                wait_for(lambda: USER in ((panel.current_page() or {}).get("title") or ""), 30,
                         what="the forum to greet the user")
                # Soon, as a logout would: well within the engine's own periodic write.
                time.sleep(KILL_POINTS.uniform(0, 1))
                os.kill(panel.pid, sig)
                self.assert_ended_cleanly(panel)

                again = self.start(bus)
                again.wait_for_window()
                again.wait_for_page(HOME_PAGE)
                self.assertIn(USER, self.forum_greeting(again))
                again.stop()


    def test_a_second_signal_ends_a_hanging_shutdown(self):
        # The engine's zygote stopped: the engine's shutdown waits for it for ever.
        for first, second in ((signal.SIGINT, signal.SIGINT), (signal.SIGTERM, signal.SIGINT)):
            with self.subTest(first=first.name, second=second.name):
                self.home = os.path.join(self.tmp, f"home-{first.name}-{second.name}")
                panel = self.start(self.bus())
                panel.wait_for_window()
                panel.wait_for_page(HOME_PAGE)
                helpers = [pid for pid in panel.session_processes() if pid != panel.pid]
                zygotes = [pid for pid in helpers if process_kind(pid) == "zygote"]
                self.assertTrue(zygotes)
                try:
                    for pid in zygotes:
                        os.kill(pid, signal.SIGSTOP)
                    os.kill(panel.pid, first)
                    # The shutdown has begun (the window is gone) and hangs.
                    wait_for(lambda: panel.windows() == [], 30, what="the window to close")
                    time.sleep(KILL_POINTS.uniform(0, 0.5))
                    self.assertIsNone(panel.proc.poll())
                    os.kill(panel.pid, second)
                    self.assertEqual(panel.wait_exit(30), -second)
                finally:
                    for pid in helpers:
                        try:
                            os.kill(pid, signal.SIGKILL)
                            os.kill(pid, signal.SIGCONT)
                        except ProcessLookupError:
                            pass


class CrashedRenderer(PanelTestCase):
    def kill_renderers(self, panel):
        renderers = wait_for(panel.renderer_processes, 30, what="a render process")
        time.sleep(KILL_POINTS.uniform(0, 0.3))
        for pid in renderers:
            os.kill(pid, signal.SIGKILL)

    def test_reload_once_then_error_page_and_buttons_keep_working(self):
        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE, title="kvvelmoria")
        self.assertEqual(self.site.count(SITE_HOST, "/softinfo/kvvelmoria.htm"), 1)

        self.kill_renderers(panel)
        wait_for(lambda: self.site.count(SITE_HOST, "/softinfo/kvvelmoria.htm") == 2, 30, what="the reload")
        panel.wait_for_page(HOME_PAGE, title="kvvelmoria")

        # Dies again right after the reload: the local error page, not a blank pane.
        self.kill_renderers(panel)
        panel.wait_for_page("file://" + os.path.join(BUILD_DIR, "kverror.mht"), title="无法打开社区页面")

        panel.click(window, *BUTTON_CENTRES[2])
        panel.wait_for_page(FORUM)
        self.assertIsNone(panel.proc.poll())


class BrokenErrorPage(PanelTestCase):
    def test_error_page_that_is_not_a_saved_page(self):
        cases = {
            "empty file": lambda path: open(path, "wb").close(),
            "garbage": lambda path: write_file(path, os.urandom(4096)),
            "a folder": lambda path: os.makedirs(os.path.join(path, "secret-folder")),
        }
        for name, make in cases.items():
            with self.subTest(name):
                folder = os.path.join(self.tmp, name.replace(" ", "-"))
                exe = copy_program(BUILD_DIR, folder)
                make(os.path.join(folder, "kverror.mht"))
                self.site.fail("/softinfo/kvvelmoria.htm", "500")
                panel = self.start(self.bus(), exe=exe)
                panel.wait_for_window()
                # A plain notice of the program's own; never a blank pane or a folder listing.
                page = wait_for(lambda: (lambda p: p if p and p.get("title") == "无法打开社区页面" else None)(
                    panel.current_page()), 60, interval=0.2, what="the notice")
                self.assertFalse(page["url"].startswith("file:"), page["url"])
                text = panel.evaluate("document.body.innerText")
                self.assertIn("暂时无法打开产品页面", text)
                self.assertNotIn("secret-folder", text)
                panel.stop()


class NoDisplay(unittest.TestCase):
    def test_one_clear_line_and_status_1(self):
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        cases = {
            "no display named": base,
            "a display that is not there": dict(base, DISPLAY=":4242"),
        }
        for name, env in cases.items():
            with self.subTest(name):
                run = subprocess.run([EXE], env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 1, run.stderr)
                lines = [line for line in run.stderr.splitlines() if line.strip()]
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertIn("no display found", lines[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
