# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end: the real program as people who do not use a mouse meet it. A screen reader's
view through AT-SPI (a real accessibility bus on the test's private session bus), and the keys
every browser has, as real key events to the real window. Run by CTest with Debian's own
python3 (for pyatspi) and the build folder as the first argument."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_panel import BUTTON_CENTRES, HOME_PAGE, WELCOME, AccessibleTestCase, PanelTestCase  # noqa: E402
from paneldriver import FORUM_HOST, SITE_HOST, wait_for  # noqa: E402

FORUM = f"http://{FORUM_HOST}/"
SKINS = f"http://{SITE_HOST}/softad/softad_velmoria_index.htm"
PRODUCT_PATH = "/softinfo/kvvelmoria.htm"
BUTTONS = [  # name (the words on the picture), description (the tooltip)
    ("更多皮肤", "更多QQ表情"),
    ("进入论坛", "进入论坛"),
    ("Kelvore主页", "访问Kelvore主页：http://www.kelvore.example"),
    ("退出系统", "退出"),
]


class ScreenReader(AccessibleTestCase):
    def test_buttons_are_named_pressable_push_buttons(self):
        import pyatspi

        panel = self.start(self.session, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)

        def app():
            desktop = pyatspi.Registry.getDesktop(0)
            return next((a for a in desktop if a is not None and a.name == "kvvelmoria"), None)

        application = wait_for(app, 30, what="the panel on the accessibility bus")
        # The engine adds a frame of its own for its off-screen rendering; ours is titled.
        frames = [c for c in application if c.getRole() == pyatspi.ROLE_FRAME and c.name == WELCOME]
        self.assertEqual(len(frames), 1)

        def buttons():
            found = pyatspi.findAllDescendants(frames[0], lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                               and a.name in dict(BUTTONS) | {"个性头像": 1, "妙文妙语": 1, "QQ彩信": 1})
            return found if len(found) >= len(BUTTONS) else None

        found = wait_for(buttons, 30, what="the picture buttons")
        self.assertEqual([(b.name, b.description) for b in found], BUTTONS)
        for b in found:
            action = b.queryAction()
            self.assertEqual([action.getName(i) for i in range(action.nActions)], ["Press"])
            self.assertFalse(b.getState().contains(pyatspi.STATE_FOCUSABLE), b.name)
        # The page itself stays reachable as a document.
        documents = pyatspi.findAllDescendants(application, lambda a: a.getRole() in (
            pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME))
        self.assertTrue(documents)

        # Pressed through AT-SPI, the forum button does what a click does.
        forum = next(b for b in found if b.name == "进入论坛")
        forum.queryAction().doAction(0)
        panel.wait_for_page(FORUM)


class BrowserKeys(PanelTestCase):
    def test_reload_back_forward_and_quit(self):
        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE, title="kvvelmoria")

        for keys in (["F5"], ["ctrl+r"]):
            with self.subTest(keys=keys):
                before = self.site.count(SITE_HOST, PRODUCT_PATH)
                panel.key(window, *keys)
                wait_for(lambda: self.site.count(SITE_HOST, PRODUCT_PATH) == before + 1, 30, what="the reload")

        panel.click(window, *BUTTON_CENTRES[2])
        panel.wait_for_page(FORUM)
        panel.key(window, "alt+Left")
        panel.wait_for_page(HOME_PAGE)
        panel.key(window, "alt+Right")
        panel.wait_for_page(FORUM)

        # The exit button's handler: the program and its helpers end.
        panel.key(window, "ctrl+q")
        self.assert_ended_cleanly(panel)

    def test_zoom_is_kept_between_runs(self):
        def ratio(panel):
            return panel.evaluate("window.devicePixelRatio")

        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        self.assertEqual(ratio(panel), 1)
        panel.key(window, "ctrl+plus")
        wait_for(lambda: abs(ratio(panel) - 1.1) < 0.01, 30, what="zoom 110 %")
        panel.key(window, "ctrl+plus")
        wait_for(lambda: abs(ratio(panel) - 1.25) < 0.01, 30, what="zoom 125 %")
        panel.key(window, "ctrl+minus")
        wait_for(lambda: abs(ratio(panel) - 1.1) < 0.01, 30, what="back to 110 %")
        panel.stop()

        again = self.start(self.bus())
        window = again.wait_for_window()
        again.wait_for_page(HOME_PAGE)
        wait_for(lambda: abs(ratio(again) - 1.1) < 0.01, 30, what="110 % after a restart")
        # The zoom holds on other pages too, and Ctrl+0 goes back to 100 %.
        again.click(window, *BUTTON_CENTRES[1])
        again.wait_for_page(SKINS)
        self.assertLess(abs(ratio(again) - 1.1), 0.01)
        again.key(window, "ctrl+0")
        wait_for(lambda: ratio(again) == 1, 30, what="100 %")

    def test_a_text_field_keeps_its_keys(self):
        panel = self.start(self.bus())
        window = panel.wait_for_window()
        panel.wait_for_page(HOME_PAGE)
        panel.click(window, *BUTTON_CENTRES[2])
        panel.wait_for_page(FORUM)
        before = self.site.count(FORUM_HOST, "/")
        panel.evaluate("document.getElementById('username').focus()")
        panel.type(window, "rq0+-f")
        wait_for(lambda: panel.evaluate("document.getElementById('username').value") == "rq0+-f", 30,
                 what="the typed text in the field")
        panel.key(window, "ctrl+a")
        panel.type(window, "x")
        wait_for(lambda: panel.evaluate("document.getElementById('username').value") == "x", 30,
                 what="select-all in the field")
        self.assertEqual(self.site.count(FORUM_HOST, "/"), before)  # nothing reloaded
        self.assertIsNone(panel.proc.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
