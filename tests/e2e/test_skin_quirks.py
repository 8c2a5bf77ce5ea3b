# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end: skins as Chinese download sites serve them (real skins of Debian's Audacious
repacked by kvskinquirks: GBK and Big5 names, backslashes, a folder in two cases, the later of
two entries, a skin two folders deep, a GBK file name, packs, 7z and RAR, early skins) handed
over with `kvvelmoria --use-skin FILE`, then shown by real Audacious (GTK mode, its default,
and Qt mode with -Q, both with the classic interface) and real Qmmp: each main window must
show the main picture that should win. On a display and session buses of its own. Run by
CTest with the build folder as the first argument."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.abspath("build")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "paneldriver"))
from paneldriver import SessionBus, private_home_env, stop_child  # noqa: E402
from players import Audacious, Qmmp, installed, main_window_match, skin_complaints  # noqa: E402

EXE = os.path.join(BUILD_DIR, "kvvelmoria")
QUIRKS = os.path.join(BUILD_DIR, "tests", "support", "kvskinquirks")
# Share of the compared pixels of a main window that must match the winning main picture.
SHOWN = 0.98
PACK = "这是皮肤合集："
COMPLETED = "（皮肤缺少 {}，已用 Audacious 自带的默认皮肤补上。）"
# What Audacious shows when it cannot load a skin: the compare must tell it from the skin.
AUDACIOUS_DEFAULT = "/usr/share/audacious/Skins/Default/main.png"


class AudaciousQt(Audacious):
    """Audacious in Qt mode (-Q) with its classic interface (skins-qt.so) on."""

    name = "audacious"

    def command(self):
        return ["audacious", "-Q"]

    def _switch_interface(self, registry):
        enabled = {"qtui.so": False, "skins-qt.so": True, "gtkui.so": False, "skins.so": False}
        with open(registry) as f:
            lines = f.read().split("\n")
        current = None
        for i, line in enumerate(lines):
            if re.match(r"^[a-z]+ /", line):
                current = os.path.basename(line.split(" ", 1)[1])
            elif line.startswith("enabled ") and current in enabled:
                lines[i] = "enabled %d" % enabled[current]
        with open(registry, "w") as f:
            f.write("\n".join(lines))


def xvfb():
    read, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    return proc, f":{number}"


class QuirksReachThePlayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kv-e2e-quirks-")
        cls.cases_dir = os.path.join(cls.work, "cases")
        os.makedirs(cls.cases_dir)
        subprocess.run([QUIRKS, cls.cases_dir], check=True, timeout=300)
        with open(os.path.join(cls.cases_dir, "cases.json"), encoding="utf-8") as f:
            cls.cases = json.load(f)
        cls.display_proc, display = xvfb()
        # The players' window tools (xdotool, import) run with this process's environment.
        cls.saved_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = display

    @classmethod
    def tearDownClass(cls):
        stop_child(cls.display_proc)
        if cls.saved_display is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = cls.saved_display
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        for name in ("audacious", "qmmp"):
            if not installed(name):
                self.fail(f"{name} is not installed (scripts/setup installs it)")

    def use_skin(self, case, home, env):
        path = os.fsencode(self.cases_dir) + b"/" + bytes.fromhex(case["file"])
        out = subprocess.run([os.fsencode(EXE), b"--use-skin", path], env=env, capture_output=True, timeout=120)
        text = out.stdout.decode("utf-8")
        self.assertEqual(out.returncode, 0, out.stderr.decode("utf-8", "replace"))
        self.assertNotIn("\ufffd", text)
        lines = text.splitlines()
        if case["skins"] and len(case["skins"]) > 1:
            self.assertTrue(lines[0].startswith(PACK), lines[0])
            lines = lines[1:]
        # VLC's line, where it is installed, is its tests' (tests/skins/test_vlc.py).
        lines = [line for line in lines if not line.startswith("VLC")]
        self.assertEqual(len(lines), 2, text)
        self.assertTrue(lines[0].startswith("Audacious：皮肤已安装并选用"), lines[0])
        self.assertTrue(lines[1].startswith("Qmmp：皮肤已安装并选用"), lines[1])
        if case["completed"]:
            self.assertIn(COMPLETED.format("、".join(case["completed"])), lines[0])
        else:
            self.assertNotIn("补上", lines[0])
        return lines

    def shows(self, kind, home, env, main):
        for attempt in range(3):
            player = kind(home, env=env)
            try:
                with player:
                    shot = player.grab(player.wait_for_window(60), os.path.join(home, f"{kind.__name__}.png"))
                break
            except RuntimeError as e:
                # Qmmp's instance socket is one per user of the machine: a Qmmp of another
                # test, started meanwhile, takes our start over and ours ends at once.
                if kind is not Qmmp or "Usage: qmmp" not in str(e) or attempt == 2:
                    raise
        complaints = [c for c in skin_complaints(player.output()) if "region.txt" not in c]
        if kind is Qmmp:
            # Qmmp names the skin it loads; its own built-in one is ":/glare".
            skins = os.path.join(home, ".qmmp", "skins") + "/"
            if f"Skin: using {skins}" not in player.output():
                complaints.append("Qmmp does not use an installed skin")
        else:
            self.assertLess(main_window_match(shot, AUDACIOUS_DEFAULT), 0.5, f"{shot} shows Audacious' default")
        return main_window_match(shot, main), complaints, shot

    def test_each_case_installs_and_shows(self):
        table = []
        for case in self.cases:
            # KV_SKIN_CASE=id runs one case alone.
            if not case["players"] or os.environ.get("KV_SKIN_CASE", case["id"]) != case["id"]:
                continue
            with self.subTest(case=case["row"]):
                home = os.path.join(self.work, "home-" + case["id"])
                os.makedirs(home)
                bus = SessionBus()
                self.addCleanup(bus.stop)
                env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address, NO_AT_BRIDGE="1", LANG="C.UTF-8",
                           TMPDIR=os.path.join(home, "tmp"))
                os.makedirs(env["TMPDIR"])
                env.update(private_home_env(home))
                self.use_skin(case, home, env)
                row = [case["row"]]
                for kind in (Audacious, AudaciousQt, Qmmp):
                    score, complaints, shot = self.shows(kind, home, env, case["main"])
                    row.append(f"{score:.1%}")
                    self.assertEqual(complaints, [], f"{kind.__name__}: {case['row']}")
                    self.assertGreaterEqual(score, SHOWN, f"{kind.__name__} shows {shot}, not {case['main']}")
                table.append(row)
        print("\ncase | Audacious (GTK) | Audacious (Qt) | Qmmp", file=sys.stderr)
        for row in table:
            print(" | ".join(row), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
