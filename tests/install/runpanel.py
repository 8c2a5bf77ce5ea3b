#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts an installed panel under the current X display and watches what its browser pane
shows, through the engine's DevTools endpoint (QTWEBENGINE_REMOTE_DEBUGGING). Succeeds when
the pane has loaded the error page at the given path, with the title of that very file, and
the window's WM_CLASS carries the class the .desktop file announces.

The program runs with a private HOME and XDG_RUNTIME_DIR. With --own-bus it also gets a
session bus of the standard configuration, so the system's activation files apply, and
--announce-log names the file in which the notification component must record the launch.
"""
import argparse
import email
import email.policy
import html
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "paneldriver"))
from paneldriver import ReservedPort, SessionBus, devtools_pages, private_home_env  # noqa: E402

ANNOUNCEMENT = "\tkvvelmoria\tOther information,Not used."
DEADLINE_SECONDS = 120  # an upper bound for a slow machine, not a speed goal


def fail(text, log=None):
    print(f"FAIL: {text}", file=sys.stderr)
    if log and os.path.exists(log):
        with open(log, errors="replace") as f:
            print("--- program output ---\n" + f.read()[-4000:], file=sys.stderr)
    sys.exit(1)


def read_text(path):
    with open(path, errors="replace") as f:
        return f.read()


def mht_title(path):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    for part in message.walk():
        if part.get_content_type() == "text/html":
            match = re.search(r"<title>(.*?)</title>", part.get_content(), re.S | re.I)
            if match:
                return html.unescape(" ".join(match.group(1).split()))
    fail(f"{path} has no HTML part with a title")


def window_classes(pid):
    found = subprocess.run(["xdotool", "search", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    classes = []
    for wid in found:
        state = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        if "IsViewable" not in state:
            continue
        prop = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], capture_output=True, text=True).stdout
        classes.append(re.findall(r'"([^"]*)"', prop))
    return classes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--error-page", required=True, help="absolute path the pane must show")
    parser.add_argument("--wm-class", required=True)
    parser.add_argument("--own-bus", action="store_true")
    parser.add_argument("--announce-log", action="store_true",
                        help="require the launch to be recorded by the activated kvnotify")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: run through ctest, which gives each test a display of its own")
    title = mht_title(args.error_page)

    session = tempfile.mkdtemp(prefix="kvinstall-run.")
    home = os.path.join(session, "home")
    env = dict(os.environ)
    env.update(private_home_env(home))
    reservation = ReservedPort()
    port = reservation.port
    env["QTWEBENGINE_REMOTE_DEBUGGING"] = f"127.0.0.1:{port}"
    bus = None
    if args.own_bus:
        bus = SessionBus(env=env, detached=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    log = os.path.join(session, "program.log")

    started = time.monotonic()
    with open(log, "w") as out:
        program = subprocess.Popen(args.command, env=env, stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=True)
    try:
        seen = None
        while time.monotonic() - started < DEADLINE_SECONDS:
            if program.poll() is not None:
                fail(f"the program ended with status {program.returncode}", log)
            listed = devtools_pages(port, timeout=5) or []
            for page in listed:
                url = urllib.parse.urlparse(page.get("url", ""))
                seen = (page.get("url"), page.get("title"))
                if (url.scheme == "file" and urllib.parse.unquote(url.path) == args.error_page
                        and page.get("title") == title):
                    break
            else:
                time.sleep(0.5)
                continue
            break
        else:
            fail(f"the pane did not show {args.error_page} titled {title!r}; last seen: {seen}", log)
        print(f"error page {args.error_page} shown after {time.monotonic() - started:.1f} s")

        classes = window_classes(program.pid)
        if not any(args.wm_class in c[1:] for c in classes):
            fail(f"no visible window of class {args.wm_class!r}; WM_CLASS of its windows: {classes}", log)
        print(f"WM_CLASS {classes}")

        if args.announce_log:
            record = os.path.join(home, ".local/state/kvnotify/launches.log")
            while time.monotonic() - started < DEADLINE_SECONDS:
                if os.path.exists(record) and ANNOUNCEMENT in read_text(record):
                    break
                time.sleep(0.5)
            else:
                fail(f"the launch was not recorded in {record}", log)
            print("launch announced to the activated kvnotify")
    finally:
        # The program and its engine helpers share the session this script started.
        try:
            os.killpg(program.pid, signal.SIGTERM)
            program.wait(timeout=30)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
        try:
            os.killpg(program.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if bus:
            bus.stop()
        reservation.release()
        shutil.rmtree(session, ignore_errors=True)


if __name__ == "__main__":
    main()
