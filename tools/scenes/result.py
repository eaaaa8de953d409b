"""The run-end result panel "GameOver" of the battle scene."""
from common import (CREAM, GOLD, action, button, column, deco, img, label, list_view, modal, node,
                    text)


def result_panel(extra=()):
    box = node("Box", [40, 200, 640, 920], [img("Img/Ui/panel")], [
        node("Icon", [260, 30, 120, 120], [deco("Img/Ui/ico_battle")])])
    # Title and lines sit directly under the panel: the run end writes them by these names.
    lines = column(3, 100, 470, 520, 50, gap=4)
    return modal("GameOver", [
        box,
        text("Top", [40, 390, 640, 80], "失败", 52, GOLD, bold=True),
        *[text("Text%d" % i, rect, "", 30, colour)
          for i, (colour, rect) in enumerate(zip((CREAM, "#FFE9A8", "#B8F28A"), lines), 1)],
        # Loot a full backpack could not take, and the gold it fetched instead.
        text("Sold", [60, 630, 600, 36], "", 22, "#FFB36B"),
        text("LootTitle", [100, 670, 520, 40], "战利品", 24, "#C9B48A"),
        node("Loot", [80, 715, 560, 280],
             [{"component": "Grid", "cell_w": 112, "cell_h": 136, "spacing_x": 0,
               "spacing_y": 4, "columns": 5},
              list_view("Run/Loot", page_size=21, columns=5)]),
        node("Btns", [40, 1010, 640, 90], [], [
            button("Btn1", [200, 0, 240, 84], "返回主页", [action("HomeMenu", "Home")],
                   size=32)]), *extra])


def result_prefabs():
    # One piece of loot: a frame by quality, its picture and a count for materials and fragments.
    # Its name underneath, in the colour of its quality.
    loot = node("Loot", [0, 0, 104, 104], [img("Img/Bg/EquipBg/1")], [
        node("Image", [10, 10, 84, 84], [deco("Img/Bg/Equip/1")]),
        node("Num", [52, 70, 50, 32], [label("", 22, "#FFFFFF", 2)]),
        # On a dark plate of its own: the quality colours lie over frames of every colour.
        node("Name", [-4, 106, 112, 26], [deco(tint="#0C0906F0", radius=6),
                                         label("", 16, CREAM, 1, bold=True)])])
    return {"Run/Loot": loot}
