# SPDX-License-Identifier: GPL-3.0-or-later
"""How long the panel takes to end after its exit button is pressed, with its browser profile
folder as it should be and with a regular file in the folder's place. Prints figures; asserts
nothing. Run on a display and session bus (scripts/session.sh), e.g.

    bash -c 'source scripts/session.sh; kv_private_home; kv_start_xvfb; \
             kv_start_bus "$PWD/build/session.conf"; python3 bench/profile_exit.py build'
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "paneldriver"))
from paneldriver import SITE_HOST, DemoSite, Panel  # noqa: E402

EXIT_BUTTON = (57, 504)  # centre of the exit button in the window's client area
RUNS = 5


def exit_time(exe, site, home, file_in_place):
    shutil.rmtree(home, ignore_errors=True)
    if file_in_place:
        profile = os.path.join(home, ".local", "share", "kvvelmoria", "QtWebEngine", "kvvelmoria")
        os.makedirs(os.path.dirname(profile))
        with open(profile, "w") as f:
            f.write("not a folder")
    panel = Panel(exe, site=site, home=home)
    try:
        window = panel.wait_for_window()
        panel.wait_for_page(f"http://{SITE_HOST}/softinfo/kvvelmoria.htm")
        start = time.monotonic()
        panel.click(window, *EXIT_BUTTON)
        panel.wait_exit(30)
        return time.monotonic() - start
    finally:
        panel.stop()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    exe = os.path.join(build, "kvvelmoria")
    site = DemoSite()
    tmp = tempfile.mkdtemp(prefix="kv-bench-exit-")
    try:
        for label, file_in_place in (("profile folder", False), ("file in the folder's place", True)):
            times = [exit_time(exe, site, os.path.join(tmp, "home"), file_in_place) for _ in range(RUNS)]
            print(f"{label:28} exit median {statistics.median(times) * 1000:6.0f} ms  "
                  f"(runs: {', '.join(f'{t * 1000:.0f}' for t in times)})")
    finally:
        site.stop()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
