#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up benchmark: the panel against a bare Qt WebEngine view (kvbaseline) and a bare Qt
Widgets window (kvbarewindow).

Runs the three programs alternately (A B C A B C ...) on the current display against the demo
site on 127.0.0.1, each run with a fresh home, runtime folder and session bus, and prints the
medians of:

- window: process start to the first MapNotify of a normal top-level window of the process,
  as xev on the root window reports it;
- loaded: process start to the first loadFinished of the page, printed by the program itself
  ("kvtrace loaded ..." on stderr: the panel only in builds with -DKV_STARTUP_TRACE=ON);
- peak RSS and peak PSS: /proc/PID/smaps_rollup of every process in the program's tree
  (browser, zygotes, renderer, GPU and utility processes), summed per sample; the peak of the
  sums from start until SETTLE seconds after the page has loaded.

The bare window has no page: its run ends as soon as its window is mapped, and its memory is
the peak until then.

With --mappings it also reads /proc/PID/smaps of each process at the end of each run and
prints where the PSS goes per kind of process and kind of mapping (libraries' code and data,
anonymous memory, heap, fonts, shared memory, ...); as root also the tree's distinct pages,
which other engines running at the same time do not lower as they lower PSS.

Usage: bench/startup.py --build DIR [--pairs N] [--warmup N] [--settle S] [--warm-profile] [--mappings]
Needs DISPLAY; scripts/bench starts its own Xvfb. Standard library, xev and xdotool only.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "paneldriver"))
from paneldriver import (DemoSite, SessionBus, private_home_env, proc_read, proc_stat_fields, process_kind,  # noqa: E402
                         stop_child)

# Goals of the panel's figures, as ratios to the program named second; a figure compared
# without a goal is printed for information.
GOALS = {("window", "barewindow"): 1.25, ("loaded", "baseline"): 0.5, ("pss", "baseline"): 0.6}

# What the programs are called in the report.
TITLES = {"panel": "panel", "baseline": "engine baseline", "barewindow": "bare window"}

# The panel's start-up trace marks the benchmark knows, each with the phase that ends there.
# Every other mark in the trace is printed too, in the order it came.
PHASES = [
    ("main", "exec and loading the libraries"),
    ("prepared", "command line, bus probe, instance guard and component's bus connection started"),
    ("application", "QApplication (display connection, platform)"),
    ("window-built", "translations, window, buttons"),
    ("shown", "navigation request, instance guard, announcement, show"),
    ("paint", "to the window's first paint"),
    ("browser-module", "loading the browser module (engine libraries)"),
    ("profile-begin", "to the engine's creation (queued after the paint)"),
    ("profile-ready", "profile: engine start-up, profile load"),
    ("page-ready", "page"),
    ("view-ready", "view"),
    ("engine", "view shown, find bar"),
    ("load-started", "navigation sent to the engine"),
    ("response", "renderer start and network: request to the answer"),
    ("frame", "first layout and frame in the pane"),
    ("loaded", "to loadFinished"),
]

CLOCK_TICK_MS = 1000 / os.sysconf("SC_CLK_TCK")


class MapWatcher:
    """Windows mapped anywhere on the display, with the time each MapNotify was read."""

    _detail = re.compile(r"event (0x[0-9a-f]+), window (0x[0-9a-f]+), override (YES|NO)")

    def __init__(self):
        # Line-buffered, so each event reaches us as it happens.
        self.proc = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                     stdout=subprocess.PIPE, text=True)
        self.events = []
        self.owners = {}  # (time, window) -> the pid xdotool gave for that map
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        time.sleep(0.5)
        if self.proc.poll() is not None:
            raise RuntimeError("xev could not watch the display")

    def _read(self):
        stamp = None
        for line in self.proc.stdout:
            if line.startswith("MapNotify event"):
                stamp = time.monotonic()
            elif stamp is not None:
                m = self._detail.search(line)
                if m:
                    with self.changed:
                        self.events.append((stamp, int(m.group(2), 16), m.group(3) == "YES"))
                        self.changed.notify_all()
                stamp = None

    def first_map(self, pid, since):
        with self.changed:
            candidates = [(t, w) for t, w, override in self.events if t >= since and not override]
        for event in sorted(candidates):
            if event not in self.owners:
                out = subprocess.run(["xdotool", "getwindowpid", str(event[1])], capture_output=True, text=True)
                owner = out.stdout.strip()
                if not owner:
                    # The window may be gone already, or not have its _NET_WM_PID yet: ask again
                    # next time while its process runs.
                    continue
                self.owners[event] = owner
            if self.owners[event] == str(pid):
                return event[0]
        return None

    def count(self):
        with self.changed:
            return len(self.events)

    def wait(self, seen, timeout):
        """Waits up to timeout s for a map after the first seen ones; the number of maps now."""
        with self.changed:
            self.changed.wait_for(lambda: len(self.events) > seen, timeout)
            return len(self.events)

    def stop(self):
        stop_child(self.proc, 5)


def process_tree(root):
    """The process and its descendants, found through each thread's list of children."""
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            todo.extend(int(c) for c in (proc_read(pid, f"task/{tid}/children") or "").split())
    return tree


def mapping_kind(name, perms):
    """What a mapping of /proc/PID/smaps holds, by its name and permissions."""
    base = os.path.basename(name)
    if not name:
        return "anonymous (V8, PartitionAlloc, malloc arenas)"
    if name == "[heap]":
        return "malloc heap ([heap])"
    if name.startswith("[") or name.startswith("/SYSV"):
        return "stacks, vdso, other"
    if name.startswith("/dev/shm") or name.startswith("/memfd:") or "(deleted)" in name:
        return "shared memory"
    if ".so" in base:
        code = "x" in perms
        if base.startswith("libQt6WebEngineCore"):
            return "libQt6WebEngineCore " + ("code" if code else "data")
        if base.startswith("libQt6"):
            return "other Qt libraries " + ("code" if code else "data")
        return "other libraries " + ("code" if code else "data")
    if base == "icudtl.dat":
        return "icudtl.dat"
    if base.endswith(".pak"):
        return ".pak resources"
    if base.endswith(".bin") and "v8" in base:
        return "V8 snapshot"
    if re.search(r"\.(ttf|otf|ttc|pfb|pcf|pcf\.gz)$", base, re.I):
        return "fonts"
    if base.startswith("kvvelmoria") or base == "kvbaseline" or base == "QtWebEngineProcess":
        return "program"
    return "other files"


def mappings(pid):
    """Pss in KiB per kind of mapping of one process, or None when it is gone."""
    text = proc_read(pid, "smaps")
    if text is None:
        return None
    kinds, kind = {}, None
    for line in text.splitlines():
        head = re.match(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$", line)
        if head:
            kind = mapping_kind(head.group(2).strip(), head.group(1))
        elif line.startswith("Pss:") and kind is not None:
            kinds[kind] = kinds.get(kind, 0) + int(line.split()[1])
    return kinds


def tree_pages(pids):
    """KiB of distinct physical pages mapped by the processes of the tree (root only).

    PSS divides a page among every process on the machine that maps it, so another engine
    running at the same time lowers it; the tree's distinct pages do not depend on that."""
    frames = set()
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps") as f:
                text = f.read()
            pagemap = open(f"/proc/{pid}/pagemap", "rb")
        except OSError:
            continue
        with pagemap:
            ranges, current = [], None
            for line in text.splitlines():
                head = re.match(r"^([0-9a-f]+)-([0-9a-f]+) ", line)
                if head:
                    current = (int(head.group(1), 16), int(head.group(2), 16))
                elif line.startswith("Rss:") and current and int(line.split()[1]) > 0:
                    ranges.append(current)
            for begin, end in ranges:
                pagemap.seek(begin // 4096 * 8)
                data = pagemap.read((end - begin) // 4096 * 8)
                for (entry,) in struct.iter_unpack("<Q", data):
                    if entry >> 63 and entry & ((1 << 55) - 1):
                        frames.add(entry & ((1 << 55) - 1))
    return len(frames) * 4 if frames else None


def memory(pids):
    """Summed RSS and PSS in KiB over the processes that still exist, and each one's (RSS, PSS)."""
    rss = pss = counted = 0
    each = {}
    for pid in pids:
        text = proc_read(pid, "smaps_rollup")
        if text is None:
            continue
        fields = dict(re.findall(r"^(Rss|Pss):\s+(\d+) kB", text, re.M))
        if "Rss" in fields:
            each[pid] = (int(fields["Rss"]), int(fields.get("Pss", 0)))
            rss += each[pid][0]
            pss += each[pid][1]
            counted += 1
    return rss, pss, counted, each


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.programs = {"panel": os.path.join(self.build, "kvvelmoria"),
                         "baseline": os.path.join(self.build, "bench", "kvbaseline"),
                         "barewindow": os.path.join(self.build, "bench", "kvbarewindow")}
        self.conf = os.path.join(self.build, "session.conf")
        for path in [*self.programs.values(), self.conf]:
            if not os.path.exists(path):
                raise SystemExit(f"missing {path}: build with -DKV_STARTUP_TRACE=ON (scripts/bench does)")
        self.tmp = tempfile.mkdtemp(prefix="kvbench-")
        self.site = DemoSite()
        self.maps = MapWatcher()
        self.results = {name: [] for name in self.programs}

    def close(self):
        self.maps.stop()
        self.site.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def home_for(self, name, run):
        if self.args.warm_profile:
            return os.path.join(self.tmp, f"home-{name}")
        return os.path.join(self.tmp, f"run-{run}-{name}", "home")

    def run_once(self, name, run):
        home = self.home_for(name, run)
        env = dict(os.environ)
        env.pop("QTWEBENGINE_REMOTE_DEBUGGING", None)
        env.update(private_home_env(home))
        runtime = os.path.join(self.tmp, f"runtime-{run}-{name}")
        os.makedirs(runtime, mode=0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        log = os.path.join(runtime, "launches.log")
        bus = SessionBus(self.conf, dict(env, KVNOTIFY_LOG=log))
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        flags = self.site.host_rules()
        extra = {"panel": self.args.panel_flags, "baseline": self.args.baseline_flags}.get(name)
        if extra:
            flags += " " + extra
        for item in (self.args.panel_env if name == "panel" else []):
            key, _, value = item.partition("=")
            env[key] = value
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = flags
        if os.getuid() == 0:
            # Chromium's sandbox cannot run as root; both engine programs run without it then.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        time.sleep(self.args.pause)

        loaded = {}
        marks = {}
        stderr_tail = []
        start = time.monotonic()
        proc = subprocess.Popen([self.programs[name]], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, start_new_session=True)

        def read_stderr():
            for line in proc.stderr:
                parts = line.split()
                if len(parts) == 4 and parts[0] == "kvtrace" and parts[1] == "loaded" and not loaded:
                    marks.setdefault("loaded", int(parts[3]) / 1e9)
                    loaded.update(ok=parts[2] == "ok", at=int(parts[3]) / 1e9)
                elif len(parts) == 3 and parts[0] == "kvtrace" and parts[2].isdigit():
                    marks.setdefault(parts[1], int(parts[2]) / 1e9)
                else:
                    stderr_tail.append(line.rstrip())
                    del stderr_tail[:-20]

        reader = threading.Thread(target=read_stderr, daemon=True)
        reader.start()

        # The bare window has no page: its run ends with its map.
        has_page = name != "barewindow"
        maps_seen = self.maps.count()
        mapped = None
        peak_rss = peak_pss = peak_procs = 0
        seen = set()
        kinds, started, cpu = {}, {}, {}
        kind_peak = {}
        per_mapping = {}
        distinct = None
        failure = None
        while True:
            if not has_page:
                # Looked for before the sample, so the last sample is one after the map.
                mapped = self.maps.first_map(proc.pid, start)
            pids = process_tree(proc.pid)
            seen.update(pids)
            rss, pss, counted, each = memory(pids)
            peak_rss, peak_pss = max(peak_rss, rss), max(peak_pss, pss)
            peak_procs = max(peak_procs, counted)
            # Per kind of process: peak of the kind's summed figures, start and CPU time.
            per_kind = {}
            for pid, (r, p) in each.items():
                # Read each time: a helper is a fork of its parent until it has started, and
                # a zygote's fork takes its own title (--type=renderer ...) a moment later.
                kinds[pid] = "browser" if pid == proc.pid else process_kind(pid)
                fields = proc_stat_fields(pid)
                if fields:
                    started[pid] = int(fields[19])
                    cpu[pid] = int(fields[11]) + int(fields[12])
                k = per_kind.setdefault(kinds[pid], [0, 0, 0])
                k[0] += r
                k[1] += p
                k[2] += 1
            for kind, (r, p, n) in per_kind.items():
                old = kind_peak.get(kind, (0, 0, 0))
                kind_peak[kind] = (max(old[0], r), max(old[1], p), max(old[2], n))
            now = time.monotonic()
            if has_page and loaded and now >= loaded["at"] + self.args.settle:
                if self.args.mappings:
                    distinct = tree_pages(pids) if os.getuid() == 0 else None
                    for pid in pids:
                        kinds_of_maps = mappings(pid)
                        if kinds_of_maps is None:
                            continue
                        mine = per_mapping.setdefault(kinds.get(pid, "browser"), {})
                        for k, v in kinds_of_maps.items():
                            mine[k] = mine.get(k, 0) + v
                break
            if mapped is not None:
                break
            if proc.poll() is not None:
                failure = f"ended with {proc.returncode}"
                break
            if now - start > self.args.timeout:
                failure = "timed out"
                break
            if has_page:
                time.sleep(self.args.interval)
            else:
                maps_seen = self.maps.wait(maps_seen, self.args.interval)

        if has_page and failure is None:
            mapped = self.maps.first_map(proc.pid, start)
        self.stop(proc, seen)
        bus.stop()
        notified = os.path.exists(log) and os.path.getsize(log) > 0
        shutil.rmtree(runtime, ignore_errors=True)
        if not self.args.warm_profile:
            shutil.rmtree(os.path.dirname(home), ignore_errors=True)
        if failure is None and has_page and not loaded.get("ok"):
            failure = "the page did not load" if loaded else "no load trace (is KV_STARTUP_TRACE on?)"
        if failure is None and mapped is None:
            failure = "no window was mapped"
        if failure:
            raise RuntimeError(f"{name} run {run}: {failure}\n" + "\n".join(stderr_tail))
        root_start = started.get(proc.pid)
        breakdown = {}
        for pid, kind in kinds.items():
            b = breakdown.setdefault(kind, {"count": 0, "cpu": 0.0, "start": None})
            b["count"] += 1
            b["cpu"] += cpu.get(pid, 0) * CLOCK_TICK_MS
            if pid in started and root_start is not None:
                at = (started[pid] - root_start) * CLOCK_TICK_MS
                b["start"] = at if b["start"] is None else min(b["start"], at)
        for kind, (r, p, n) in kind_peak.items():
            breakdown.setdefault(kind, {"count": 0, "cpu": 0.0, "start": None}).update(rss=r / 1024, pss=p / 1024)
        return {"window": (mapped - start) * 1000,
                "loaded": (loaded["at"] - start) * 1000 if has_page else None,
                "rss": peak_rss / 1024, "pss": peak_pss / 1024, "procs": peak_procs, "notified": notified,
                "marks": {k: (v - start) * 1000 for k, v in marks.items()}, "breakdown": breakdown,
                "mappings": per_mapping, "distinct": distinct / 1024 if distinct else None}

    @staticmethod
    def stop(proc, pids):
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        # The engine's helpers leave on their own once the browser process is gone.
        deadline = time.monotonic() + 10
        while True:
            alive = [p for p in pids if os.path.exists(f"/proc/{p}") and not zombie(p)]
            if not alive:
                return
            if time.monotonic() > deadline:
                for p in alive:
                    try:
                        os.kill(p, signal.SIGKILL)
                    except OSError:
                        pass
                return
            time.sleep(0.05)

    def run(self):
        order = ["panel", "baseline", "barewindow"]
        total = self.args.warmup + self.args.pairs
        for run in range(total):
            warm = run < self.args.warmup
            for name in order:
                r = self.run_once(name, run)
                label = "warm-up" if warm else f"round {run - self.args.warmup + 1}"
                loaded = "      —   " if r["loaded"] is None else f"{r['loaded']:7.1f} ms"
                print(f"{label:8} {name:10} window {r['window']:7.1f} ms  loaded {loaded}  "
                      f"RSS {r['rss']:6.1f} MiB  PSS {r['pss']:6.1f} MiB  processes {r['procs']}"
                      + (f"  distinct {r['distinct']:6.1f} MiB" if r["distinct"] else "")
                      + ("  notified" if r["notified"] else ""), flush=True)
                if not warm:
                    self.results[name].append(r)

    def median(self, program, key):
        return statistics.median(r[key] for r in self.results[program])

    def report(self):
        # (figure, title, unit, program the panel is compared with)
        rows = [("window", "window on screen", "ms", "barewindow"),
                ("window", "window on screen", "ms", "baseline"),
                ("loaded", "product page loaded", "ms", "baseline"),
                ("rss", "peak RSS, process tree", "MiB", "baseline"),
                ("pss", "peak PSS, process tree", "MiB", "baseline")]
        print()
        print(f"medians of {self.args.pairs} rounds (panel, engine baseline, bare window alternating)"
              + ("; warm profile" if self.args.warm_profile else "; fresh profile each run"))
        print(f"{'figure':30} {'panel':>8}  {'against':16} {'its':>8} {'ratio':>6}  goal")
        table = []
        for key, title, unit, other in rows:
            p = self.median("panel", key)
            o = self.median(other, key)
            ratio = p / o
            goal = GOALS.get((key, other))
            verdict = "(no goal)" if goal is None else (f"<= {goal:.2f}  met" if ratio <= goal
                                                        else f"<= {goal:.2f}  MISSED by {ratio - goal:.2f}")
            print(f"{title + ' (' + unit + ')':30} {p:8.1f}  {TITLES[other]:16} {o:8.1f} {ratio:6.2f}  {verdict}")
            table.append((title, unit, p, TITLES[other], o, ratio, goal))
        bare_rss, bare_pss = self.median("barewindow", "rss"), self.median("barewindow", "pss")
        print(f"bare window until its map: peak RSS {bare_rss:.1f} MiB, PSS {bare_pss:.1f} MiB (no goal)")
        self.report_breakdown()
        if self.args.markdown:
            print()
            print("| Figure | Panel | Against | Panel/other | Goal |")
            print("|---|---:|---:|---:|---|")
            for title, unit, p, other, o, ratio, goal in table:
                g = "" if goal is None else f"≤ {goal:.2f} ({'met' if ratio <= goal else 'missed'})"
                print(f"| {title} | {p:.0f} {unit} | {other}: {o:.0f} {unit} | {ratio:.2f} | {g} |")
            print(f"| peak RSS / PSS, bare window until its map | | {bare_rss:.0f} / {bare_pss:.0f} MiB | | |")

    def mark_names(self, program):
        """Every trace mark of the program's runs, in time order (medians); the known ones
        keep their order among themselves where their medians tie."""
        known = [name for name, _ in PHASES]
        names = []
        for r in self.results[program]:
            names += [n for n in r["marks"] if n not in names]

        def when(name):
            return (statistics.median(r["marks"][name] for r in self.results[program] if name in r["marks"]),
                    known.index(name) if name in known else len(known))
        return sorted(names, key=when)

    def report_breakdown(self):
        print()
        print("where the panel's time goes (medians, ms from process start; window on screen "
              f"{self.median('panel', 'window'):.0f} ms)")
        print(f"{'phase ends at':16} {'at':>7} {'takes':>7}  what")
        described = dict(PHASES)
        for name in self.mark_names("panel"):
            at = statistics.median(r["marks"][name] for r in self.results["panel"] if name in r["marks"])
            # Each phase's own median, so the column does not depend on the others' spread.
            # From the latest event before it in that run (the first frame may come after
            # loadFinished).
            spans = []
            for r in self.results["panel"]:
                m = r["marks"]
                if name in m:
                    spans.append(m[name] - max([t for t in m.values() if t < m[name]], default=0.0))
            print(f"{name:16} {at:7.0f} {statistics.median(spans):7.0f}  "
                  + described.get(name, "(a mark this benchmark does not describe yet)"))
        bare = []
        for name in self.mark_names("barewindow"):
            at = statistics.median(r["marks"][name] for r in self.results["barewindow"] if name in r["marks"])
            bare.append(f"{name} {at:.0f}")
        print(f"bare window (medians, ms from process start): {', '.join(bare)}, "
              f"on screen {self.median('barewindow', 'window'):.0f}")
        for program in ("panel", "baseline"):
            print()
            print(f"{TITLES[program]}: per kind of process (medians: peak of the kind's sum; CPU until the "
                  "last sample; start after the program's)")
            print(f"{'process':22} {'count':>5} {'start ms':>9} {'CPU ms':>8} {'RSS MiB':>8} {'PSS MiB':>8}")
            kinds = []
            for r in self.results[program]:
                kinds += [k for k in r["breakdown"] if k not in kinds]
            for kind in kinds:
                rows = [r["breakdown"][kind] for r in self.results[program] if kind in r["breakdown"]]

                def med(key):
                    values = [row[key] for row in rows if row.get(key) is not None]
                    return statistics.median(values) if values else float("nan")
                print(f"{kind:22} {med('count'):5.0f} {med('start'):9.0f} {med('cpu'):8.0f} "
                      f"{med('rss'):8.1f} {med('pss'):8.1f}")
        if self.args.mappings:
            self.report_mappings()

    def report_mappings(self):
        for program in ("panel", "baseline"):
            runs = [r["mappings"] for r in self.results[program]]
            procs = []
            for r in runs:
                procs += [k for k in r if k not in procs]
            maps = []
            for r in runs:
                for p in r.values():
                    maps += [k for k in p if k not in maps]
            print()
            distinct = [r["distinct"] for r in self.results[program] if r["distinct"]]
            if distinct:
                print()
                print(f"{program}: distinct pages of the tree at the end (medians): {statistics.median(distinct):.1f} MiB")
            print(f"{program}: PSS MiB by kind of mapping, {self.args.settle:g} s after the page has loaded (medians)")
            print(f"{'mapping':48}" + "".join(f" {p[:10]:>10}" for p in procs) + f" {'all':>8}")
            rows = []
            for m in maps:
                cells = [statistics.median(r.get(p, {}).get(m, 0) for r in runs) / 1024 for p in procs]
                rows.append((sum(cells), m, cells))
            for total, m, cells in sorted(rows, reverse=True):
                print(f"{m:48}" + "".join(f" {c:10.1f}" for c in cells) + f" {total:8.1f}")


def zombie(pid):
    fields = proc_stat_fields(pid)
    return bool(fields) and fields[0] == "Z"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder configured with -DKV_STARTUP_TRACE=ON")
    parser.add_argument("--pairs", type=int, default=7,
                        help="measured rounds of panel, baseline and bare window (default 7)")
    parser.add_argument("--warmup", type=int, default=1, help="rounds run first and not counted (default 1)")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds to keep sampling memory after the page has loaded (default 2)")
    # Reading smaps_rollup walks the page tables: about 13 ms of CPU per sample of a tree here.
    parser.add_argument("--interval", type=float, default=0.1, help="memory sampling interval in s (default 0.1)")
    parser.add_argument("--pause", type=float, default=0.5, help="idle seconds before each run")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--warm-profile", action="store_true",
                        help="each program keeps its home (and profile) from run to run")
    parser.add_argument("--panel-flags", default="", help="extra Chromium switches for the panel only")
    parser.add_argument("--panel-env", action="append", default=[], metavar="NAME=VALUE",
                        help="extra environment for the panel only, for trying settings")
    parser.add_argument("--baseline-flags", default="", help="extra Chromium switches for the baseline only")
    parser.add_argument("--mappings", action="store_true",
                        help="at the end of each run, also read /proc/PID/smaps and print PSS by kind of mapping")
    parser.add_argument("--markdown", action="store_true", help="also print the table as Markdown")
    args = parser.parse_args()
    if args.pairs < 1:
        parser.error("--pairs must be at least 1")
    if not os.environ.get("DISPLAY"):
        raise SystemExit("no DISPLAY: run through scripts/bench")

    bench = Bench(args)
    try:
        bench.run()
        bench.report()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
