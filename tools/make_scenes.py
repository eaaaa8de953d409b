#!/usr/bin/env python3
"""Produces every scene and template file under data/Scenes and data/Prefabs, and the panels'
tap actions data/Settings/actions.json.

The layout lives in tools/scenes/, one module per scene with its templates; the JSON files are
its output and are not edited by hand. Run from anywhere:

  python3 tools/make_scenes.py           writes the files, removes those no module produces
  python3 tools/make_scenes.py --check   writes nothing; lists each file that differs, is missing
                                         or is extra, and exits 1 when there is one
"""
import glob
import importlib
import os
import sys

sys.dont_write_bytecode = True
SCENES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenes")
sys.path.insert(0, SCENES)

import common  # noqa: E402
import output  # noqa: E402

# Every module with a files() makes its own files: a new panel's module needs no entry here.
MODULES = [m for m in (importlib.import_module(os.path.basename(f)[:-3])
                       for f in sorted(glob.glob(os.path.join(SCENES, "*.py"))))
           if hasattr(m, "files")]


def produced():
    docs = {"Settings/actions.json": common.action_table()}
    for module in MODULES:
        for path, doc in module.files().items():
            if path in docs:
                raise SystemExit(f"{path} is produced by two modules")
            docs[path] = doc
    return docs


if __name__ == "__main__":
    sys.exit(output.main(produced(), complete=True, command="python3 tools/make_scenes.py"))
