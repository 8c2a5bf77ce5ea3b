# SPDX-License-Identifier: GPL-3.0-or-later
"""What the announcement costs when the bus has to start the notification component first.
For each round a fresh session bus whose only activatable component is the given kvnotify:
one Notify through dbus-send while the component is not running (the bus starts it, then the
call is answered), then the same call again with it running; the difference is what starting
the component adds. And on another fresh bus, the component started directly: the time from
just before its start to the bus's NameOwnerChanged for its name, as dbus-monitor receives
it (exec, loading, connecting, registering the object, owning the name). Prints figures;
asserts nothing. No display needed:

    python3 bench/notify_activation.py build/src/notify/kvnotify [--rounds 15]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "paneldriver"))
from paneldriver import SessionBus  # noqa: E402

CONF = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={tmp}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
SERVICE = "[D-BUS Service]\nName=KVNotify.CNotify\nExec={exe}\n"


def ask_bus(address):
    """A first client: the daemon looks its user up once, which is no part of the component's cost."""
    subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"],
                   check=True, stdout=subprocess.DEVNULL, timeout=30)


def notify_ms(address):
    start = time.monotonic()
    subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--reply-timeout=10000",
                    "--dest=KVNotify.CNotify", "/KVNotify/CNotify", "KVNotify.CNotify.Notify",
                    "string:kvvelmoria", "string:Other information,Not used."],
                   check=True, stdout=subprocess.DEVNULL, timeout=30)
    return (time.monotonic() - start) * 1000


def exec_to_owned_ms(address, component, env):
    monitor = subprocess.Popen(["stdbuf", "-oL", "dbus-monitor", "--address", address,
                                "type='signal',member='NameOwnerChanged',arg0='KVNotify.CNotify'"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    proc = None
    try:
        # The monitor is in place once it has given up its own name.
        for line in monitor.stdout:
            if "member=NameLost" in line:
                break
        start = time.time()
        proc = subprocess.Popen([component], env=dict(env, DBUS_SESSION_BUS_ADDRESS=address))
        for line in monitor.stdout:
            if "member=NameOwnerChanged" in line:
                return (float(line.split("time=")[1].split()[0]) - start) * 1000
        raise RuntimeError("the monitor ended before the name was owned")
    finally:
        for p in (proc, monitor):
            if p is not None:
                p.kill()
                p.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("component", help="the kvnotify binary")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    tmp = tempfile.mkdtemp(prefix="kv-notify-bench-")
    try:
        services = os.path.join(tmp, "services")
        os.makedirs(services)
        with open(os.path.join(services, "KVNotify.CNotify.service"), "w") as f:
            f.write(SERVICE.format(exe=os.path.abspath(args.component)))
        conf = os.path.join(tmp, "session.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(tmp=tmp, services=services))
        env = dict(os.environ, KVNOTIFY_LOG=os.path.join(tmp, "launches.log"))
        env.pop("KVNOTIFY_OPTIONS", None)

        cold, warm, owned = [], [], []
        for run in range(args.rounds + 1):
            bus = SessionBus(conf, env)
            try:
                ask_bus(bus.address)
                first, second = notify_ms(bus.address), notify_ms(bus.address)
            finally:
                bus.stop()
            bus = SessionBus(conf, env)
            try:
                ask_bus(bus.address)
                direct = exec_to_owned_ms(bus.address, os.path.abspath(args.component), env)
            finally:
                bus.stop()
            if run:  # the first round warms the caches
                cold.append(first)
                warm.append(second)
                owned.append(direct)
        start = [c - w for c, w in zip(cold, warm)]
        print(f"{args.component}: medians of {args.rounds} fresh buses")
        print(f"  Notify, component started by the bus: {statistics.median(cold):6.1f} ms"
              f"  (min {min(cold):.1f}, max {max(cold):.1f})")
        print(f"  Notify, component running:           {statistics.median(warm):6.1f} ms"
              f"  (min {min(warm):.1f}, max {max(warm):.1f})")
        print(f"  the component's start (difference):  {statistics.median(start):6.1f} ms")
        print(f"  started directly, exec to name owned: {statistics.median(owned):6.1f} ms"
              f"  (min {min(owned):.1f}, max {max(owned):.1f})")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
