# SPDX-License-Identifier: GPL-3.0-or-later
"""How long `kvvelmoria --use-skin FILE` takes on a typical skin (Refugee, one of the skins
Debian's Audacious ships, zipped as a .wsz), installed into Audacious and
Qmmp on a fresh private home each run, no player running, on a private session bus. Also a
pack of two skins and a GBK-named early skin that is completed from Audacious' default skin.
Prints the median and the spread of the wall-clock time of the whole process; asserts
nothing. The goal is under 50 ms for the typical skin. Run:

    python3 bench/use_skin.py build [--runs N]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "paneldriver"))
from paneldriver import SessionBus, private_home_env  # noqa: E402

SOURCE = "/usr/share/audacious/Skins/Refugee"


def typical_skin(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(SOURCE)):
            z.write(os.path.join(SOURCE, name), name)
    return path


def timed(exe, skin, work, env):
    home = tempfile.mkdtemp(dir=work)
    run_env = dict(env, **private_home_env(home))
    start = time.monotonic()
    out = subprocess.run([exe, "--use-skin", skin], env=run_env, capture_output=True)
    elapsed = time.monotonic() - start
    shutil.rmtree(home, ignore_errors=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.decode("utf-8", "replace"))
    return elapsed


def main(argv):
    build = os.path.abspath(argv[1] if len(argv) > 1 else "build")
    runs = int(argv[argv.index("--runs") + 1]) if "--runs" in argv else 21
    exe = os.path.join(build, "kvvelmoria")
    work = tempfile.mkdtemp(prefix="kv-bench-useskin-")
    bus = SessionBus()
    try:
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address, LANG="C.UTF-8")
        env.pop("DISPLAY", None)
        cases = {"typical skin (Refugee.wsz)": typical_skin(os.path.join(work, "Refugee.wsz"))}
        quirks = os.path.join(work, "cases")
        os.makedirs(quirks)
        subprocess.run([os.path.join(build, "tests", "support", "kvskinquirks"), quirks], check=True)
        cases["pack of two skins (皮肤合集.zip)"] = os.path.join(quirks, "皮肤合集.zip")
        cases["early skin, completed (early.wsz)"] = os.path.join(quirks, "early.wsz")
        cases["RAR 5 (skin5.rar)"] = os.path.join(quirks, "skin5.rar")
        print(f"kvvelmoria --use-skin, {runs} runs each, wall clock of the whole process")
        for label, skin in cases.items():
            timed(exe, skin, work, env)  # the first run fills the page cache
            times = sorted(timed(exe, skin, work, env) * 1000 for _ in range(runs))
            print(f"  {label}: median {statistics.median(times):.1f} ms "
                  f"(min {times[0]:.1f}, max {times[-1]:.1f})")
    finally:
        bus.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
