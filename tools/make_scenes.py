#!/usr/bin/env python3
"""Writes the scene and template files under data/Scenes and data/Prefabs.

The files are data the engine reads; the layout lives in tools/scenes/, one module per scene.
Run it from anywhere: python3 tools/make_scenes.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True

from scenes import battle, home, login, prefabs  # noqa: E402
from scenes.common import DATA  # noqa: E402


def write(path, doc):
    full = os.path.join(DATA, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    write("Scenes/AttHome.json", home.home_scene())
    write("Scenes/HomeLogin.json", login.login_scene())
    write("Scenes/Att.json", battle.battle_scene())
    for name, doc in prefabs.prefabs().items():
        write("Prefabs/" + name + ".json", doc)


if __name__ == "__main__":
    main()
