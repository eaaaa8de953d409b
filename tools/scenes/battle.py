"""The battle scene "Att"."""
from scenes import result
from scenes.common import *  # noqa: F401,F403

def battle_scene():
    top = node("TopBtn", [0, 0, 720, 120], [deco("Img/Ui/topbar")],
               [currency("Masonry", 14, "Img/Ui/masonry")])
    return {"root": node("Att", [0, 0, 720, 1280], [], [
        node("Bg", [0, 0, 720, 1280], [deco("Img/Ui/bg_battle")]),
        shared_services([top]),
        text("Info", [60, 600, 600, 80], "战斗准备中……", 30),
        result.result_panel(), {"prefab": "Prompt"}, {"prefab": "Load"}])}
