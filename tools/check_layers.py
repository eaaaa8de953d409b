#!/usr/bin/env python3
"""Fails when a source file includes against the grain of the subsystem folders.

The grain (docs/architecture.md): each folder of src/ may include itself and the folders listed
for it, nothing else; SDL, libcurl and SQLite headers appear only in the platform layer.
Run: python3 tools/check_layers.py [SRC_DIR]
"""
import os
import re
import sys

ALLOWED = {
    "platform": {"platform"},
    "platform/sdl": {"platform", "platform/sdl"},
    "core": {"platform"},
    "server": {"platform", "core"},
    "items": {"platform", "core", "server"},
    "battle": {"platform", "core", "server", "items"},
    "skills": {"platform", "core", "server", "items", "battle"},
    "meta": {"platform", "core", "server", "items"},
    "app": {"platform", "platform/sdl", "core", "server", "items", "battle", "skills", "meta"},
}
# System headers of the libraries only the platform layer may touch.
PORT_HEADERS = {
    "platform": re.compile(r"^(curl/|sqlite3\.h)"),
    "platform/sdl": re.compile(r"^SDL"),
}
PORT_HEADER = re.compile(r"^(SDL|curl/|sqlite3\.h)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(rel):
    parts = rel.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def check(src):
    problems = []
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            here = folder_of(rel)
            if here not in ALLOWED:
                problems.append(f"{rel}: folder {here} is not in the grain")
                continue
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    if kind == '"':
                        there = folder_of(target)
                        if there != here and there not in ALLOWED[here]:
                            problems.append(f"{rel}:{number}: {here} may not include {target}")
                    elif PORT_HEADER.match(target):
                        port = PORT_HEADERS.get(here)
                        if not port or not port.match(target):
                            problems.append(f"{rel}:{number}: only the platform layer may include <{target}>")
    return problems


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    problems = check(os.path.abspath(src))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the grain (see docs/architecture.md)")
        return 1
    print("layers: every include follows the grain")
    return 0


if __name__ == "__main__":
    sys.exit(main())
