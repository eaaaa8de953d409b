"""Writes generated scene and template files, or checks that the committed ones match."""
import glob
import json
import os
import sys

from common import DATA

FOLDERS = ("Scenes", "Prefabs")


def render(doc):
    return json.dumps(doc, ensure_ascii=False, indent=1) + "\n"


def committed():
    """Every scene and template file in the data folder, as paths relative to it."""
    found = set()
    for folder in FOLDERS:
        for full in glob.glob(os.path.join(DATA, folder, "**", "*.json"), recursive=True):
            found.add(os.path.relpath(full, DATA).replace(os.sep, "/"))
    return found


def read(path):
    try:
        with open(os.path.join(DATA, path), encoding="utf-8", newline="") as f:
            return f.read()
    except FileNotFoundError:
        return None


def differences(docs, complete):
    """(state, path) for each file that is not what `docs` produce; extras only when `complete`."""
    out = []
    for path in sorted(docs):
        text = read(path)
        if text is None:
            out.append(("missing", path))
        elif text != render(docs[path]):
            out.append(("differs", path))
    if complete:
        out += [("extra", path) for path in sorted(committed() - set(docs))]
    return out


def write(docs, complete):
    for state, path in differences(docs, complete):
        full = os.path.join(DATA, path)
        if state == "extra":
            os.remove(full)
            # A template folder left empty by a rename goes too.
            folder = os.path.dirname(full)
            while os.path.basename(folder) not in FOLDERS and not os.listdir(folder):
                os.rmdir(folder)
                folder = os.path.dirname(folder)
            print("removed", path)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8", newline="\n") as f:
            f.write(render(docs[path]))
        print("wrote", path)


def check(docs, complete, command):
    found = differences(docs, complete)
    for state, path in found:
        print(f"{state}: data/{path}")
    if found:
        print(f"the scene files are not what tools/scenes/ produces: run {command}")
    return 1 if found else 0


def main(docs, complete=False, command=None):
    """Command line of a generator: no argument writes, --check only compares."""
    args = sys.argv[1:]
    if args not in ([], ["--check"]):
        print(f"usage: {sys.argv[0]} [--check]", file=sys.stderr)
        return 2
    if args:
        return check(docs, complete, command or "python3 " + sys.argv[0])
    write(docs, complete)
    return 0
