# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end: a page's script dialogs and login request never trap the user. The real
program on a virtual display against the demo site's hostile pages (a dialog every 200 ms,
a page that asks before it is left, a page behind an HTTP login). Run by CTest with the build
folder as the first argument."""
import base64
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_panel import BUTTON_CENTRES, HOME_PAGE, PanelTestCase  # noqa: E402
from paneldriver import (FORUM_HOST, PANE_ORIGIN, SITE_HOST, close_pipes, close_window, stop_child,  # noqa: E402
                         wait_for)

DIALOGS = f"http://{SITE_HOST}/test/dialogs.htm"
LEAVE = f"http://{SITE_HOST}/test/leave.htm"
MEMBERS_PATH = "/test/members.htm"
MEMBERS = f"http://{SITE_HOST}{MEMBERS_PATH}"
FORUM = f"http://{FORUM_HOST}/"
SKINS = f"http://{SITE_HOST}/softad/softad_velmoria_index.htm"
MESSAGE_TITLE = f"来自 {SITE_HOST} 的消息"
LEAVE_TITLE = "要离开此网页吗？"
LOGIN_TITLE = "需要登录"


def press_exit_button(panel, window, dialog):
    panel.click(window, *BUTTON_CENTRES[10])


def press_ctrl_q(panel, window, dialog):
    # Where the user's keys go while a dialog is open: to the dialog.
    panel.key(dialog, "ctrl+q")


def close_by_window_manager(panel, window, dialog):
    close_window(window)


ENDINGS = {
    "exit button": press_exit_button,
    "Ctrl+Q": press_ctrl_q,
    "window manager's close": close_by_window_manager,
}


class DialogTestCase(PanelTestCase):
    def open_page(self, url):
        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        panel.go(url)
        return panel, window

    def forum_title(self, panel):
        panel.go(FORUM)
        return panel.wait_for_page(FORUM, title="Kelvore 论坛")["title"]

    def answer_dialogs(self, panel, count, title=MESSAGE_TITLE):
        """Answers count dialogs in turn with Enter; returns the windows seen."""
        seen = []
        for _ in range(count):
            dialog = panel.wait_for_window_named(title, other_than=seen)
            seen.append(dialog)
            panel.key(dialog, "Return")
        return seen

    def end_and_measure(self, panel, window, dialog, ending):
        """Ends the panel one way while a dialog is open; returns the seconds to its exit."""
        start = time.monotonic()
        ending(panel, window, dialog)
        status = panel.wait_exit(30)
        seconds = time.monotonic() - start
        self.assertEqual(status, 0)
        wait_for(lambda: panel.session_processes() == [], 15, what="the engine's helpers to end")
        return seconds


class ScriptDialogs(DialogTestCase):
    def test_every_way_out_ends_the_panel_while_dialogs_keep_coming(self):
        timings = []
        previous_user = None
        for name, ending in ENDINGS.items():
            for answered in (0, 10):
                with self.subTest(ending=name, answered=answered):
                    panel = self.start(self.bus())
                    try:
                        window = panel.wait_for_window()
                        panel.wait_for_page(HOME_PAGE)
                        # The forum login of the run before was kept; this run logs in afresh.
                        greeting = self.forum_title(panel)
                        if previous_user:
                            self.assertIn(previous_user, greeting)
                        user = f"user{len(timings)}"
                        # The forum's login form, sent as the page would (the form is there only
                        # for a guest).
                        panel.evaluate(f"fetch('/login', {{method: 'POST', body: new URLSearchParams("
                                       f"{{username: '{user}', password: 'secret'}})}}).then(() => location.reload())")
                        wait_for(lambda: user in ((panel.current_page() or {}).get("title") or ""), 30,
                                 what="the forum to greet the user")
                        panel.go(DIALOGS)
                        seen = self.answer_dialogs(panel, answered)
                        dialog = panel.wait_for_window_named(MESSAGE_TITLE, other_than=seen)
                        seconds = self.end_and_measure(panel, window, dialog, ending)
                        timings.append(f"{name}, {answered} answered: {seconds * 1000:.0f} ms")
                        previous_user = user
                    finally:
                        panel.stop()  # a run that failed must not hold the next one off
        panel = self.start(self.bus())
        panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        self.assertIn(previous_user, self.forum_title(panel))
        print("\nFrom the way out to the program's exit, a dialog open:\n  " + "\n  ".join(timings),
              file=sys.stderr)

    def test_the_box_stops_a_pages_dialogs_until_it_navigates_elsewhere(self):
        # What each kind of dialog returns to the page once stopped.
        cases = {"alert": None, "confirm": False, "prompt": None}
        for kind, answer in cases.items():
            with self.subTest(kind=kind):
                panel, window = self.open_page(f"{DIALOGS}?kind={kind}&leave")
                try:
                    first = self.answer_dialogs(panel, 1)
                    # The second soon after the first offers the box: tick it (the key before the
                    # default button, the one after a prompt's field), and answer.
                    second = panel.wait_for_window_named(MESSAGE_TITLE, other_than=first)
                    panel.key(second, "Tab" if kind == "prompt" else "shift+Tab", "space", "Return")
                    wait_for(lambda: not panel.windows_named(MESSAGE_TITLE), 30, what="the dialog to close")
                    opened = panel.evaluate("opened")
                    # Twenty more of the page's dialogs, none of them shown.
                    wait_for(lambda: panel.evaluate("opened") >= opened + 20, 60, interval=0.2,
                             what="the page's next dialogs")
                    self.assertEqual(panel.windows_named(MESSAGE_TITLE), [])
                    answers = panel.evaluate("answers")
                    self.assertEqual(answers[-20:], [answer] * 20)

                    # The page also asks before it is left (once it has had a click), but
                    # stopped, it cannot keep the pane: a link button leaves it unasked.
                    panel.click(window, PANE_ORIGIN[0] + 300, PANE_ORIGIN[1] + 300)
                    panel.click(window, *BUTTON_CENTRES[1])
                    panel.wait_for_page(SKINS)
                    self.assertEqual(panel.windows_named(LEAVE_TITLE), [])

                    # On another page, and back: the page's dialogs show again.
                    panel.go(f"{DIALOGS}?kind={kind}")
                    panel.wait_for_window_named(MESSAGE_TITLE)
                finally:
                    panel.stop()  # a run that failed must not hold the next one off

    def test_a_link_button_leaves_a_page_whose_dialog_is_open(self):
        panel, window = self.open_page(DIALOGS)
        dialog = panel.wait_for_window_named(MESSAGE_TITLE)
        panel.click(window, *BUTTON_CENTRES[1])
        panel.wait_for_page(SKINS)
        wait_for(lambda: not panel.windows_named(MESSAGE_TITLE), 30, what="the page's dialog to close")
        self.assertIsNone(panel.proc.poll())
        self.end_and_measure(panel, window, dialog, press_exit_button)

    def test_a_long_message_never_pushes_the_buttons_off_screen(self):
        panel, window = self.open_page(f"{DIALOGS}?long")
        dialog = panel.wait_for_window_named(MESSAGE_TITLE)
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(dialog)], capture_output=True,
                             text=True, check=True).stdout
        geometry = dict(line.split("=", 1) for line in out.split())
        screen = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                                check=True).stdout.split()
        self.assertLessEqual(int(geometry["WIDTH"]), int(screen[0]) * 3 // 4)
        self.assertLessEqual(int(geometry["HEIGHT"]), int(screen[1]) * 3 // 4)
        self.end_and_measure(panel, window, dialog, press_exit_button)


class LeavePage(DialogTestCase):
    def test_leaving_is_asked_in_chinese_and_quitting_never_asks(self):
        panel, window = self.open_page(LEAVE)
        panel.wait_for_page(LEAVE)
        # The engine asks only for a page the user has clicked in.
        panel.click(window, PANE_ORIGIN[0] + 100, PANE_ORIGIN[1] + 100)
        panel.click(window, *BUTTON_CENTRES[1])
        question = panel.wait_for_window_named(LEAVE_TITLE)
        panel.key(question, "Escape")  # 留下
        wait_for(lambda: not panel.windows_named(LEAVE_TITLE), 30, what="the question to close")
        # Had 留下 let the page go, the next click would not be asked about.
        panel.click(window, *BUTTON_CENTRES[1])
        question = panel.wait_for_window_named(LEAVE_TITLE, other_than=[question])
        panel.key(question, "Return")  # 离开
        panel.wait_for_page(SKINS)

        panel.go(LEAVE)
        panel.wait_for_page(LEAVE)
        panel.click(window, PANE_ORIGIN[0] + 100, PANE_ORIGIN[1] + 100)
        # Every window the program shows from now until it has ended.
        watcher = subprocess.Popen([sys.executable, "-c", WATCH_WINDOWS, str(panel.pid)], stdout=subprocess.PIPE,
                                   text=True)

        def end_watcher():
            stop_child(watcher)
            close_pipes(watcher)
        self.addCleanup(end_watcher)
        self.end_and_measure(panel, window, None, press_exit_button)
        shown = watcher.communicate(timeout=30)[0].splitlines()
        self.assertNotIn(LEAVE_TITLE, shown)


# Prints the title of every window of a process until the process has ended.
WATCH_WINDOWS = f"""
import os, sys
sys.path.insert(0, {os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "paneldriver")!r})
from paneldriver import window_name
import subprocess
pid = sys.argv[1]
seen = set()
while os.path.exists(f"/proc/{{pid}}") and open(f"/proc/{{pid}}/stat").read().split(") ")[1][0] != "Z":
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", pid, "--name", "."],
                         capture_output=True, text=True).stdout.split()
    for w in out:
        if w not in seen:
            seen.add(w)
            print(window_name(w), flush=True)
"""


class Login(DialogTestCase):
    def members_requests(self):
        return [r for r in self.site.requests() if r.get("path") == MEMBERS_PATH]

    def test_a_login_request_is_asked_once_in_chinese(self):
        panel, window = self.open_page(MEMBERS)
        question = panel.wait_for_window_named(LOGIN_TITLE)
        # One request, no retries behind the user's back, nothing sent that was not typed.
        self.assertEqual([r.get("authorization") for r in self.members_requests()], [None])
        panel.key(question, "Escape")  # 取消
        panel.wait_for_page(MEMBERS, title="401 需要登录")
        self.assertEqual([(r["status"], r.get("authorization")) for r in self.members_requests()], [(401, None)])

        panel.go(MEMBERS)
        question = panel.wait_for_window_named(LOGIN_TITLE, other_than=[question])
        panel.type(question, "xiaoming")
        panel.key(question, "Tab")
        panel.type(question, "secret")
        panel.key(question, "Return")  # 登录
        panel.wait_for_page(MEMBERS, title="会员专区")
        typed = "Basic " + base64.b64encode(b"xiaoming:secret").decode()
        self.assertEqual([(r["status"], r.get("authorization")) for r in self.members_requests()],
                         [(401, None), (401, None), (200, typed)])
        self.end_and_measure(panel, window, None, press_exit_button)

        # The site set no cookie: the next run asks again.
        panel, window = self.open_page(MEMBERS)
        panel.wait_for_window_named(LOGIN_TITLE)
        self.assertEqual(self.members_requests()[-1].get("authorization"), None)


if __name__ == "__main__":
    unittest.main(verbosity=2)
