#!/usr/bin/env python3
"""Every folder includes only itself and folders in the layers below it, and only the
window's host and its rooms include SDL or X11.

The layers, lowest first; folders on one line stand side by side and include none of each
other. docs/architecture.md draws the same list and says what each folder holds. A folder of
the source tree that is not in the list, or an include of one, fails the test, so a new
folder must take its place here first.
"""
import pathlib
import re
import sys

LAYERS = [
    ["platform", "digest"],
    ["pictures"],
    ["match"],
    ["flow"],
    ["input"],
    ["devices/keys", "devices/video"],
    ["devices/files"],
    ["gif"],
    ["log"],
    ["players"],
    ["net"],
    ["net/sockets", "art", "meet"],
    ["hosts/common", "hosts/paced", "hosts/ahead"],
    ["hosts/sdl/waiting", "hosts/sdl/keys"],
    ["hosts/sdl/drawing"],
    ["hosts/sdl/features"],
    ["hosts/virtual", "hosts/sdl", "hosts/web"],
    ["hosts/sdl/program", "meet/program"],
    ["tools"],
]
# Above every layer: they may include anything, and nothing includes them.
TOP = ["tests", "bench", "fuzz"]

RANK = {folder: rank for rank, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Only the window's host and its rooms know SDL and X11; the game, the devices and the other
# hosts stay free of them.
WINDOW_SYSTEM = re.compile(r'^\s*#\s*include\s+<(SDL[^>]*|X11/[^>]*)>', re.M)


def folder_of(path):
    """The deepest listed folder that holds `path` (a path relative to the root)."""
    parts = pathlib.PurePosixPath(path).parts[:-1]
    for n in range(len(parts), 0, -1):
        name = "/".join(parts[:n])
        if name in RANK or name in TOP:
            return name
    return None


def main(root):
    root = pathlib.Path(root)
    faults = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        if relative.startswith(("build", ".")):
            continue
        home = folder_of(relative)
        if home is None:
            faults.append(f"{relative}: its folder has no layer")
            continue
        if home in TOP:
            continue
        text = source.read_text(errors="replace")
        if home != "hosts/sdl" and not home.startswith("hosts/sdl/"):
            for included in WINDOW_SYSTEM.findall(text):
                faults.append(f"{relative}: includes <{included}>, which only hosts/sdl/ may")
        for included in INCLUDE.findall(text):
            if "/" not in included:
                continue
            target = folder_of(included)
            if target is None or target in TOP:
                faults.append(f"{relative}: includes {included}, which is in no layer")
            elif target != home and RANK[target] >= RANK[home]:
                where = "beside" if RANK[target] == RANK[home] else "above"
                faults.append(f"{relative}: includes {included}, {where} {home}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
