#!/usr/bin/env python3
"""Produces every scene and template file under data/Scenes and data/Prefabs.

The layout lives in tools/scenes/, one module per scene with its templates; the JSON files are
its output and are not edited by hand. Run from anywhere:

  python3 tools/make_scenes.py           writes the files, removes those no module produces
  python3 tools/make_scenes.py --check   writes nothing; lists each file that differs, is missing
                                         or is extra, and exits 1 when there is one
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenes"))

import battle  # noqa: E402
import common  # noqa: E402
import home  # noqa: E402
import login  # noqa: E402
import output  # noqa: E402
import prefabs  # noqa: E402

MODULES = (home, login, battle, prefabs)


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
