# SPDX-License-Identifier: GPL-3.0-or-later
"""The session every test runs in (testsession.py), as CTest starts it: the test's status comes
through, what the test leaves running is ended, and its output pipe closes when the test ends
even when a leftover had kept it open; each session has a display, bus and home of its own."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "testsession.py")
BUS_CONF = sys.argv.pop(1) if len(sys.argv) > 1 else None


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def run(*args, script, timeout=60):
    """Runs script (Python) as the test in a session; its stdout, stderr and status, and how
    long until the output closed."""
    started = time.monotonic()
    proc = subprocess.run([sys.executable, "-B", RUNNER, *args, "--", sys.executable, "-c", script],
                          capture_output=True, text=True, timeout=timeout)
    return proc.stdout, proc.stderr, proc.returncode, time.monotonic() - started


# Starts a process in a session of its own that holds the test's output open and lives long;
# prints its pid.
LEAVE_BEHIND = """
import subprocess, sys
p = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(300)"], start_new_session=True)
print(p.pid, flush=True)
"""


class Status(unittest.TestCase):
    def test_the_tests_status_is_the_sessions(self):
        for code in (0, 1, 3):
            with self.subTest(code=code):
                self.assertEqual(run(script=f"import sys; sys.exit({code})")[2], code)

    def test_a_test_ended_by_a_signal_fails(self):
        _, err, status, _ = run(script="import os, signal; os.kill(os.getpid(), signal.SIGKILL)")
        self.assertEqual(status, 128 + signal.SIGKILL)
        self.assertIn("signal 9", err)


class Leftovers(unittest.TestCase):
    def test_what_the_test_leaves_running_is_ended_and_named(self):
        for outcome in ("passed", "failed"):
            with self.subTest(outcome=outcome):
                script = LEAVE_BEHIND + ("import sys; sys.exit(1)\n" if outcome == "failed" else "")
                out, err, status, took = run(script=script)
                leftover = int(out.split()[0])
                self.assertEqual(status, 0 if outcome == "passed" else 1)
                # The leftover held the output open for 300 s; it closed once it was ended.
                self.assertLess(took, 30)
                self.assertFalse(alive(leftover))
                self.assertIn(f"left running: {leftover} ", err)

    def test_a_leftover_that_ignores_sigterm_is_killed(self):
        script = """
import subprocess, sys
p = subprocess.Popen([sys.executable, "-c", "import signal, time; signal.signal(signal.SIGTERM, signal.SIG_IGN); "
                      "print(flush=True); time.sleep(300)"], stdout=subprocess.PIPE, start_new_session=True)
p.stdout.readline()
print(p.pid, flush=True)
"""
        out, _, status, took = run(script=script)
        self.assertEqual(status, 0)
        self.assertLess(took, 30)
        self.assertFalse(alive(int(out.split()[0])))

    def test_ending_the_session_ends_the_test_and_what_it_started(self):
        script = LEAVE_BEHIND + "import time; time.sleep(300)\n"
        session = subprocess.Popen([sys.executable, "-B", RUNNER, "--", sys.executable, "-c", script],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        leftover = int(session.stdout.readline())
        session.send_signal(signal.SIGTERM)
        self.assertEqual(session.wait(30), 128 + signal.SIGTERM)
        session.stdout.close()
        session.stderr.close()
        self.assertFalse(alive(leftover))


class Isolation(unittest.TestCase):
    SHOW = "import os; print(repr({k: os.environ.get(k) for k in ('HOME', 'XDG_RUNTIME_DIR', 'XDG_CONFIG_HOME', " \
           "'TMPDIR', 'DISPLAY', 'DBUS_SESSION_BUS_ADDRESS')}))"

    def environment(self, *args, extra_env=None):
        out = subprocess.run([sys.executable, "-B", RUNNER, *args, "--", sys.executable, "-c", self.SHOW],
                             capture_output=True, text=True, timeout=60, check=True,
                             env=dict(os.environ, **(extra_env or {}))).stdout
        return eval(out)  # noqa: S307 (the dict printed above)

    def test_a_home_of_its_own_and_nothing_of_the_callers_desktop(self):
        with tempfile.TemporaryDirectory() as caller_home:
            env = self.environment(extra_env={"HOME": caller_home, "DISPLAY": ":4242",
                                              "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
        self.assertIsNone(env["DISPLAY"])
        self.assertIsNone(env["DBUS_SESSION_BUS_ADDRESS"])
        self.assertNotEqual(env["HOME"], caller_home)
        for name in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"):
            self.assertTrue(env[name].startswith(env["HOME"] + "/"), env)
        # Removed once the test has ended.
        self.assertFalse(os.path.exists(env["HOME"]))
        self.assertFalse(os.path.exists(env["TMPDIR"]))

    @unittest.skipUnless(BUS_CONF, "the build tree's bus configuration is the first argument")
    def test_sessions_side_by_side_have_their_own_display_and_bus(self):
        script = ("import subprocess, sys, os; "
                  "subprocess.run(['xprop', '-root', '-f', 'KV_MARK', '8s', '-set', 'KV_MARK', sys.argv[1]], check=True); "
                  "import time; time.sleep(1); "
                  "print(os.environ['DISPLAY'], os.environ['DBUS_SESSION_BUS_ADDRESS']); "
                  "print(subprocess.run(['xprop', '-root', 'KV_MARK'], capture_output=True, text=True).stdout.strip()); "
                  "subprocess.run(['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus', "
                  "'/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames'], check=True, capture_output=True)")
        sessions = [subprocess.Popen([sys.executable, "-B", RUNNER, "--display", "--bus", BUS_CONF, "--",
                                      sys.executable, "-c", script, mark], stdout=subprocess.PIPE, text=True)
                    for mark in ("first", "second")]
        outputs = [s.communicate(timeout=60)[0].splitlines() for s in sessions]
        self.assertEqual([s.returncode for s in sessions], [0, 0])
        (display1, bus1), (display2, bus2) = (o[0].split() for o in outputs)
        self.assertNotEqual(display1, display2)
        self.assertNotEqual(bus1, bus2)
        # What one test does to its display, the other does not see.
        self.assertEqual(outputs[0][1], 'KV_MARK(STRING) = "first"')
        self.assertEqual(outputs[1][1], 'KV_MARK(STRING) = "second"')


if __name__ == "__main__":
    unittest.main(verbosity=2)
