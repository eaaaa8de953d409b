"""The home scene "AttHome" and its panels."""
import equips as panels
import heroes
import levels
import mercenaries
import settings
from common import (CREAM, GOLD, PANEL, action, button, close_button, currency, deco, img, kinds,
                    label, list_view, node, round_button, row, shared_services, tab, text)

# Confirmations ask through TalkSelect, so the confirm kinds 6, 12, 14 and 16 are left unused:
# the numbers stay with their kinds in saved scenes.
kinds("Equip", {0: "Nothing", 1: "DecEquip", 2: "SuitStones", 3: "PageBack", 4: "PageNext",
                5: "SuitText", 7: "Zb", 8: "SocketStones", 9: "Combining", 10: "StoneText",
                11: "PayBack", 13: "SellEquipDec", 15: "ResetSocketsDec", 17: "CombinePick",
                18: "Materials", 19: "MaterialText", 20: "Combine", 21: "EqText", 22: "EqDetail",
                23: "OneEquip", 24: "OneSellEquip", 25: "LockRun", 26: "Xz", 27: "DesUpEquip",
                28: "UpEquipRun", 29: "SwitchUnit", 30: "SkillDes", 31: "Service",
                32: "ServicePick", 33: "ServiceRun"})

def offline_mark():
    # Small and out of the way, under the gems: it only says why the buttons that ask the
    # server will fail.
    return node("Offline", [16, 128, 100, 40],
                [deco(tint="#1A1410C0", radius=20), {"component": "OfflineMark"}], [
        node("Dot", [14, 13, 14, 14], [deco(tint="#D9534F", radius=7)]),
        text("Text", [34, 0, 60, 40], "离线", 22, "#E8D8B8", 0)], shown=False)


def home_scene():
    top = node("Top", [0, 0, 720, 120], [deco("Img/Ui/topbar")], [
        *[currency(name, rect, icon) for (name, icon), rect in zip(
            (("Masonry", "Img/Ui/masonry"), ("Money", "Img/Ui/money"),
             ("Stone", "Img/Ui/stone")), row(3, 14, 34, 200, 56, gap=46))],
        # The settings gear, shown after a login: under the account button, clear of it; it opens
        # the settings as the 设置 button does.
        node("Sz", [588, 302, 64, 64], [img("Img/Ui/ico_setup"), {"component": "Button"},
                                        action("HomeMenu", "SetUp")],
             shown=False)])
    home = node("Home", [0, 120, 720, 1160], [], [
        text("Title", [60, 30, 600, 80], "暗 影 征 途", 52, GOLD, bold=True),
        text("Sub", [60, 104, 600, 40], "— 英雄与佣兵的远征 —", 24, "#C9B48A"),
        node("HeroFrame", [190, 170, 340, 340], [deco("Img/Ui/slot")], [
            node("Hero", [20, 20, 300, 300], [deco("Img/Bg/User/1")])]),
        button("Start", [170, 590, 380, 120], "开始冒险", [action("HomeMenu", "Adventure")],
               size=38),
        *[round_button(b[0], rect, *b[1:]) for b, rect in zip(
            (("TaskBtn", "任务", "Img/Ui/ico_task", "Tasks"),
             ("ArtifactBtn", "神器", "Img/Ui/ico_artifact", "Artifacts"),
             ("FeatureBtn", "特性", "Img/Ui/ico_feature", "Features"),
             ("SetUpBtn", "设置", "Img/Ui/ico_setup", "SetUp")), row(4, 40, 760, 120, 140, gap=53))],
        round_button("AccountBtn", [560, 30, 120, 140], "账号", "Img/Ui/ico_upload", "Account"),
        node("Tabs", [0, 1030, 720, 130], [deco("Img/Ui/tabbar")], [
            tab(t[0], rect, *t[1:]) for t, rect in zip(
                (("HeroBtn", "英雄", "Img/Ui/ico_hero", "Heroes"),
                 ("MerBtn", "佣兵", "Img/Ui/ico_mercenary", "Mercenaries"),
                 ("EquipBtn", "装备", "Img/Ui/ico_equip", "Equips", "Equips"),
                 ("TalentBtn", "天赋", "Img/Ui/ico_talent", "Talents"),
                 ("ShopBtn", "商店", "Img/Ui/ico_shop", "Shop")), row(5, 0, 0, 144, 130))])])
    equips = node("Equips", PANEL, [img("Img/Ui/panel")], [
        node("Top", [40, 96, 600, 400],
             [{"component": "Grid", "cell_w": 200, "cell_h": 200, "columns": 3},
              list_view("Home/Equip", columns=3)]),
        node("Bottom", [0, 516, 680, 360], [], [
            node("Backs", [36, 0, 608, 360],
                 [{"component": "Grid", "cell_w": 112, "cell_h": 112, "spacing_x": 12,
                   "spacing_y": 12, "columns": 5},
                  list_view("Home/Back", page_size=15, columns=5,
                            page_label="Equips/Nums/Num")])]),
        node("Nums", [60, 904, 400, 72], [], [
            button("Prev", [0, 4, 120, 64], "上一页", [action("Equip", "PageBack")],
                   "Img/Ui/button_blue", 24),
            text("Num", [120, 0, 160, 72], "1/5", 30),
            button("Next", [280, 4, 120, 64], "下一页", [action("Equip", "PageNext")],
                   "Img/Ui/button_blue", 24)]),
        *panels.top_buttons(), panels.sale_row(), close_button(500, 905),
        # Over everything else of the panel.
        panels.item_detail(), panels.enhance_panel(), panels.material_list(),
        panels.combining(), panels.skill_des(), panels.service_panel()], shown=False)
    return {"root": node("AttHome", [0, 0, 720, 1280], [{"component": "Home"}], [
        node("Bg", [0, 0, 720, 1280], [deco("Img/Ui/bg_home")]),
        shared_services(), top, offline_mark(), home, equips, heroes.hero_page(),
        heroes.skill_shop(), *levels.level_panels(), mercenaries.page(), settings.set_up_panel(),
        message_box(),
        {"prefab": "Prompt"},
        {"prefab": "Load"}])}


def home_prefabs():
    # The equipment panel's tiles: a worn item with its upgrade button, a bag cell.
    equip = node("Equip", [0, 0, 200, 200], [], [
        node("Eq", [40, 8, 120, 120],
             [img("Img/Bg/EquipBg/1"), {"component": "Button"}, {"component": "Equip"}], [
            node("Image", [12, 12, 96, 96], [deco("Img/Bg/Equip/1")]),
            node("LvNum", [72, 2, 46, 28], [deco(tint="#1A1410D0", radius=8),
                                            label("", 20, "#FFD966"),
                                            {"component": "PublicText"}], shown=False)]),
        button("Btn", [45, 138, 110, 48], "强化", [action("Equip", "DesUpEquip")],
               "Img/Ui/button_green", 22, shown=False)])
    back = node("Back", [0, 0, 112, 112],
                [img("Img/Bg/EquipBg/1"), {"component": "Button"},
                 {"component": "Equip"}],
                [node("Image", [10, 10, 92, 92], [deco("Img/Ui/ico_lock")], shown=False),
                 # A count, where the tile stands for a stack (the run's loot list).
                 node("Num", [52, 78, 56, 30], [label("", 20, "#FFFFFF", 2, bold=True)]),
                 # Its name underneath, where the list leaves room (the run's loot list).
                 node("Name", [0, 112, 112, 24], [deco(tint="#0C0906F0", radius=6),
                                                  label("", 16, CREAM, 1, bold=True)],
                      shown=False)])
    return {"Home/Equip": equip, "Home/Back": back, **levels.level_prefabs()}


def files():
    docs = {"Scenes/AttHome.json": home_scene()}
    docs.update({"Prefabs/" + name + ".json": doc for name, doc in home_prefabs().items()})
    return docs


def message_box():
    # Account problems: the home panel stays hidden behind this box.
    return node("YC", [60, 440, 600, 320],
                [img("Img/Ui/panel_small")],
                [text("Text", [40, 40, 520, 240], "", 30, CREAM, wrap=True)], shown=False)


if __name__ == "__main__":
    import output
    raise SystemExit(output.main(files()))
