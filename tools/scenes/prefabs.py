"""Templates copied by Tool.LoadByName ("Prefabs/<name>")."""
from scenes import kit, levels, result
from scenes.common import *  # noqa: F401,F403

def prefabs():
    equip = node("Equip", [0, 0, 200, 200], [{"component": "DelTransform"}], [
        node("Eq", [40, 8, 120, 120],
             [img("Img/Bg/EquipBg/1"), {"component": "Button"}, {"component": "Equip"}], [
            node("Image", [12, 12, 96, 96], [deco("Img/Bg/Equip/1")]),
            node("LvNum", [72, 2, 46, 28], [deco(tint="#1A1410D0", radius=8),
                                            label("", 20, "#FFD966"),
                                            {"component": "PublicText"}], shown=False)]),
        button("Btn", [45, 138, 110, 48], "强化", [action("Equip", "DesUpEquip")],
               "Img/Ui/button_green", 22, shown=False)])
    back = node("Back", [0, 0, 112, 112],
                [{"component": "DelTransform"}, img("Img/Bg/EquipBg/1"), {"component": "Button"},
                 {"component": "Equip"}],
                [node("Image", [10, 10, 92, 92], [deco("Img/Ui/ico_lock")], shown=False)])
    prompt = node("Prompt", [90, 560, 540, 130],
                  [deco(tint=DARK, radius=18, border="#C9A45CFF", border_width=2)],
                  [text("Text", [20, 10, 500, 110], "", 28, CREAM, wrap=True)], shown=False)
    load = node("Load", [0, 0, 720, 1280], [img(tint="#00000099")],
                [text("Text", [160, 600, 400, 80], "加载中……", 30)], shown=False)
    return {"Home/Equip": equip, "Home/Back": back, "Prompt": prompt, "Load": load,
            **levels.level_prefabs(), **result.result_prefabs(), **kit.kit_prefabs()}
