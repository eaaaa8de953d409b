"""The between-wave choice panels "CenterMap" of the battle scene and their templates."""
import equips
from common import (CREAM, GOLD, SCREEN, action, button, close_button, deco, img, kinds, label,
                    list_view, modal, node, row, text)

kinds("BtnUp", {0: "Nothing", 1: "AttributeCards", 2: "SelectCard", 3: "Confirm",
                4: "CancelAim", 5: "FreeSkill", 6: "CloseForGold", 7: "BossReward",
                8: "EventOption", 9: "Event", 10: "SkillShop", 11: "Close", 12: "ShopRefresh",
                13: "ShopBuy", 14: "SelectUpgrade", 15: "LoadHome", 16: "EnemyInfo",
                17: "OverBoss", 18: "LifePotion", 19: "EnergyPotion", 20: "Teleport",
                21: "GoldMine", 22: "RunDrops", 23: "CompanionInfo"})

PANEL_BOX = [40, 200, 640, 880]
CARD_W, CARD_H = 560, 170


def card_list(h):
    # Attribute cards or skill cards: the code names the template of each offer.
    return node("Image", [40, 90, CARD_W, h], [{"component": "Grid", "cell_w": CARD_W,
                                                "cell_h": CARD_H, "spacing_y": 12,
                                                "columns": 1}, {"component": "ListView"}])


def panel_button(name, rect, caption, act, sprite="Img/Ui/button_gold", children=()):
    b = button(name, rect, caption, [action("BtnUp", act)], sprite, 28)
    b.setdefault("children", []).extend(children)
    return b


def answer_buttons(yes, no):
    return [panel_button(b[0], rect, *b[1:])
            for b, rect in zip((yes, no), row(2, 110, 780, 180, 76, gap=60))]


def cards_panel():
    # Free choices (confirm, or close for 20 gold) and the shop (buy, refresh, close).
    w = PANEL_BOX[2]
    # The refresh price is paid in run gold: its pouch stands before it.
    price = [node("Coin", [98, 48, 24, 24], [deco("Img/Ui/pouch")]),
             node("Num", [124, 46, 52, 28], [label("50", 20, "#FFE9A8", 0, bold=True)])]
    return node("BtnUp", PANEL_BOX, [img("Img/Ui/panel")], [
        text("Title", [0, 24, w, 50], "请选择", 34, GOLD, bold=True),
        card_list(660),
        # Either the free choice's two buttons or the shop's three, at the foot.
        *answer_buttons(("Btn", "确定", "Confirm"),
                        ("Btn2", "离开 +20金", "CloseForGold", "Img/Ui/button_red")),
        *[panel_button(b[0], rect, *b[1:]) for b, rect in zip(
            (("Btn3", "购买", "ShopBuy"),
             ("Btn4", "刷新", "ShopRefresh", "Img/Ui/button_blue", price),
             ("Btn5", "关闭", "Close", "Img/Ui/button_red")),
            row(3, 30, 780, 180, 76, gap=20))]], shown=False)


def event_panel():
    w = PANEL_BOX[2]
    return node("Event", PANEL_BOX, [img("Img/Ui/panel")], [
        text("Title", [0, 24, w, 50], "事件", 34, GOLD, bold=True),
        node("Image", [60, 110, 520, 700], [{"component": "Grid", "cell_w": 520, "cell_h": 110,
                                              "spacing_y": 24, "columns": 1},
                                             list_view("Run/EventText")])], shown=False)


def upgrade_panel():
    w = PANEL_BOX[2]
    return node("SkillUps", PANEL_BOX, [img("Img/Ui/panel")], [
        text("Title", [0, 24, w, 50], "升级一个技能", 34, GOLD, bold=True),
        node("Image", [40, 90, 560, 660], [{"component": "Grid", "cell_w": 128, "cell_h": 150,
                                             "spacing_x": 16, "spacing_y": 12, "columns": 4},
                                            list_view("Run/SkillUp", columns=4)]),
        node("Btns", [0, 0, w, 880], [], answer_buttons(
            ("Btn", "确定", "Confirm"), ("Btn2", "关闭", "Close", "Img/Ui/button_red")))],
        shown=False)


def center_map():
    # Dims the battle and takes every tap while a choice is open.
    return modal("CenterMap", [cards_panel(), event_panel(), upgrade_panel()])


def run_drops():
    # The run's loot so far, opened from the result panel.
    return modal("Equips", [
        node("Box", [40, 200, 640, 880], [img("Img/Ui/panel")]),
        text("Title", [40, 230, 640, 50], "本次掉落", 34, GOLD, bold=True),
        node("Bottom", [80, 300, 560, 640], [], [
            # Rows leave room for each tile's name.
            node("Backs", [0, 0, 560, 640], [{"component": "Grid", "cell_w": 112,
                                               "cell_h": 140, "columns": 5},
                                              list_view("Home/Back", page_size=20, columns=5,
                                                        row_h=140)])]),
        equips.item_detail(SCREEN, buttons=False), equips.drop_text(),
        button("Home", [140, 970, 200, 76], "返回主页", [action("BtnUp", "LoadHome")], size=26),
        close_button(380, 970, 200, 76)])


def run_drops_button():
    return button("EquipsBtn", [500, 666, 160, 44], "查看掉落", [action("BtnUp", "RunDrops")],
                  "Img/Ui/button_blue", 22)


def choice_prefabs():
    money = node("Money", [420, 116, 130, 40], [deco(tint="#00000066", radius=8)], [
        node("Icon", [4, 4, 32, 32], [deco("Img/Ui/pouch")]),
        node("Num", [40, 0, 86, 40], [label("", 24, "#FFE9A8", 0, bold=True)])], shown=False)
    skill_card = node("BtnSkill", [0, 0, CARD_W, CARD_H],
                      [img(tint="#241B12F0", radius=14, border="#C9A45CFF", border_width=2),
                       {"component": "Button"}, {"component": "BtnUp"}], [
        node("TopImage", [0, 0, CARD_W, 60], [], [
            node("Image", [12, 10, 80, 80], [deco("Img/Bg/ico/0")]),
            node("Name", [104, 8, 300, 40], [label("", 28, GOLD, 0, bold=True)]),
            node("Type", [410, 8, 140, 40], [label("", 22, "#9CC8FF", 2)])]),
        # What a cast takes, right under the kind: cost and cooldown, then whether it is aimed.
        node("Cast", [420, 50, 130, 30], [label("", 18, "#9CC8FF", 2)]),
        node("Aim", [420, 80, 130, 30], [label("", 18, "#9CC8FF", 2)]),
        node("Lv", [104, 48, 300, 30], [label("", 20, "#C9B48A", 0)]),
        node("Num", [104, 80, 310, 84], [label("", 18, CREAM, 0, wrap=True)]),
        money])
    attribute_card = node("BtnNum", [0, 0, CARD_W, CARD_H],
                          [img(tint="#241B12F0", radius=14, border="#C9A45CFF", border_width=2),
                           {"component": "Button"}, {"component": "BtnUp"}], [
        node("Icon", [20, 15, 120, 120], [deco("Img/Bg/Equip/4")]),
        node("Text", [160, 0, 380, CARD_H], [label("", 34, "#FFE9A8", 0, bold=True)])])
    event_option = node("EventText", [0, 0, 520, 110],
                        [img("Img/Ui/button_gold"), {"component": "Button"},
                         {"component": "BtnUp"}], [
        node("Text", [16, 0, 488, 110], [label("", 26, "#FFF6DC", wrap=True, bold=True)])])
    upgrade = node("SkillUp", [0, 0, 128, 150],
                   [img(tint="#241B12F0", radius=12, border="#C9A45CFF", border_width=2),
                    {"component": "Button"}, {"component": "BtnUp"}], [
        node("Icon", [24, 10, 80, 80], [deco("Img/Bg/ico/0")]),
        # Shadowed: the chosen entry turns bright gold behind its text.
        node("Name", [0, 92, 128, 28], [label("", 18, CREAM, bold=True, shadow=True)]),
        node("Lv", [0, 120, 128, 26], [label("", 18, "#FFE9A8", shadow=True)])])
    return {"Run/BtnSkill": skill_card, "Run/BtnNum": attribute_card,
            "Run/EventText": event_option, "Run/SkillUp": upgrade}
