"""The mercenary page of the home scene: browse, choose, position, level and skills; and its
skill tile "Home/Skill"."""
from common import (CREAM, GOLD, PANEL, action, button, close_button, deco, img, kinds, label,
                    list_view, modal, node, row, text)

kinds("Mercenary", {0: "Nothing", 1: "Show", 2: "SaveMer", 3: "MerSkillList", 4: "Prev",
                    5: "Next", 6: "UpSkill", 7: "LocationDes", 8: "LocationSave", 9: "UpExpDes",
                    10: "UpExpRun", 11: "IsMer"})

# The page sits at (20, 124): its own panels cover the screen from there down to the tab bar.
OVER_PANEL = [-20, -124, 720, 1150]
MUTED = "#C9B48A"
PLATE = "#1A1410D9"


def mer(act, **fields):
    return action("Mercenary", act, **fields)


def hidden(n):
    n["shown"] = False
    return n


def arrow(name, rect, icon, act):
    return node(name, rect, [img(icon), {"component": "Button"}, mer(act)])


def stat_box(name, rect, caption, icon, tint):
    # "Image" is the number: the page writes attack, defence and life there.
    return node(name, rect, [deco(tint=PLATE, radius=12)], [
        node("Icon", [10, 12, 40, 40], [deco(icon, tint)]),
        text("Caption", [56, 4, rect[2] - 62, 26], caption, 18, MUTED, 0),
        text("Image", [56, 28, rect[2] - 62, 34], "0", 26, "#FFFFFF", 0, bold=True)])


def page():
    stats = (("Img1", "攻击", "Img/Bg/ico/0", "#FF8A6A"), ("Img2", "防御", "Img/Bg/ico/266", "#9CC8FF"),
             ("Img3", "生命", "Img/Ui/ico_potion_life", None))
    return node("Mercenary", PANEL, [img("Img/Ui/panel")], [
        text("Title", [0, 20, 680, 56], "佣 兵", 36, GOLD, bold=True),
        text("Name", [140, 82, 400, 50], "", 32, "#FFE9A8", bold=True),
        node("Center", [0, 140, 680, 350], [], [
            node("Frame", [212, 0, 256, 256], [deco("Img/Ui/slot")], [
                node("Portrait", [8, 8, 240, 240], [deco("Img/Bg/Mercenary/1")]),
                node("Chosen", [48, 216, 160, 34], [deco(tint="#2E6B2EE6", radius=17)], [
                    text("Text", [0, 0, 160, 34], "出战中", 20, "#E8FFD8", bold=True)],
                     shown=False)]),
            *[stat_box(s[0], rect, *s[1:]) for s, rect in zip(stats, row(3, 40, 276, 190, 66,
                                                                         gap=15))]]),
        arrow("Left", [70, 220, 96, 96], "Img/Ui/ico_left", "Prev"),
        arrow("Right", [514, 220, 96, 96], "Img/Ui/ico_right", "Next"),
        node("Feature", [40, 506, 600, 110], [deco(tint=PLATE, radius=12)], [
            text("FeatureText", [20, 8, 560, 94], "", 22, CREAM, 0, wrap=True)]),
        node("LvCenter", [40, 636, 600, 176], [], [
            text("Lv", [0, 0, 300, 44], "等级：1", 30, GOLD, 0, bold=True),
            node("Exp", [0, 54, 600, 34], [deco("Img/Ui/bar_back")], [
                node("Fill", [0, 0, 600, 34], [deco("Img/Ui/bar_exp", fill=0)]),
                text("Num", [0, 0, 600, 34], "0/150", 20, "#FFFFFF", bold=True)]),
            *[button(name, rect, caption, [mer(act)], sprite, 28) for (name, caption, act, sprite),
              rect in zip((("Qh", "技能", "MerSkillList", "Img/Ui/button_blue"),
                           ("Up", "升级", "UpExpDes", "Img/Ui/button_green")),
                          row(2, 0, 106, 280, 70, gap=40))]]),
        node("BottomBtn", [40, 830, 600, 80], [], [
            button(name, rect, caption, [mer(act)], sprite, 30) for (name, caption, act, sprite),
            rect in zip((("Btn", "出战", "SaveMer", "Img/Ui/button_gold"),
                         ("Loc", "站位", "LocationDes", "Img/Ui/button_purple")),
                        row(2, 0, 0, 280, 80, gap=40))]),
        # How a mercenary not yet owned joins, where its buttons would be.
        hidden(text("BtnDes", [40, 830, 600, 80], "", 24, MUTED, wrap=True)),
        close_button(270, 932),
        level_up(), location(), skill_list()], shown=False)


def small_box(title, h):
    # A centred box of the page's own panels, with its title.
    return node("Box", [110, 420, 500, h], [deco("Img/Ui/panel_small")], [
        text("Title", [0, 20, 500, 50], title, 32, GOLD, bold=True)])


def level_up():
    panel = modal("UpExp", [
        small_box("佣兵升级", 330),
        text("Text", [150, 500, 420, 40], "提升一级需要", 24, CREAM),
        node("Money", [260, 548, 200, 48], [label("0", 28, "#FFE9A8", 0, bold=True)], [
            node("Icon", [-52, 4, 40, 40], [deco("Img/Ui/money")])]),
        button("Btn", [150, 640, 200, 76], "升级", [mer("UpExpRun")], "Img/Ui/button_green"),
        close_button(370, 640, 200, 76)])
    panel["rect"] = OVER_PANEL
    return panel


def location():
    panel = modal("Location", [
        small_box("佣兵站位", 400),
        text("Qw", [130, 490, 460, 44], "当前设置：前卫", 28, "#FFE9A8", bold=True),
        text("Des", [140, 540, 440, 84], "前卫会被敌人选为目标；后卫不会被单体攻击和单体技能选中", 20,
             CREAM, wrap=True),
        *[button(name, rect, caption, [mer("LocationSave", skill_id=value)], sprite, 28)
          for (name, caption, value, sprite), rect in zip(
              (("Front", "前卫", "2", "Img/Ui/button_gold"),
               ("Rear", "后卫", "3", "Img/Ui/button_blue")), row(2, 150, 640, 200, 76, gap=20))],
        close_button(290, 730, 140, 60, 24)])
    panel["rect"] = OVER_PANEL
    return panel


def skill_list():
    panel = modal("Talent", [
        node("Box", [20, 130, 680, 1010], [deco("Img/Ui/panel")], [
            text("Title", [0, 20, 680, 56], "佣兵技能", 36, GOLD, bold=True)]),
        node("Skills", [40, 204, 640, 860],
             [{"component": "Grid", "cell_w": 640, "cell_h": 164, "spacing_y": 8, "columns": 1},
              list_view("Home/Skill", page_size=5, row_h=172)]),
        close_button(290, 1072, 140, 60, 24)])
    panel["rect"] = OVER_PANEL
    return panel


def skill_tile():
    # One skill of the mercenary: what it does, its level and price, learn or raise, and the
    # switch that turns it on the ally with the lowest life.
    return node("Skill", [0, 0, 640, 164], [deco(tint=PLATE, radius=12, border="#5A4A32FF",
                                                 border_width=2)], [
        node("Icon", [14, 14, 96, 96], [deco("Img/Bg/ico/0", radius=8)]),
        text("Lv", [14, 116, 96, 36], "Lv0/10", 20, "#FFE9A8", bold=True),
        text("Name", [124, 6, 300, 52], "", 20, GOLD, 0, bold=True),
        text("Des", [124, 58, 310, 104], "", 16, CREAM, 0, wrap=True, top=True),
        node("Money", [506, 12, 120, 40], [label("0", 24, "#FFE9A8", 0, bold=True)], [
            node("Icon", [-42, 2, 36, 36], [deco("Img/Ui/money")])]),
        button("Btn", [464, 58, 160, 54], "学习", [mer("UpSkill")], "Img/Ui/button_green", 24),
        hidden(text("Te", [454, 58, 180, 54], "", 22, "#FF9A7A", bold=True)),
        node("Ismer", [424, 114, 210, 40], [], [
            text("Text", [0, 0, 124, 40], "救最弱队友", 17, CREAM, 2),
            node("Btn", [130, 0, 80, 40], [img("Img/Bg/kgt/0"), {"component": "Button"},
                                           mer("IsMer")])], shown=False)])


def files():
    return {"Prefabs/Home/Skill.json": skill_tile()}


if __name__ == "__main__":
    import output
    raise SystemExit(output.main(files()))
