"""The details panel "EnemyDes" of the battle scene: an enemy's or a companion's picture, numbers
and skills, opened by an enemy's information button or a tap on a companion."""
from common import CREAM, GOLD, close_button, deco, img, label, list_view, modal, node, text

BOX = [40, 170, 640, 950]
ENTRY_W, ENTRY_H, ENTRY_GAP, ENTRIES = 580, 130, 8, 4


def stat(name, rect, icon, tint):
    return node(name, rect, [deco(tint="#0E0B08C0", radius=10)], [
        node("Icon", [6, 4, rect[3] - 8, rect[3] - 8], [deco(icon, tint)]),
        node("Num", [rect[3] + 2, 0, rect[2] - rect[3] - 8, rect[3]],
             [label("0", 26, "#FFFFFF", 0, bold=True)])])


def unit_des():
    x, y = BOX[0], BOX[1]
    list_h = ENTRIES * ENTRY_H + (ENTRIES - 1) * ENTRY_GAP
    return modal("EnemyDes", [
        node("Box", BOX, [img("Img/Ui/panel")]),
        node("Bg", [x + 30, y + 40, 200, 200], [deco("Img/Bg/EquipBg/1")], [
            node("Image", [8, 8, 184, 184], [deco("Img/Bg/Enemy/1")])]),
        node("Name", [x + 250, y + 44, 360, 52], [label("", 34, GOLD, 0, bold=True)]),
        node("Kind", [x + 250, y + 98, 360, 34], [label("", 22, "#C9B48A", 0)]),
        stat("Att", [x + 250, y + 146, 170, 48], "Img/Bg/ico/0", "#FF8A6A"),
        stat("Def", [x + 430, y + 146, 170, 48], "Img/Bg/ico/266", "#9CC8FF"),
        text("SkillTitle", [x + 30, y + 262, 580, 44], "技能", 28, GOLD, 0, bold=True),
        node("Skills", [x + 30, y + 312, ENTRY_W, list_h],
             [{"component": "Grid", "cell_w": ENTRY_W, "cell_h": ENTRY_H,
               "spacing_y": ENTRY_GAP, "columns": 1},
              list_view("Run/EnSkill", page_size=ENTRIES, row_h=ENTRY_H + ENTRY_GAP)]),
        text("None", [x + 30, y + 312, 580, 60], "没有技能", 24, "#9C8C70", 0),
        close_button(x + 250, y + BOX[3] - 96, 140, 70)])


def unit_des_prefabs():
    # One skill of the panel: icon, name and level, the cooldown left, what it does.
    entry = node("EnSkill", [0, 0, ENTRY_W, ENTRY_H],
                 [deco(tint="#1C1612E6", radius=12, border="#6B5535FF", border_width=2)], [
        node("Icon", [12, 18, 94, 94], [deco("Img/Bg/ico/0", border="#E0C070FF", border_width=1,
                                             radius=6)]),
        node("Name", [120, 8, 300, 38], [label("", 24, GOLD, 0, bold=True)]),
        node("Cd", [420, 8, 148, 38], [label("", 20, "#9CC8FF", 2)]),
        node("Des", [120, 48, 448, 76], [label("", 20, CREAM, 0, wrap=True, top=True)])])
    return {"Run/EnSkill": entry}
