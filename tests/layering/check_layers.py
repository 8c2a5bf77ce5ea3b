#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a folder of src/ includes a folder it must not depend on.

Includes are rooted at src/ ("core/ports.h"); a bare name ("kvversion.h") is the including
file's own folder. Each folder may include itself, the folders listed for it and the single
interface headers listed for it. Every folder of src/ is a layer of its own: no layer lives in
another's folder.
"""
import pathlib
import re
import sys

# The layers, lowest first. system is the bottom: the operating system's calls every layer
# needs alike, below everything else. gui, the window, holds the browser pane's place and
# defines the interface the pane implements (gui/webpane.h); browser is the pane, a module of
# its own that includes of gui that interface alone (INTERFACES). app loads the module at run
# time: it includes nothing of it, so nothing points back up from gui or app to browser.
ALLOWED = {
    "system": set(),
    "settings": {"system"},
    "skins": {"system"},
    "skinpicture": {"skins", "system"},
    "thumbnailer": {"skinpicture", "skins", "system"},
    "core": {"settings", "system"},
    "platform": {"core", "settings", "system"},
    "gui": {"core", "settings", "skins", "skinpicture", "system"},
    "browser": {"core", "settings", "skins", "skinpicture", "system"},
    "notify": set(),
    "app": {"core", "settings", "skins", "skinpicture", "platform", "gui", "system"},
}
# Single headers of a layer that another layer may include besides ALLOWED: a host's interface
# that a module implements.
INTERFACES = {
    "browser": {"gui/webpane.h"},
}
# Generated headers that are not a folder of src/.
GENERATED = {"communityaddresses.h", "kvversion.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path, src):
    rel = path.parent.relative_to(src).as_posix()
    return rel


def target_folder(include, own):
    if "/" not in include:
        return None if include in GENERATED else own
    parts = include.split("/")[:-1]
    # The longest known folder the include starts with.
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in ALLOWED:
            return candidate
    return "/".join(parts)


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src").resolve()
    problems = [f"layer {name!r} lives inside another layer's folder" for name in ALLOWED if "/" in name]
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    if not files:
        problems.append(f"no sources under {src}")
    for path in files:
        own = folder_of(path, src)
        if own not in ALLOWED:
            problems.append(f"{path.relative_to(src)}: folder {own!r} has no layer")
            continue
        for include in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = target_folder(include, own)
            if target is None or target == own:
                continue
            if target not in ALLOWED[own] and include not in INTERFACES.get(own, ()):
                problems.append(f"{path.relative_to(src)}: {own} must not include {include}")
    for line in problems:
        print(line)
    print(f"{len(files)} files checked, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
