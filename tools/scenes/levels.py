"""The level, dungeon and secret-realm selection panels of the home scene."""
from scenes.common import *  # noqa: F401,F403


def level_panels():
    return node("Lv", [0, 0, 720, 1280], [], shown=False)
