"""The run-end result panel "GameOver" of the battle scene."""
from scenes.common import *  # noqa: F401,F403


def result_panel():
    return node("GameOver", [0, 0, 720, 1280], [], shown=False)
