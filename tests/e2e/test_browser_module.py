# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end: the browser module, loaded once the window is on screen. The real program is
held just as it loads the module (a preloaded dlopen() of the test's own, which waits for the
test), and looked at from outside: the window is mapped, titled and painted, and not one
library of the browser engine is in the process yet. A broken installation (the module
missing or damaged) still gives the window, with a notice in the pane's place, read through
AT-SPI. Run by CTest with Debian's own python3 (for pyatspi) and the build folder as the
first argument."""
import glob
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_panel import BUILD_DIR, BUTTON_CENTRES, EXE, HOME_PAGE, WELCOME, AccessibleTestCase, PanelTestCase  # noqa: E402
from paneldriver import PANE_ORIGIN, PANE_SIZE, wait_for  # noqa: E402

HOLD = os.path.join(BUILD_DIR, "tests", "support", "libkvdlopenhold.so")
MODULE_NAME = "kvvelmoria-browser.so"
MODULE = os.path.join("modules", MODULE_NAME)  # within the program's folder
# Libraries that only the browser module brings into the program.
ENGINE_LIBRARIES = ("libQt6WebEngineCore.so", "libQt6WebEngineWidgets.so", "libQt6Quick.so", MODULE_NAME)
LAVENDER = "#C0C0FF"
# Its text in the pane's place when the module cannot be loaded (src/gui/guitexts.h).
BROWSER_MISSING = "网页浏览组件无法加载，网页不能显示。请重新安装 kvvelmoria。"
CANNOT_USE = "kvvelmoria: the browser module cannot be used: "


def mapped_libraries(pid):
    """The file names of everything mapped into the process."""
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split(None, 5)[5].strip()) for line in f if len(line.split(None, 5)) == 6}


def loaded(libraries, prefix):
    return sorted(name for name in libraries if name.startswith(prefix))


def lavender_share(shot, x, y, width, height):
    """How much of the rectangle of a screenshot has exactly the window's lavender (0 to 1)."""
    out = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-fill", "black", "+opaque", LAVENDER, "-fill", "white", "-opaque", LAVENDER,
                          "-format", "%[fx:mean]", "info:"], capture_output=True, text=True, check=True).stdout
    return float(out)


class Linking(unittest.TestCase):
    def test_program_links_no_part_of_the_engine(self):
        out = subprocess.run(["readelf", "-d", EXE], capture_output=True, text=True, check=True).stdout
        needed = [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]
        self.assertIn("libQt6Widgets.so.6", needed)  # the list is the real one
        engine = [n for n in needed if n.startswith(("libQt6WebEngine", "libQt6Quick", "libQt6Qml"))]
        self.assertEqual(engine, [])


class ModuleAfterWindow(PanelTestCase):
    def test_window_is_on_screen_before_the_engine_is_loaded(self):
        report = os.path.join(self.tmp, "hold.log")
        fifo = os.path.join(self.tmp, "hold.fifo")
        os.mkfifo(fifo, 0o600)
        panel = self.start(self.bus(), env={"LD_PRELOAD": HOLD, "KV_DLOPENHOLD_REPORT": report,
                                            "KV_DLOPENHOLD_FIFO": fifo})

        def held():
            if os.path.exists(report):
                with open(report) as f:
                    return f.read()
            return None

        line = wait_for(held, 60, what="the program to load its browser module")
        # Beside the real executable, whatever links lead to the build folder.
        self.assertEqual(line, f"hold {os.path.join(os.path.realpath(BUILD_DIR), MODULE)}\n")
        self.assertIsNone(panel.proc.poll())
        try:
            # Held inside the load: the window is there, named and drawn.
            window = panel.wait_for_window(5)
            info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True,
                                  check=True).stdout
            self.assertIn("Map State: IsViewable", info)
            self.assertEqual(self.window_name(window), WELCOME)
            shot = panel.screenshot(window, os.path.join(self.tmp, "held.png"))
            self.assertEqual(lavender_share(shot, *PANE_ORIGIN, *PANE_SIZE), 1.0)
            # The buttons' pictures are painted too, not only the background.
            for number, (x, y) in BUTTON_CENTRES.items():
                self.assertLess(lavender_share(shot, x - 40, y - 25, 80, 50), 0.05, f"button {number}")
            libraries = mapped_libraries(panel.pid)
            self.assertTrue(loaded(libraries, "libQt6Widgets.so"))  # the maps are read right
            for name in ENGINE_LIBRARIES:
                self.assertEqual(loaded(libraries, name), [], name)
            self.assertEqual(panel.session_processes(), [panel.pid])  # no engine helper yet
        finally:
            released = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            os.write(released, b"go")
            os.close(released)

        panel.wait_for_page(HOME_PAGE, title="kvvelmoria")
        panel.wait_painted(window, os.path.join(self.tmp, "page.png"))
        libraries = mapped_libraries(panel.pid)
        for name in ("libQt6WebEngineCore.so", MODULE_NAME):
            self.assertTrue(loaded(libraries, name), name)
        self.assertEqual(panel.windows(), [window])
        self.exit_with_button(panel, window)


def copy_without_module(folder):
    """The program and its error page, as an installation that lost its browser module."""
    os.makedirs(os.path.join(folder, "modules"))
    for name in ("kvvelmoria", "kverror.mht"):
        shutil.copy(os.path.join(BUILD_DIR, name), folder)
    return os.path.join(folder, "kvvelmoria")


def write(content):
    def make(path):
        with open(path, "wb") as f:
            f.write(content)
    return make


def copy_from(source):
    return lambda path: shutil.copy(source, path)


class BrokenInstallation(AccessibleTestCase):
    def test_window_says_so_and_exits_cleanly(self):
        import pyatspi
        from gi.repository import GLib

        other_plugin = next(iter(glob.glob("/usr/lib/*/qt6/plugins/imageformats/libqgif.so")), None)
        self.assertIsNotNone(other_plugin, "Qt's GIF plugin")
        library = next(iter(glob.glob("/usr/lib/*/libz.so.1")), None)
        self.assertIsNotNone(library, "zlib")
        # name: how the module's place is made (None: nothing there), what the reason names
        # (MODULE: the module's path; None: Qt's own words for a missing file, in Chinese here)
        cases = {
            "missing": (None, None),
            "empty file": (write(b""), "MODULE"),
            "garbage bytes": (write(bytes(range(256)) * 64), "MODULE"),
            "a library that is no module": (copy_from(library), "MODULE"),
            "a module of another kind": (copy_from(other_plugin), "MODULE is not this version's browser module"),
        }
        for number, (name, (make, reason)) in enumerate(cases.items()):
            with self.subTest(name):
                folder = os.path.join(self.tmp, f"program-{number}")
                exe = copy_without_module(folder)
                if make:
                    make(os.path.join(folder, MODULE))
                panel = self.start(self.session, exe=exe, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
                window = panel.wait_for_window()
                self.assertEqual(self.window_name(window), WELCOME)

                def application():
                    # The registry's list of applications changes through bus signals.
                    while GLib.MainContext.default().iteration(False):
                        pass
                    desktop = pyatspi.Registry.getDesktop(0)
                    return next((a for a in desktop if a is not None and a.get_process_id() == panel.pid), None)

                app = wait_for(application, 30, what="the panel on the accessibility bus")

                def notice():
                    found = pyatspi.findDescendant(app, lambda a: a.getRole() == pyatspi.ROLE_LABEL
                                                   and a.name == BROWSER_MISSING)
                    return found if found and found.getState().contains(pyatspi.STATE_SHOWING) else None

                label = wait_for(notice, 30, what="the notice in the pane's place")
                # In the pane's place, all of it (screen coordinates: Qt 6.4 gives window
                # coordinates a wrong size).
                frame = next(c for c in app if c.getRole() == pyatspi.ROLE_FRAME and c.name == WELCOME)
                outer = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                inner = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                self.assertEqual((inner.x - outer.x, inner.y - outer.y, inner.width, inner.height),
                                 (*PANE_ORIGIN, *PANE_SIZE))
                line = wait_for(lambda: next((t for t in panel.stderr_tail if t.startswith(CANNOT_USE)), None), 30,
                                what="the reason on stderr")
                self.assertGreater(len(line), len(CANNOT_USE))
                if reason:
                    self.assertIn(reason.replace("MODULE", os.path.join(folder, MODULE)), line)
                self.assertEqual(panel.session_processes(), [panel.pid])  # no engine started
                # The exit button still works; status 0 also says that nothing crashed.
                self.exit_with_button(panel, window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
