# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs one test in a desktop session of its own, so that any number of tests can run side by
side: a private home with its XDG folders, runtime and temporary folder, and on request a
virtual display (Xvfb, which picks a free number itself) and a private session bus. CTest
starts every test through this (tests/CMakeLists.txt, kv_add_test).

    testsession.py [--display] [--bus CONF] [--screen WxHxD] -- COMMAND [ARG...]

The test runs in a process group of its own. When it ends, failed or not, that group and
every other process it left behind (this process adopts the orphans: a subreaper) are ended,
then the display and the bus, so nothing of the test holds CTest's output open or outlives
it. Leftovers are named on stderr. A SIGTERM or SIGINT to this process ends the test the same
way. The exit status is the test's."""
import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "paneldriver"))
from paneldriver import SessionBus, Xvfb, end_processes, private_home_env, proc_read, proc_stat_fields  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
# How long the processes of an ended test have to go after SIGTERM before SIGKILL.
GRACE_SECONDS = 3


def children_of(pid):
    """Every live descendant of pid, from the parent links in /proc (zombies left out)."""
    parents = {}
    for entry in os.listdir("/proc"):
        fields = proc_stat_fields(entry) if entry.isdigit() else None
        if fields and fields[0] != "Z":
            parents.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def command_line(pid):
    cmdline = proc_read(pid, "cmdline", binary=True)
    return "?" if cmdline is None else cmdline.replace(b"\0", b" ").decode(errors="replace").strip()


def reap():
    """Collects every child that has ended, the adopted ones included."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_all(pids):
    """SIGTERM to pids, SIGKILL to those still there after the grace time; then collects them."""
    end_processes(pids, GRACE_SECONDS)
    reap()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--display", action="store_true", help="a virtual display of its own")
    parser.add_argument("--bus", metavar="CONF", help="a private session bus with this configuration")
    parser.add_argument("--screen", default="1280x1024x24", help="the display's screen, WxHxD")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no test command")

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"testsession: cannot adopt the test's orphans: {os.strerror(ctypes.get_errno())}", file=sys.stderr)

    work = tempfile.mkdtemp(prefix="kv-test-")
    # Others may pass through, as tests run helpers as another user (root's writes refused).
    os.chmod(work, 0o711)
    env = dict(os.environ)
    # Nothing of the user's desktop, or of another test's, reaches the test.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "AT_SPI_BUS_ADDRESS",
                 "SESSION_MANAGER", "XDG_SESSION_TYPE"):
        env.pop(name, None)
    env.update(private_home_env(os.path.join(work, "home")))
    env["TMPDIR"] = os.path.join(work, "tmp")
    # Chromium's sandbox cannot run as root; normal users keep it.
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    os.makedirs(env["TMPDIR"])
    os.chmod(env["TMPDIR"], 0o1777)  # as /tmp is

    test = None
    display = bus = None
    interrupted = []

    def on_signal(signum, _frame):
        interrupted.append(signum)
        if test is not None and test.poll() is None:
            try:
                os.killpg(test.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    status = 1
    try:
        if args.display:
            display = Xvfb(args.screen)
            env["DISPLAY"] = display.name
        if args.bus:
            bus = SessionBus(args.bus, env=env)
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        if not interrupted:
            test = subprocess.Popen(command, env=env, start_new_session=True)
            while True:
                try:
                    status = test.wait()
                    break
                except InterruptedError:
                    continue
            if status < 0:
                print(f"testsession: the test ended by signal {-status}", file=sys.stderr)
                status = 128 - status
    finally:
        try:
            own = {p.proc.pid for p in (display, bus) if p is not None and p.proc is not None}
            if test is not None:
                try:
                    os.killpg(test.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            left = [p for p in children_of(os.getpid()) if p not in own]
            if left:
                print("testsession: the test left running: "
                      + "; ".join(f"{p} {command_line(p)}" for p in left), file=sys.stderr)
                end_all(left)
            for helper in (bus, display):
                if helper is not None:
                    helper.stop()
        finally:
            # Whatever went wrong above, nothing of the session outlives it.
            end_all(children_of(os.getpid()))
            reap()
            shutil.rmtree(work, ignore_errors=True)
    return 128 + interrupted[0] if interrupted else status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
