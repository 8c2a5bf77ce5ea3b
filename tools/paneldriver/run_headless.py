#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the panel on the current (virtual) display against the demo site, waits for the
product page, saves a screenshot of the window and prints its path."""
import os
import sys
import time

from paneldriver import DemoSite, Panel, SITE_HOST

exe, outdir = sys.argv[1], sys.argv[2]
os.environ.setdefault("KV_SCREENSHOT_TOOL", os.path.join(os.path.dirname(os.path.abspath(exe)),
                                                         "tools", "screenshot", "kvscreenshot"))
os.makedirs(outdir, exist_ok=True)
site = DemoSite()
panel = Panel(exe, site=site)
try:
    window = panel.wait_for_window()
    panel.wait_for_page(f"http://{SITE_HOST}/softinfo/kvvelmoria.htm", title="kvvelmoria")
    path = os.path.join(os.path.abspath(outdir), time.strftime("kvvelmoria-%Y%m%d-%H%M%S.png"))
    print(panel.wait_painted(window, path))
finally:
    panel.stop()
    site.stop()
