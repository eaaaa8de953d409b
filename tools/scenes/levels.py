"""The level, dungeon and secret-realm selection panels of the home scene."""
from common import (CREAM, GOLD, PANEL, action, close_button, column, deco, img, kinds, list_view,
                    node, row, text)

kinds("Lv", {0: "Nothing", 1: "Enter", 2: "Levels", 3: "Modes", 4: "Dungeons", 5: "Realm",
             6: "DungeonDiff", 7: "LevelDiff", 8: "PayMasonry", 9: "PayGold",
             10: "LockedLevel", 11: "LockedDungeon"})

LOCKED = "#5E5850"  # tiles and buttons are drawn locked; the code whitens the open ones


def lv(act, **fields):
    return action("Lv", act, **fields)


def mode_button(name, rect, caption, sub, icon, act, shown=True):
    return node(name, rect, [img("Img/Ui/panel_wide"), {"component": "Button"},
                                         lv(act)], [
        node("Icon", [24, 17, 96, 96], [deco(icon)]),
        text("Text", [140, 16, 360, 56], caption, 36, GOLD, 0, bold=True),
        text("Sub", [140, 72, 360, 40], sub, 22, "#C9B48A", 0)], shown)


def list_panel(name, title, body):
    return node(name, PANEL, [img("Img/Ui/panel")], [
        text("Title", [0, 20, 680, 56], title, 36, GOLD, bold=True),
        node("Diffs", [70, 82, 540, 80],
             [{"component": "Grid", "cell_w": 180, "cell_h": 80, "columns": 3},
              list_view("Home/Diff", columns=3)]),
        body, close_button(270, 932)], shown=False)


def level_panels():
    modes = node("LvFl", [60, 290, 600, 700], [img("Img/Ui/panel")], [
        text("Title", [0, 24, 600, 60], "选择模式", 36, GOLD, bold=True),
        node("Btns", [0, 100, 600, 480], [], [
            mode_button(m[0], rect, *m[1:]) for m, rect in zip(
                (("Image1", "普通关卡", "十五关征途，逐级解锁", "Img/Ui/ico_battle", "Levels"),
                 ("Image3", "地下城", "击败首领，夺取宝藏", "Img/Ui/ico_dungeon", "Dungeons"),
                 ("Image2", "秘境", "无尽首领，挑战极限", "Img/Ui/ico_realm", "Realm", False)),
                column(3, 40, 0, 520, 130, gap=20))]),
        close_button(230, 610)], shown=False)
    levels = list_panel("Lv", "普通关卡", node(
        "Bg", [30, 170, 620, 750], [deco(tint="#0000004D", radius=14)], [node(
            "LvNum", [25, 25, 570, 700],
             [{"component": "Grid", "cell_w": 114, "cell_h": 130, "columns": 5},
              list_view("Home/Lv", columns=5)])]))
    # Three rows that end above the close button.
    dungeons = list_panel("Dungeons", "地下城", node("LvNums", [40, 170, 600, 740], [
        {"component": "Grid", "cell_w": 290, "cell_h": 240, "spacing_x": 20, "spacing_y": 10,
         "columns": 2},
        list_view("Home/LvText", columns=2)]))
    pay = node("MansoryPay", [80, 420, 560, 460], [img("Img/Ui/panel_small")], [
        text("Title", [0, 24, 560, 56], "付费进入", 34, GOLD, bold=True),
        text("Text", [40, 90, 480, 100], "今日免费次数已用完，请付费进入", 26, CREAM,
             wrap=True),
        node("Btns", [0, 210, 560, 120], [], [
            pay_button(name, rect, icon, act) for (name, icon, act), rect in zip(
                (("M1", "Img/Ui/masonry", "PayMasonry"), ("M2", "Img/Ui/money", "PayGold")),
                row(2, 50, 0, 220, 100, gap=20))]),
        close_button(210, 360)], shown=False)
    return [modes, levels, dungeons, pay]


def pay_button(name, rect, icon, act):
    return node(name, rect, [img("Img/Ui/button_blue"), {"component": "Button"},
                                        lv(act)], [
        node("Icon", [16, 22, 56, 56], [deco(icon)]),
        text("Num", [76, 0, 136, 100], "0", 30, "#FFE9A8", 0, bold=True)])


def level_prefabs():
    level = node("Lv", [0, 0, 104, 120],
                 [img("Img/Ui/slot"), {"component": "Button"},
                  lv("Nothing")],
                 [text("Num", [0, 0, 104, 120], "1", 44, LOCKED, bold=True)])
    dungeon = node("LvText", [0, 0, 285, 240],
                   [img("Img/Ui/panel_small"),
                    {"component": "Button"}, lv("Nothing")],
                   [node("Image", [14, 14, 257, 160], [deco("Img/Bg/DunBg/1", LOCKED)]),
                    text("Num", [0, 180, 285, 50], "", 28, LOCKED, bold=True)])
    diff = node("Diff", [0, 0, 170, 72],
                [img("Img/Bg/Button"), {"component": "Button"},
                 lv("Nothing")],
                [text("Text", [0, 0, 170, 72], "", 28, LOCKED, bold=True)])
    return {"Home/Lv": level, "Home/LvText": dungeon, "Home/Diff": diff}
