#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The demo site's skins in the real players: each one unpacked into Audacious' and Qmmp's
skin folder and chosen in the player's settings is loaded without complaint and shows its
main picture. A skin that Debian's Audacious ships, zipped, is the harness's positive
control; a main window compared with another skin's picture is its negative one.

Needs a display and session bus: CTest gives the test its own. Prints how long each player
took to map its window.
"""
import os
import shutil
import sys
import tempfile
import time
import unittest
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "paneldriver"))
from players import (BUTTON_REGIONS, Audacious, Qmmp, install_skin, installed,  # noqa: E402
                     main_window_match, running_players, skin_complaints, skin_folder, skin_picture)

SKINS = os.path.join(ROOT, "tools", "demosite", "site", "www", "softad", "skins")
DEBIAN_SKIN = "/usr/share/audacious/Skins/Debian"
# Share of the compared pixels that must match the skin's main picture.
SHOWN = 0.98


def zip_folder(folder, archive):
    """A .wsz of a skin folder, its files inside one folder as such skins are often shared."""
    with zipfile.ZipFile(archive, "w") as z:
        for name in sorted(os.listdir(folder)):
            z.write(os.path.join(folder, name), os.path.basename(folder) + "/" + name)
    return archive


class SkinsInPlayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kv-players-")
        cls.skins = sorted(os.path.join(SKINS, n) for n in os.listdir(SKINS) if n.endswith(".wsz"))
        cls.control = zip_folder(DEBIAN_SKIN, os.path.join(cls.work, "debian.wsz"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def check_player(self, kind, player_class):
        self.assertTrue(installed(kind), f"{kind} is not installed (scripts/setup installs it)")
        home = os.path.join(self.work, kind)
        shown = {}
        for archive in self.skins + [self.control]:
            name = os.path.splitext(os.path.basename(archive))[0]
            with self.subTest(player=kind, skin=name):
                folder = install_skin(archive, os.path.join(skin_folder(kind, home), name))
                started = time.monotonic()
                with player_class(home, skin=folder) as player:
                    window = player.wait_for_window()
                    mapped = time.monotonic() - started
                    self.assertEqual(running_players(home).get(kind), player.proc.pid)
                    shot = player.grab(window, os.path.join(self.work, f"{kind}-{name}.png"))
                main = skin_picture(folder, "main", self.work)
                score = main_window_match(shot, main)
                # Qmmp takes a picture the skin lacks from its own skin without a word: the
                # buttons show that it drew them from this skin.
                buttons = main_window_match(shot, skin_picture(folder, "cbuttons", self.work), BUTTON_REGIONS)
                print(f"{kind}: {name}: main window mapped after {mapped:.2f} s, {score:.1%} of it as "
                      f"main.bmp, {buttons:.1%} of its buttons as cbuttons.bmp", file=sys.stderr)
                self.assertNotIn(kind, running_players(home))
                self.assertEqual(player.proc.returncode, 0, player.output())
                complaints = skin_complaints(player.output())
                if archive == self.control:
                    # Debian's skin has no region.txt, which Qmmp mentions.
                    complaints = [c for c in complaints if "region.txt" not in c]
                self.assertEqual(complaints, [])
                self.assertGreaterEqual(score, SHOWN, f"{shot} does not show {main}")
                self.assertGreaterEqual(buttons, SHOWN, f"{shot} does not show the skin's buttons")
                if kind == "qmmp":
                    self.assertIn(f"Skin: using {folder}", player.output())
                shown[name] = (shot, main)
        # The comparison tells skins apart: each main window against the next skin's picture.
        names = sorted(shown)
        for name, other in zip(names, names[1:] + names[:1]):
            with self.subTest(player=kind, skin=name, against=other):
                self.assertLess(main_window_match(shown[name][0], shown[other][1]), 0.5)

    def test_audacious_classic_interface(self):
        self.check_player("audacious", Audacious)

    def test_qmmp_skinned_interface(self):
        self.check_player("qmmp", Qmmp)


if __name__ == "__main__":
    unittest.main()
