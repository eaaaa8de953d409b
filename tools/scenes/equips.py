"""The equipment screen's own panels: the item detail, slot enhancement, materials, combining,
the unit switch and the one-click sale. Their kinds are the Equip kinds declared in home.py."""
from common import (CREAM, GOLD, action, button, close_button, deco, img, label, list_view, modal,
                    node, text)

# The equipment panel sits at (20, 124): its modals cover the screen from there down to the tab
# bar, as every home panel ends above it.
OVER_PANEL = [-20, -124, 720, 1150]


# A panel's close button closes its parent: it stands beside the panel's box, not in it.
def item_detail(rect=OVER_PANEL, buttons=True):
    """The item detail panel; without `buttons` a read-only view (the run's loot)."""
    # The buttons: wear, socket, fuse, sell, reset sockets, lock, take off, the merchant's service.
    names = (("A1", "穿戴", "Zb"), ("A2", "镶嵌", "SocketStones"), ("A3", "融合", "SuitStones"),
             ("A4", "出售", "SellEquipDec"), ("A5", "重置孔", "ResetSocketsDec"),
             ("A6", "上锁", "LockRun"), ("A7", "卸下", "Xz"), ("A8", "商人代劳", "Service"))
    row = [button(n, [0, 0, 130, 64], caption, [action("Equip", act)], "Img/Ui/button_blue", 26)
           for n, caption, act in names] if buttons else []
    panel = modal("EquDes", [
        node("Box", [50, 160, 620, 940], [img("Img/Ui/panel")], [
            text("Name", [0, 24, 620, 56], "", 32, GOLD, bold=True),
            node("Center", [40, 96, 540, 600],
                 [{"component": "Grid", "cell_w": 540, "cell_h": 44, "columns": 1},
                  list_view("Home/Attribute", page_size=13, row_h=44)]),
            # The shown buttons pack into rows of four.
            node("Btn", [22, 712, 580, 150],
                 [{"component": "Grid", "cell_w": 130, "cell_h": 64, "spacing_x": 12,
                   "spacing_y": 12, "columns": 4}], row)]),
        close_button(290, 1022, 140, 64, 24)])
    panel["rect"] = rect
    return panel


def skill_des():
    # What a skill an item line names does at the line's level; over the detail panel.
    panel = modal("SkillDes", [
        node("Box", [110, 440, 500, 300], [img("Img/Ui/panel_small")], [
            text("Name", [0, 24, 500, 50], "", 30, GOLD, bold=True),
            text("Lv", [40, 84, 420, 40], "", 24, "#9CF0A8", 0),
            text("Des", [40, 132, 420, 140], "", 24, CREAM, 0, wrap=True)]),
        close_button(290, 760, 140, 64, 24)])
    panel["rect"] = OVER_PANEL
    return panel


def service_panel():
    # The merchant's socket-and-suit service for one backpack item: pick the entry to give up,
    # then sockets or suit capability in its place.
    panel = modal("Hole", [
        node("Box", [70, 200, 580, 860], [img("Img/Ui/panel")], [
            text("Title", [0, 24, 580, 50], "商人代劳", 32, GOLD, bold=True),
            text("Text", [40, 84, 500, 96], "", 24, CREAM, 0, wrap=True),
            text("Name", [40, 190, 500, 44], "", 28, GOLD, 0, bold=True),
            node("Center", [40, 244, 500, 400],
                 [{"component": "Grid", "cell_w": 500, "cell_h": 50, "columns": 1},
                  list_view("Home/AttributeBtn", page_size=8, row_h=50)]),
            node("Masonry", [40, 660, 300, 48], [], [
                node("Icon", [0, 4, 40, 40], [deco("Img/Ui/masonry")]),
                text("Num", [48, 0, 200, 48], "0", 26, "#FFE9A8", 0)]),
            button("Holes", [60, 740, 200, 76], "打孔", [action("Equip", "ServiceRun", use=1)],
                   "Img/Ui/button_green", 28),
            button("Suit", [320, 740, 200, 76], "融合", [action("Equip", "ServiceRun", use=2)],
                   "Img/Ui/button_green", 28)]),
        close_button(290, 1080, 140, 64, 24)])
    panel["rect"] = OVER_PANEL
    return panel


def drop_text():
    # A material's or an artifact fragment's text, from the run's loot.
    return node("EqText", [110, 440, 500, 300], [img("Img/Ui/panel_small")], [
        text("Text", [40, 40, 420, 220], "", 26, CREAM, 0, wrap=True)], shown=False)


def enhance_panel():
    panel = modal("UpEquip", [
        node("Box", [90, 360, 540, 560], [img("Img/Ui/panel_small")], [
            text("Title", [0, 24, 540, 50], "栏位强化", 32, GOLD, bold=True),
            text("Text", [40, 84, 460, 96], "", 26, CREAM, wrap=True),
            node("Money", [40, 190, 460, 48], [], [
                node("Icon", [0, 4, 40, 40], [deco("Img/Ui/money")]),
                text("Num", [48, 0, 200, 48], "0", 26, "#FFE9A8", 0)]),
            node("Backs", [40, 250, 460, 150],
                 [{"component": "Grid", "cell_w": 150, "cell_h": 150, "spacing_x": 5,
                   "columns": 3},
                  list_view("Home/Material", columns=3)]),
            button("Btn", [60, 450, 200, 76], "强化", [action("Equip", "UpEquipRun")],
                   "Img/Ui/button_green", 28)]),
        close_button(370, 810, 200, 76)])
    panel["rect"] = OVER_PANEL
    return panel


def top_buttons():
    # The unit switch, the material list and combining, left of the one-click sale.
    return [button("Switch", [20, 28, 140, 56], "切换佣兵", [action("Equip", "SwitchUnit")],
                   "Img/Ui/button_blue", 24),
            button("MaterialsBtn", [166, 28, 90, 56], "材料", [action("Equip", "Materials")],
                   "Img/Ui/button_blue", 24),
            button("CombineBtn", [262, 28, 90, 56], "合成", [action("Equip", "Combining")],
                   "Img/Ui/button_blue", 24)]


def material_list():
    # Suit stones, gems and runes or every material, for the item the list was opened for.
    panel = modal("Back", [
        node("Box", [70, 260, 580, 760], [img("Img/Ui/panel")], [
            text("Title", [0, 24, 580, 50], "材料", 32, GOLD, bold=True),
            node("Backs", [40, 90, 500, 460],
                 [{"component": "Grid", "cell_w": 112, "cell_h": 112, "spacing_x": 14,
                   "spacing_y": 14, "columns": 4},
                  list_view("Home/Back2", page_size=16, columns=4, row_h=126)]),
            text("Name", [40, 566, 500, 100], "", 24, CREAM, 0, wrap=True)]),
        close_button(290, 936, 140, 64, 24)])
    panel["rect"] = OVER_PANEL
    return panel


def combining():
    side = lambda name, x: node(name, [x, 84, 200, 160], [], [
        node("Icon", [50, 0, 100, 100], [img("Img/Bg/b1/0")]),
        text("Name", [0, 104, 200, 50], "", 22)], shown=False)
    panel = modal("Conflate", [
        node("Box", [70, 200, 580, 860], [img("Img/Ui/panel")], [
            text("Title", [0, 24, 580, 50], "合成", 32, GOLD, bold=True),
            side("Left", 50), text("Arrow", [250, 110, 80, 60], "→", 40, GOLD), side("Right", 330),
            node("Backs", [40, 260, 500, 440],
                 [{"component": "Grid", "cell_w": 112, "cell_h": 112, "spacing_x": 14,
                   "spacing_y": 14, "columns": 4},
                  list_view("Home/Back2", page_size=16, columns=4, row_h=126)]),
            button("Btn", [80, 760, 200, 76], "合成", [action("Equip", "Combine")],
                   "Img/Ui/button_green", 28)]),
        close_button(370, 960, 200, 76)])
    panel["rect"] = OVER_PANEL
    return panel


def sale_row():
    # Lower and raise the quality threshold of the one-click sale, and sell.
    return node("Sell", [360, 28, 300, 56], [], [
        button("Lower", [0, 0, 48, 56], "<", [action("Equip", "OneEquip", num=1)],
               "Img/Ui/button_blue", 26),
        text("Lv", [48, 0, 96, 56], "普通", 24),
        button("Higher", [144, 0, 48, 56], ">", [action("Equip", "OneEquip", num=2)],
               "Img/Ui/button_blue", 26),
        button("All", [196, 0, 104, 56], "一键出售", [action("Equip", "OneSellEquip", num=1)],
               "Img/Ui/button_red", 22)])


def equip_prefabs():
    line = node("Attribute", [0, 0, 540, 44], [], [
        text("Text", [0, 0, 500, 44], "", 24, CREAM, 0),
        node("Des", [500, 4, 36, 36],
             [img("Img/Ui/slot"), {"component": "Button"}, action("Equip", "SkillDes")],
             [text("Text", [0, 0, 36, 36], "?", 24, "#FFF6DC", bold=True)], shown=False)])
    material = node("Material", [0, 0, 150, 150], [], [
        node("Icon", [35, 0, 80, 80], [img("Img/Bg/b1/0")]),
        text("Text", [0, 84, 150, 64], "", 20, CREAM, wrap=True)])
    stone = node("Back2", [0, 0, 112, 112],
                 [img("Img/Bg/EquipBg/1"), {"component": "Button"}, {"component": "Equip"}],
                 [node("Icon", [10, 10, 92, 92], [deco("Img/Bg/b1/0")]),
                  node("Num", [52, 78, 56, 30], [label("", 20, "#FFFFFF", 2, bold=True)])])
    # An entry the merchant's service may replace: tapped, it is the one chosen.
    pick = node("AttributeBtn", [0, 0, 500, 50],
                [img(tint="#00000001"), {"component": "Button"}, action("Equip", "ServicePick")],
                [text("Text", [10, 0, 480, 50], "", 24, "#FFFFFF", 0)])
    return {"Home/Attribute": line, "Home/Material": material, "Home/Back2": stone,
            "Home/AttributeBtn": pick}


def files():
    return {"Prefabs/" + name + ".json": doc for name, doc in equip_prefabs().items()}
