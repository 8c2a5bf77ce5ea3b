# SPDX-License-Identifier: GPL-3.0-or-later
"""What the announcement costs when the bus has to start the notification component first.
For each round a fresh session bus whose only activatable component is the given kvnotify:
one Notify through dbus-send while the component is not running (the bus starts it, then the
call is answered), then the same call again with it running. The difference is the
component's start: exec, connecting, registering the object, owning the name. Prints
figures; asserts nothing. No display needed:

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


def notify_ms(address):
    start = time.monotonic()
    subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--reply-timeout=10000",
                    "--dest=KVNotify.CNotify", "/KVNotify/CNotify", "KVNotify.CNotify.Notify",
                    "string:kvvelmoria", "string:Other information,Not used."],
                   check=True, stdout=subprocess.DEVNULL, timeout=30)
    return (time.monotonic() - start) * 1000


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

        cold, warm = [], []
        for run in range(args.rounds + 1):
            bus = SessionBus(conf, env)
            try:
                first, second = notify_ms(bus.address), notify_ms(bus.address)
            finally:
                bus.stop()
            if run:  # the first round warms the caches
                cold.append(first)
                warm.append(second)
        start = [c - w for c, w in zip(cold, warm)]
        print(f"{args.component}: medians of {args.rounds} fresh buses")
        print(f"  Notify, component started by the bus: {statistics.median(cold):6.1f} ms"
              f"  (min {min(cold):.1f}, max {max(cold):.1f})")
        print(f"  Notify, component running:           {statistics.median(warm):6.1f} ms"
              f"  (min {min(warm):.1f}, max {max(warm):.1f})")
        print(f"  the component's start (difference):  {statistics.median(start):6.1f} ms")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
