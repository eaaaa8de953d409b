"""The hero page of the home scene, its enhancement and level-up panels and the home skill shop.
The page and the shop are placed by home.py; this module makes their templates."""
from common import (CREAM, GOLD, PANEL, action, button, close_button, column, deco, img, kinds,
                    label, list_view, modal, node, row, text)

kinds("Hero", {0: "Nothing", 1: "Chosen", 2: "Prev", 3: "Next", 4: "SaveUser", 14: "GetShop",
               15: "RefShop", 16: "PaySkill", 17: "QhSelect", 18: "QhRun", 19: "UpBtnDes",
               20: "UpLv", 21: "UnlockHero", 22: "Potion", 23: "SkillTree", 24: "QhPremium",
               25: "QhPay", 26: "Features"})

# The enhancement panels lie over the whole screen down to the tab bar, from inside the page.
OVER_PAGE = [-20, -124, 720, 1150]
# Diamonds one enhancement step costs instead of its stones.
PREMIUM_PRICE = 30
STATS = (("Img1", "Img/Ui/ico_battle"), ("Img2", "Img/Ui/ico_equip"),
         ("Img3", "Img/Ui/ico_potion_life"), ("Img4", "Img/Ui/ico_potion_mana"))


def hero(act, **fields):
    return action("Hero", act, **fields)


def hero_button(name, rect, caption, act, sprite="Img/Ui/button_blue", size=26, shown=True):
    return button(name, rect, caption, [hero(act)], sprite, size, shown)


def arrow(name, rect, icon, act):
    return node(name, rect, [img("Img/Ui/slot"), {"component": "Button"}, hero(act)],
                [node("Icon", [12, 12, 56, 56], [deco(icon)])])


def stat_cells():
    return node("Center", [40, 560, 600, 150], [], [
        node(name, rect, [deco(tint="#1A1410B3", radius=14)], [
            node("Icon", [10, 10, 48, 48], [deco(icon)]),
            text("Image", [64, 0, 220, 68], "", 28, CREAM, 0, bold=True)])
        for (name, icon), rect in zip(STATS, [[0, 0, 290, 68], [310, 0, 290, 68],
                                              [0, 80, 290, 68], [310, 80, 290, 68]])])


def level_bar():
    return node("LvCenter", [40, 490, 600, 60], [], [
        text("Lv", [0, 0, 180, 60], "等级：1", 28, GOLD, 0, bold=True),
        node("Exp", [190, 14, 410, 32], [deco("Img/Ui/bar_back")], [
            node("Fill", [0, 0, 410, 32], [deco("Img/Ui/bar_exp", fill=0)]),
            text("Text", [0, 0, 410, 32], "0/150", 20, "#FFFFFF")])])


def enhancement_panel():
    rows = [node("Att%d" % (i + 1), rect, [img("Img/Ui/panel_wide")], [
        text("Text", [24, 0, 230, 110], "", 28, CREAM, 0, bold=True),
        node("Qh", [250, 20, 150, 70], [img("Img/Ui/button_green"), {"component": "Button"},
                                        hero("QhRun", num=i + 1)], [
            node("Icon", [10, 15, 40, 40], [deco("Img/Ui/stone")]),
            text("QhText", [52, 0, 90, 70], "1", 28, "#FFF6DC", 0, bold=True)]),
        node("Pay", [410, 20, 150, 70], [img("Img/Ui/button_purple"), {"component": "Button"},
                                         hero("QhPremium", num=i + 1)], [
            node("Icon", [10, 15, 40, 40], [deco("Img/Ui/masonry")]),
            text("Text", [52, 0, 90, 70], str(PREMIUM_PRICE), 28, "#FFF6DC", 0, bold=True)])])
        for i, rect in enumerate(column(4, 20, 0, 580, 110, gap=16))]
    panel = modal("Qh", [
        node("Box", [50, 300, 620, 720], [img("Img/Ui/panel")], [
            text("Title", [0, 24, 620, 56], "属性强化", 34, GOLD, bold=True),
            text("Num", [0, 84, 620, 44], "强化石(0)", 26, "#FFE9A8"),
            text("Hint", [40, 128, 540, 36], "每次强化+1，强化次数上限100", 20, "#C9B48A"),
            node("Center", [0, 172, 620, 500], [], rows)]),
        close_button(290, 1040, 140, 64, 24)])
    panel["rect"] = OVER_PAGE
    return panel


def premium_confirm():
    panel = modal("SkillUp", [
        node("Box", [90, 460, 540, 360], [img("Img/Ui/panel_small")], [
            text("Title", [0, 24, 540, 50], "砖石强化", 32, GOLD, bold=True),
            text("Text", [40, 90, 460, 120], "", 28, CREAM, wrap=True),
            hero_button("Btn", [60, 240, 200, 76], "确定", "QhPay", "Img/Ui/button_gold", 28)]),
        close_button(370, 700, 200, 76)])
    panel["rect"] = OVER_PAGE
    return panel


def level_up_panel():
    panel = modal("UpLv", [
        node("Box", [60, 300, 600, 640], [img("Img/Ui/panel")], [
            text("Title", [0, 24, 600, 56], "英雄升级", 34, GOLD, bold=True),
            node("List", [40, 100, 520, 250],
                 [{"component": "Grid", "cell_w": 130, "cell_h": 125, "columns": 4},
                  list_view("Home/Shop", page_size=8, columns=4)]),
            node("TextBg", [40, 370, 520, 120], [deco(tint="#1A1410B3", radius=14)]),
            text("Text", [60, 370, 480, 120], "", 26, CREAM, 0, wrap=True),
            hero_button("Btn", [200, 520, 200, 80], "使用", "UpLv", "Img/Ui/button_green", 30)]),
        close_button(290, 960, 140, 64, 24)])
    panel["rect"] = OVER_PAGE
    return panel


def hero_page():
    buttons = [hero_button(name, rect, caption, act, sprite, 26)
               for (name, caption, act, sprite), rect in zip(
                   (("SkillBtn", "技能树", "SkillTree", "Img/Ui/button_purple"),
                    ("QhBtn", "强化", "QhSelect", "Img/Ui/button_green"),
                    ("UpBtn", "升级", "UpBtnDes", "Img/Ui/button_blue"),
                    ("ShopBtn", "技能商店", "GetShop", "Img/Ui/button_gold")),
                   row(4, 0, 0, 140, 70, gap=13))]
    return node("User", PANEL, [img("Img/Ui/panel")], [
        node("Top", [0, 0, 680, 90], [], [
            text("Title", [0, 20, 680, 56], "英 雄", 36, GOLD, bold=True),
            hero_button("FeaBtn", [520, 22, 130, 56], "特性", "Features", "Img/Ui/button_blue", 24,
                        shown=False)]),
        node("Frame", [170, 96, 340, 340], [deco("Img/Ui/slot")], [
            node("Image", [20, 20, 300, 300], [deco("Img/Bg/User/1")])]),
        arrow("Left", [50, 226, 80, 80], "Img/Ui/ico_left", "Prev"),
        arrow("Right", [550, 226, 80, 80], "Img/Ui/ico_right", "Next"),
        text("Name", [0, 440, 680, 50], "", 34, GOLD, bold=True),
        level_bar(), stat_cells(),
        node("Feature", [40, 724, 600, 96], [deco(tint="#1A1410B3", radius=14)], [
            text("FeatureText", [16, 6, 568, 84], "", 22, CREAM, 0, wrap=True)]),
        node("Btns", [40, 836, 600, 70], [], buttons),
        # Left of the shop button, which a locked hero keeps.
        text("Js1", [40, 836, 440, 70], "", 26, "#C9B48A"),
        hero_button("Js2", [160, 836, 200, 70], "解锁", "UnlockHero", "Img/Ui/button_gold", 28,
                    shown=False),
        hero_button("Btn", [100, 926, 200, 72], "出战", "SaveUser", "Img/Ui/button_gold", 28),
        close_button(380, 926, 200, 72, 28),
        enhancement_panel(), premium_confirm(), level_up_panel()], shown=False)


def skill_shop():
    return node("SkillShop", PANEL, [img("Img/Ui/panel")], [
        node("Skill", [0, 0, 680, 1020], [], [
            text("Title", [0, 20, 680, 56], "技能商店", 36, GOLD, bold=True),
            node("SelectShop", [30, 90, 620, 830], [], [
                node("List", [0, 0, 620, 740],
                     [{"component": "Grid", "cell_w": 620, "cell_h": 180, "spacing_y": 10,
                       "columns": 1},
                      list_view("Home/ShopSkill", page_size=4, row_h=190)]),
                node("Btn1", [20, 756, 300, 72],
                     [img("Img/Ui/button_blue"), {"component": "Button"}, hero("RefShop")], [
                    node("Icon", [16, 16, 40, 40], [deco("Img/Ui/money")]),
                    text("Text", [60, 0, 230, 72], "刷新(50)", 28, "#FFF6DC", 0, bold=True)])])]),
        close_button(480, 936, 160, 72, 28)], shown=False)


def hero_prefabs():
    potion = node("Shop", [0, 0, 120, 120],
                  [img("Img/Bg/EquipBg/1"), {"component": "Button"}, hero("Potion")], [
        node("Icon", [12, 12, 96, 96], [deco("Img/Bg/b1/46")]),
        node("Num", [56, 84, 60, 32], [label("0", 22, "#FFFFFF", 2, bold=True)])])
    offer = node("ShopSkill", [0, 0, 620, 180], [img("Img/Ui/panel_wide")], [
        node("Icon", [20, 40, 100, 100], [deco("Img/Bg/ico/1")]),
        text("Name", [136, 14, 460, 44], "", 28, GOLD, 0, bold=True),
        text("Des", [136, 58, 300, 110], "", 20, CREAM, 0, wrap=True, top=True),
        node("Btn", [450, 90, 150, 70],
             [img("Img/Ui/button_gold"), {"component": "Button"}, hero("PaySkill")], [
            node("Icon", [10, 15, 40, 40], [deco("Img/Ui/money")]),
            text("Money", [52, 0, 94, 70], "0", 22, "#FFF6DC", 0, bold=True)])])
    return {"Home/Shop": potion, "Home/ShopSkill": offer}


def files():
    return {"Prefabs/" + name + ".json": doc for name, doc in hero_prefabs().items()}


if __name__ == "__main__":
    import output
    raise SystemExit(output.main(files()))
